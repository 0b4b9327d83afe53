#pragma once
// TDataCursor: the engine's record API. One cursor is one view of one table
// of one database: it has its own open options, current index, range,
// filters, position, current record buffer, field descriptors and
// callbacks, while the table's files, caches and locks live in the shared
// table (TDataTable) that every cursor of the same database and store uses.
//
// The class is built in several files, one per concern:
//   data_cursor_open.cpp         construction, options, open, close, clone,
//                                refresh and change detection
//   data_cursor_descriptors.cpp  field descriptors, computed fields, the
//                                current index's description, result checks
//   data_cursor_header.cpp       header accessors on open and closed tables
//   data_cursor_table.cpp        forwarders to the shared table and its files
//   data_cursor_text_params.cpp  the text-index parameters of "Sys Text"
//   data_cursor_text_words.cpp   the word index "Sys Text" and the text
//                                search functions
//   data_cursor_definition.cpp   table and index definition ("Sys Deleted"
//                                rebuild at open)
//   data_cursor_index_build.cpp  adding an index and building it
//   data_cursor_sections.cpp     the read and write sections, record and
//                                table locks, buffer flushes
//   data_cursor_fields.cpp       field values, new records, field checks
//   data_cursor_accessors.cpp    descriptor, index and count accessors,
//                                callbacks
//   data_cursor_keys.cpp         keys: building, comparing, fills
//   data_cursor_navigation.cpp   index selection, positioning, moves,
//                                sequence numbers and record counts
//   data_cursor_range.cpp        ranges, range bounds and record bitmaps
//   data_cursor_bookmarks.cpp    bookmarks, positioning on another cursor
//   data_cursor_reads.cpp        record reads and the start of an edit
//   data_cursor_writes.cpp       append, modify, cancel, delete
//   data_cursor_blobs.cpp        BLOB access through record buffers
//   data_cursor_filters.cpp      the filter list, filter bitmaps, records
//                                evaluated one by one
//   data_cursor_conditions.cpp   conditions served from index ranges, the
//                                condition optimiser
//   data_cursor_maintenance.cpp  verify and repair
//   data_cursor_optimize.cpp     optimise, copy and empty
//   data_cursor_restructure.cpp  restructure to a new definition
//   data_cursor_sort.cpp         the record sort of a result table
//   data_cursor_remote_open.cpp  remote forms: requests, open, close, clone,
//                                refresh, result cursors, the saved reply
//   data_cursor_remote_navigation.cpp  remote forms of navigation,
//                                bookmarks, unlocks and flushes
//   data_cursor_remote_records.cpp     remote record reads and writes
//   data_cursor_remote_blobs.cpp       remote BLOB access
//   data_cursor_remote_filters.cpp     remote filters
//   data_cursor_remote_definition.cpp  remote table creation, restructure
//   data_cursor_remote_index.cpp       remote index adds and deletes
//   data_cursor_remote_maintenance.cpp remote table operations
//
// States:
//  1. closed: options may be set (SetTableName ... SetTemporary); no table,
//     no descriptors, no record or page buffers;
//  2. open (Open): Table set, options fixed (their setters raise 10031),
//     FieldDescs 1..FieldCount, CurrentRecord, CurrentPage and the two
//     range keys exist (local cursors);
//  3. closed again (Close), or destroyed (the destructor closes).
// Open on an open cursor and Close on a closed one do nothing; a failed Open
// leaves the cursor closed.
//
// Invariants:
//  1. Table is non-nil exactly while Active.
//  2. FieldDescs holds FieldCount descriptors while open and none while
//     closed.
//  3. IndexNumber 255 means no index (physical order); so does 0 when the
//     table has only its internal primary index (IsPhysicalOrder).
//  4. The range keys, CurrentRecord and CurrentPage exist only while a
//     local cursor is open; every key buffer holds kKeyBufferSize bytes,
//     the longest key the definition checks admit.
//
// A cursor belongs to one session and serves one thread at a time. It
// takes no lock of its own: sharing with other cursors, sessions and
// programs goes through the shared table's locks.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/storage/data_header.h"
#include "engine/storage/index_header.h"
#include "engine/storage/text_index_params.h"
#include "engine/support/engine_callbacks.h"
#include "engine/support/expression_cursor.h"
#include "engine/support/field_desc.h"
#include "engine/support/language_char_maps.h"
#include "engine/support/records_bitmap.h"

struct UCollator;  // ICU's collator (collation.h)

namespace molvex {

class TBlobBuffer;
class TBlock;
struct TAsciiOrder;
class TDataDirectory;
class TDataFile;
class TDataTable;
class TExpressionParser;
class TExpToken;
class TFilter;
class TIndexWalk;
class TKeyMaintenance;
class TPage;
class TRecord;
class TRemoteConnection;
class TRemoteCursorLink;
class TReplyValues;
struct TSortParams;
struct THeadersSound;
struct TSessionSettings;
struct TTableCreateParams;
struct TFieldTransfer;
struct TRestructureDefinition;
struct TTableDefinition;

// The current index when there is none: physical order.
inline constexpr std::uint8_t kNoIndex = 255;
// Every key buffer of a cursor (search keys, range limits, bookmarks) holds
// the longest key: 522 bytes of key fields and a 4-byte record id.
inline constexpr std::size_t kKeyBufferSize = kMaxIndexKeyLength;
// Limits of one cursor.
inline constexpr std::size_t kMaxOpenBlobs = 128;
inline constexpr std::size_t kMaxFilters = 64;
// Length limit of the qualified field names and database names that the
// cursor writes into its descriptors.
inline constexpr std::size_t kSourceNameMax = kQualifiedNameMax;

// A BLOB value open on a record of this cursor, and the negative number
// that stands for it in the record's field while it is open.
struct TOpenBlob {
  std::int32_t Handle = 0;
  std::unique_ptr<TBlobBuffer> Buffer;
};

class TDataCursor {
 public:
  // A cursor on directory (which it registers with when the session hosts
  // cursor lists). A local cursor gets its three record bitmaps. A remote
  // cursor made with remoteExisting leaves RemoteCursorId to the caller
  // (clones, result cursors).
  explicit TDataCursor(TDataDirectory* directory, bool remoteExisting = false);
  // Closes with discard, gives the bitmaps back and unregisters.
  virtual ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // --- Options (closed cursor; 10031 on an open one) -------------------------
  // Keeps the file name part of name ("\" and "/" both end a directory) and
  // drops a trailing ".DAT" of any case. Nothing when equal byte for byte.
  void SetTableName(std::string_view name);
  void SetExclusive(bool on);
  void SetShareExclusive(bool on);
  void SetReadOnly(bool on);
  void SetInMemory(bool on);
  void SetQuerySource(bool on);
  void SetTemporary(bool on);
  // Allowed while open.
  void SetQueryResult(bool on);
  // Only acts when the table has an auto-increment field.
  void SetSuppressAutoInc(bool on);

  // 10031 when open, 10253 unless Exclusive, 11013 when ReadOnly; each with
  // the table and database names.
  void CheckInactive() const;
  void CheckExclusive() const;
  void CheckWritable() const;

  bool IsRemote() const;
  // No index, or the primary slot of a table with only the internal
  // primary index.
  bool IsPhysicalOrder() const;
  // The database's name for messages.
  std::string_view GetDatabaseName() const;
  // The session's percentage step between two progress callbacks.
  std::uint16_t GetProgressInterval() const;
  std::int64_t GetServerVersion() const;
  const TSessionSettings& Settings() const;

  // --- Open, close, clone, refresh --------------------------------------------
  // Opens the table named TableName with the options set. Raises on
  // failure and leaves the cursor closed.
  void Open(bool alreadyOpenOnServer = false);
  // Lets go of the table. With discard, the last cursor of an exclusively
  // opened temporary table drops its unwritten buffers instead of writing
  // them.
  void Close(bool discard);
  // A new open cursor on the same table with the same options and field
  // descriptors (a clone of an exclusive cursor shares the table).
  std::unique_ptr<TDataCursor> Clone();
  // Brings the cursor up to date with other sessions' changes.
  void Refresh();
  // Takes the shared table's three change counters.
  void UpdateCounts();
  // Whether the shared table's counters differ from the cursor's; never
  // for a cursor that holds the table alone or whose files are read-only.
  bool TableChanged() const;
  // When TableChanged: takes the counters and returns to the position.
  bool RefreshIfChanged();
  // The step that starts every local navigation: the navigation read
  // section with strict change detection, else RefreshIfChanged.
  bool SyncWithTable();
  // The navigation read section: the table's cursor read lock around one
  // navigating operation; the cursor is brought up to date when the table
  // changed. Whether it refreshed. Nothing for Exclusive or ReadOnlyFiles.
  bool BeginNavigationRead();
  void EndNavigationRead();

  // --- Descriptors --------------------------------------------------------------
  // Copies of the table's field descriptors, with HasAutoInc, HasChecks,
  // HasDefaults and, unless a query result, the qualified names.
  void LoadFieldDescriptors();
  // Language, sort, character map, field count, record size, counts and
  // field descriptors taken from the table's data header; local and remote
  // opens both end their header work here.
  void TakeTableLayout(const TDataFile& data);
  // A field view for result tables: copies of descs, computed (not stored)
  // fields placed after the table's record, each with its expression in
  // expressions (same position; nil for stored fields). The trees stay the
  // caller's and must outlive the view.
  void SetFieldDescriptors(std::span<const TFieldDesc> descs,
                           std::span<const TExpToken* const> expressions = {});
  // The offsets of computed fields and the source names of every field.
  void QualifyFieldNames();
  void FreeFieldDescriptors();
  // Field n (1..FieldCount) of the cursor's view.
  const TFieldDesc& FieldDesc(std::uint16_t n) const;
  // The expression of computed field n; nil for a stored one.
  const TExpToken* FieldExpression(std::uint16_t n) const;
  // Evaluates the computed fields of record (RecordSize bytes) and stores
  // their values (or nulls) in it.
  void ComputeFields(std::uint8_t* record);
  // The column callback of computed fields: the physical value of a field
  // of the table in record. context is the cursor.
  static void ReadColumnValue(void* context, const std::uint8_t* record, TExpToken* node);
  // Fills the current index's description from its descriptor (an
  // all-zero one for kNoIndex).
  void LoadIndexInfo();
  // Fills KeyParts and KeyBytewise from the current index's description.
  void LoadKeyParts();

  // Raise a non-zero code of a cursor operation with the table and
  // database names and, as detail or field, the text given.
  void CheckResult(std::uint16_t code, std::string_view context) const;
  void CheckBlobResult(std::uint16_t code, std::string_view fieldName) const;

  // --- Header accessors (open: the shared table; closed: the .DAT header) ----
  // The 127-byte data header. A closed table's header whose version is not
  // 5 comes back zero-filled but for the version; for an encrypted one the
  // session must hold the password (the password callback is asked, 10498
  // without it).
  void GetDataHeader(TDataHeader& header);
  std::int32_t GetLastAutoIncValue();
  // Open: a stored 0 reads as 512; closed: as stored.
  std::uint32_t GetBlobBlockSize();
  std::uint32_t GetBlobDataSize();
  std::uint16_t GetLanguageId();
  std::uint16_t GetSortId();
  std::uint16_t GetUserMajorVersion();
  std::uint16_t GetUserMinorVersion();
  std::string GetDescription();
  bool IsEncrypted();
  // Empty for a table that is not encrypted. Never log or show it.
  std::string GetPassword();

  // --- Forwarders to the shared table and its files --------------------------
  // Index pages of the current index.
  void SetRootPage(std::uint32_t n);
  void SetDataRootPage(std::uint32_t n);
  void NewIndexPage(TPage*& page);
  void FreeIndexPage(TPage* page);
  bool FetchRootPage(TPage*& page, bool& restart);
  bool FetchDataRootPage(TPage*& page);
  // False when the table changed while the page was read (start again).
  bool FetchPage(std::uint32_t n, TPage*& page);
  void ReleasePage(TPage* page);
  std::unique_ptr<TPage> TakePageObject();
  void ReturnPageObject(std::unique_ptr<TPage>& page);

  // The descent path of key insertion and deletion.
  std::uint32_t GetPathPage() const;
  void SetPathPage(std::uint32_t n);
  std::int32_t GetPathEntry() const;
  void SetPathEntry(std::int32_t entry);
  void ClearPath();
  // One level down; 8965 past 64 levels.
  void PathDown();
  // One level up, never above the root.
  void PathUp();
  int PathLevel() const;

  // Key maintenance in the current index.
  bool LocateKey(const std::uint8_t* key);
  bool LocateKeyWithRecord(const std::uint8_t* key, std::uint32_t recordNumber);
  bool VerifyIndexSubtree(TPage* page, const std::uint8_t* expectedFirstKey);
  bool KeyExists(const std::uint8_t* key);
  [[noreturn]] void RaiseDuplicateKey() const;
  void InsertKey(const std::uint8_t* key, std::uint32_t recordNumber);
  void RemoveKey(const std::uint8_t* key);
  void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber);
  void DeleteKey(const std::uint8_t* key);

  // Record buffers and records.
  std::unique_ptr<TRecord> TakeRecordObject();
  void ReturnRecordObject(std::unique_ptr<TRecord>& record);
  std::int32_t NextAutoIncValue();
  void SetLastAutoIncValue(std::int32_t value);
  std::int32_t NextBlobId();
  static std::int32_t GetRecordId(const std::uint8_t* record);
  static void SetRecordId(std::uint8_t* record, std::int32_t id);
  // Bytes 1-4: an active record's number, a deleted one's free link.
  static std::int32_t GetRecordLink(const std::uint8_t* record);
  // The BLOB id (second word after the null byte) of a BLOB field.
  static std::int32_t GetBlobId(const TFieldDesc& field, const std::uint8_t* record);
  static void SetBlobId(const TFieldDesc& field, std::uint8_t* record, std::int32_t id);
  std::int32_t NewRecordNumber();
  // A pinned cache buffer for a new record (the table's record size); null
  // when a change by another session was found (start again).
  TRecord* AllocateRecord();
  void FreeRecord(TRecord& record);
  // Record recordNumber from the record cache, pinned. A read from the
  // file fetches ahead (forward or backward; with askCursor as far as the
  // cursor's order runs on). Null when a change by another session was
  // found (start again).
  TRecord* ReadRecord(std::int32_t recordNumber, bool backward, bool askCursor, bool readAhead);
  void ReleaseRecord(TRecord* record);

  // BLOB blocks (false, no block: the table changed, start again).
  bool NewBlobBlock(TBlock*& block);
  bool FetchBlobBlock(std::uint32_t n, TBlock*& block, std::int32_t hint, bool readAhead);
  void ReleaseBlobBlock(TBlock* block);
  bool IsValidBlobBlock(std::uint32_t n) const;

  // The header checks of a table's first open.
  void CheckFileHeaders();
  // Password, description, user versions and last auto-increment value of
  // the data header (restructure).
  void SetTableProperties(std::string_view password, std::string_view description,
                          std::uint16_t userMajorVersion, std::uint16_t userMinorVersion,
                          std::int32_t lastAutoIncValue);
  std::int32_t GetActiveRecordCount() const;
  void SetActiveRecordCount(std::int32_t n);
  void IncActiveRecordCount();
  void DecActiveRecordCount();
  // Secondary indexes of the table.
  std::uint8_t GetIndexCount() const;

  // --- Navigation, keys and ranges -------------------------------------------
  // Index selection. SetIndexName and SetIndexNumber clear the range (also
  // when the name is unknown: 10022), keep the current record when it stays
  // visible and do nothing for the current index. SelectIndex only switches
  // the index description (index builds, verify, repair, filters).
  void SetIndexName(std::string_view name);
  void SetIndexNumber(std::uint8_t n);
  void SelectIndex(std::uint8_t n);

  // Keys of the current index (KeySize bytes). Per key field a null byte (1:
  // a value) and the field's key bytes; a non-unique index ends with the
  // record id. "Sys Deleted": the status byte and the id.
  void BuildKey(const std::uint8_t* record, std::uint8_t* key) const;
  static void BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key);
  // The order of the current index over the first length bytes: -1, 0, 1.
  int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t length) const;
  // The key of the current entry; nil without one.
  const std::uint8_t* CurrentKey() const;
  // Byte fills from position from to the key's end: the lowest (highest)
  // values of each part (under a collation a text part takes the empty
  // remainder, or U+FFFF repeated).
  void FillKeyLow(std::uint8_t* key, std::uint16_t from) const;
  void FillKeyHigh(std::uint8_t* key, std::uint16_t from) const;
  // Fills in the index's order: the key sorts before (FillKeyFirst) or after
  // (FillKeyLast) every key that shares its first from bytes, also over
  // descending parts.
  void FillKeyFirst(std::uint8_t* key, std::uint16_t from) const;
  void FillKeyLast(std::uint8_t* key, std::uint16_t from) const;
  void LowestKey(std::uint8_t* key) const;
  void HighestKey(std::uint8_t* key) const;

  // Positioning (local operations refresh first when the table changed).
  // Bof alone: before the first record; Eof alone: after the last; both:
  // no record.
  void SetToBegin();
  void SetToEnd();
  // To the n-th record of the order; whether it exists.
  bool SetToRecordNumber(std::int32_t n);
  // To a key (source is a key when keyGiven, else a record to build it
  // from). fieldCount leading fields, and partialLength leading characters
  // of the next field, make a partial search; partial searches and
  // searches in non-unique indexes always move to the nearest key. record
  // (RecordSize bytes) gets the new current record when given.
  bool Find(bool keyGiven, const std::uint8_t* source, std::uint8_t* record, std::uint8_t partialLength,
            bool nearest, std::int32_t fieldCount);
  // An inclusive key range; a nil limit leaves its side open. Field counts
  // between 1 and KeyFieldCount - 1 make partial limits.
  void SetRange(bool keysGiven, const std::uint8_t* start, std::int32_t endFieldCount, const std::uint8_t* end,
                std::int32_t startFieldCount);
  void ResetRange();
  // Position in the range (index order) or among the visible records; 0
  // without a record.
  std::int32_t GetSequenceNumber() const;
  std::int32_t GetCurrentRecordNumber() const;
  std::int32_t GetRecordCount() const;
  // 4 in physical order, else KeySize.
  std::uint16_t GetBookmarkSize() const;

  // Internal moves of the record operations, filters and maintenance.
  void GoToFirst();
  void GoToLast();
  // n records on (n > 0) or back; at the end stops on the last record
  // reached and sets Eof (Bof). From Bof alone a forward step lands on the
  // first record, from Eof alone a backward step on the last.
  void Move(std::int32_t n);
  void MoveToPosition(std::int32_t n);
  void MoveToPhysicalRecord(std::int32_t r);
  bool SeekKey(const std::uint8_t* key, bool nearest, bool keepCrack);
  // Back onto CurrentRecord after a change of index, range, filters or
  // table.
  void Reposition(bool keepCrack = false);
  void SnapToVisibleRecord();
  void ReadCurrentRecord(bool backward);
  // Records a read of the current one may fetch: the run of consecutive
  // record numbers the order visits next, at most limit, at least 1.
  std::int32_t ReadAheadCount(std::int32_t limit, bool backward) const;
  void SetNoRecord();
  void RecomputeBounds();
  void RecomputeBoundsAfterWrite(std::int32_t recordNumber, const std::uint8_t* record);
  void RecomputeBoundsAfterDelete(std::int32_t recordNumber);
  // Range primitives.
  void SetRangeStartKey(const std::uint8_t* key);
  void SetRangeEndKey(const std::uint8_t* key);
  void ActivateRange();
  void ClearRange();
  void ComputeRangeBounds();
  // The record bitmaps: active records, records in the range, and the
  // visible ones (with FilterRecordCount).
  void BuildActiveBitmap();
  void BuildRangeBitmap();
  void BuildViewBitmap();
  // The active-records and range bitmaps no longer hold what their
  // sources say (changed by hand, or resized).
  void ForgetBitmapSources();
  // After a write changed the bitmaps at one record (and an append grew
  // them by a few): the view's bits of those records alone, with
  // FilterRecordCount; the whole view is built when more changed.
  void UpdateViewAfterWrite(std::int32_t recordNumber, std::int32_t oldCount);

  // --- Filters and conditions ------------------------------------------------
  // A cursor shows the records that pass its active filters. Each filter of
  // a local cursor keeps a bitmap of the records that pass it; conditions
  // an index serves set their records from key ranges without reading
  // them, everything else is evaluated record by record. Either way a
  // filter selects the same records.
  //
  // A new filter, inactive, from a filter text (parsed, type-checked with
  // the table's columns, cloned bound to the cursor), a condition tree
  // taken as it is (owned when ownsExpression), or only a callback. 9482
  // for a 65th filter, 10051 for a text that is empty, not boolean or
  // invalid. An afterOthers filter goes to the end of the list and only
  // looks at records that pass the filters before it; others go before
  // the first afterOthers filter.
  TFilter* AddFilter(TFilterCallback callback, std::optional<std::string_view> text, TExpToken* tree,
                     bool ownsExpression, bool afterOthers, bool estimateCounts, bool costBased,
                     bool caseInsensitive, bool noPartialCompare);
  // nil: every filter. 10050 for a filter not in the list (after the list
  // state was updated).
  void DropFilter(TFilter* filter);
  void ActivateFilter(TFilter* filter);
  void DeactivateFilter(TFilter* filter);
  // Replaces the tree of an active expression filter (10050 otherwise) and
  // evaluates it again; nothing for a nil tree.
  void SetFilterExpression(TExpToken* tree, TFilter* filter);
  // UseBitmap: some filter is active, or the cursor is in physical order.
  void UpdateFilterState();
  // The filter bitmaps: all active filters, or one.
  void ApplyAllFilters();
  void ApplyFilter(TFilter* filter);
  // Incremental upkeep after the cursor's own append or modify (record
  // given) and delete.
  void AddRecordToBitmaps(std::int32_t recordNumber, const std::uint8_t* record);
  void RemoveRecordFromBitmaps(std::int32_t recordNumber);
  // Marks every node of the tree with how far indexes serve it (level 0,
  // 1 or 2 of the root returned) and, with estimate, the key counts; the
  // threshold refuses an index range holding more than 90 % of the active
  // records unless the other side of its AND or OR is fully served.
  std::uint8_t OptimizeCondition(TExpToken* node, bool estimate, bool threshold);
  // Orders AND chains so that the cheapest condition runs first.
  static void OrderConjunctions(TExpToken* node);
  // Swaps a top comparison constant-op-column into column-op-constant.
  static void NormalizeComparison(TExpToken* tree);
  // The column reader of filter expressions: the stored field's value of
  // record into the column node (a BLOB read whole). context is the cursor.
  static void FetchColumnValue(void* context, const std::uint8_t* record, TExpToken* node);
  // The cursor as the expressions' column cursor (text search, record
  // count, last auto-increment value): made on first use, it lives as long
  // as the cursor.
  TExpressionCursor* ExpressionServices();
  // Records read to evaluate filters since the cursor was made (tests).
  std::int64_t FilterRecordReads = 0;
  // Range bitmaps computed from the keys outside the range and inverted
  // since the cursor was made (tests).
  std::int64_t ComplementScans = 0;
  // Walks of the keys that built the active-records and range bitmaps since
  // the cursor was made (tests); a build that finds its table unchanged
  // keeps the bitmap and counts nothing.
  std::int64_t ActiveBitmapBuilds = 0;
  std::int64_t RangeBitmapBuilds = 0;

  // --- Look-ups of a join ----------------------------------------------------
  // The records of the view that may satisfy condition, from the index
  // range of one conjunct of its top AND chain that an index serves exactly
  // (an equality or = NULL of a column that is the first key field of an
  // ascending index): true, with their numbers ascending (the order of
  // physical order). False, records empty, when no conjunct is served so or
  // the cursor is not in physical order: the caller filters instead. Each
  // record still has to pass the whole condition (RecordMatches).
  bool CollectSeekRecords(TExpToken* condition, std::vector<std::int32_t>& records);
  // Record n into record (RecordSize bytes, computed fields filled) when
  // the view holds it and it is not deleted: 0; else 8710 and record
  // zero-filled. The cursor's position stays. refreshed: the cursor took
  // another session's change first, so a collected list may be stale.
  std::uint16_t ReadViewRecord(std::int32_t n, std::uint8_t* record, bool& refreshed);
  // Whether condition holds for record n, as a filter tests a record.
  bool RecordMatches(const std::uint8_t* record, std::int32_t n, const TExpToken* condition);
  // Look-ups made by CollectSeekRecords since the cursor was made (tests).
  std::int64_t SeekLookups = 0;

  // Key steps of the current index over a key's first length bytes, never
  // carrying left of byte from. Formed: the key is its successor
  // (NextKey) or predecessor (PriorKey). Beyond: the carry ran past byte
  // from, so no such key exists; with from 0 the whole key is then 0xFF
  // (0x00) bytes. Unformed: the step falls on text of a collated table,
  // where no exact neighbour exists, and the key is as it was.
  enum class TKeyStep : std::uint8_t { Formed, Beyond, Unformed };
  TKeyStep NextKey(std::uint8_t* key, std::uint16_t length, std::uint16_t from = 0) const;
  TKeyStep PriorKey(std::uint8_t* key, std::uint16_t length, std::uint16_t from = 0) const;
  // The inclusive key range of a comparison of the current index's first
  // key field with a constant: op is one of ocIsNull, ocIsNotNull, ocEqual,
  // ocGreater, ocLess, ocGreaterOrEqual, ocLessOrEqual, or pcBetween (lower
  // built from the low constant, upper from the high one on entry). lower
  // holds the constant's key part on entry; prefix > 0 limits the compared
  // text to that many bytes. The < and <= ranges of a text field include
  // its null keys (NULL reads as the empty text there). Beyond: the range
  // is empty; Unformed: no exact range exists.
  TKeyStep BuildRangeKeys(std::uint8_t op, const TFieldDesc& field, std::uint16_t prefix, std::uint8_t* lower,
                          std::uint8_t* upper) const;

  // --- Text-index parameters ------------------------------------------------
  // Once per open: the parameters stored with "Sys Text", or the defaults.
  void LoadTextIndexParams();
  const TLanguageStringList& GetStopWords();
  void GetSpaceChars(TCharSet& out);
  void GetIncludeChars(TCharSet& out);
  // Replaces the words (nil: none) and both sets; Close writes them.
  void SetTextIndexParams(const TLanguageStringList* stopWords, const TCharSet& spaceChars,
                          const TCharSet& includeChars);

  // --- BLOB access and text indexes ------------------------------------------
  // A BLOB field of a record buffer holds, after its null byte, a 32-bit
  // value and the BLOB id. The value is 0 (no value), a first block number
  // (a closed value) or, while the value is open on the record, a handle: a
  // negative number naming one of the cursor's OpenBlobs by its slot (0-127)
  // and the slot's generation, so that a handle whose buffer is gone is told
  // from a live one. The null byte follows the value's size.
  //
  // These return an engine code (0 on success) for their listed failures;
  // CheckBlobResult raises them. physical: field numbers count the table's
  // stored fields instead of the cursor's view.
  enum TBlobOpenMode : std::uint8_t { bmRead = 1, bmReadWrite = 2 };
  // Loads the value into a buffer (or counts one more opener of the buffer
  // the field already names) and puts the handle into the record. 10753 for
  // a field that is not a BLOB, 9998 for a handle that is not one of the
  // cursor's, 9494 past kMaxOpenBlobs open values.
  std::uint16_t OpenBlob(std::uint16_t fieldNumber, std::uint8_t* record, std::uint8_t mode, bool physical,
                         bool internal, std::int32_t& size, bool noRequest = false);
  // One opener fewer; the last one frees the buffer (unwritten changes go
  // with it) and puts the first block number back into the record. 10030
  // unless the field holds a live handle.
  std::uint16_t FreeBlob(std::uint16_t fieldNumber, std::uint8_t* record, bool physical, bool internal);
  // Copies count bytes from offset; 8711 when they pass the end, with the
  // bytes up to the end copied. countRead tells how many.
  std::uint16_t GetBlob(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t offset,
                        void* destination, std::int32_t count, std::int32_t& countRead, bool physical);
  // Writes count bytes at offset, growing the value with zero bytes.
  // 10029 for a negative offset or count or a value past 2 GB.
  std::uint16_t PutBlob(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t offset,
                        const void* source, std::int32_t count, bool physical);
  std::uint16_t TruncateBlob(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t size, bool physical);
  std::uint16_t GetBlobSize(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t& size,
                            bool physical);
  // Frees the open buffers from last to first: every one with all, else
  // the internal ones. Records still holding their handles are left alone.
  void FreeAllBlobs(bool all, bool clientOnly = false);

  // The BLOB steps of a record write, in this order: AssignBlobIds,
  // WriteBlobBuffers, StoreBlobReferences, FreeAllBlobs(false). A delete
  // first calls EmptyBlobFields. Each raises its failure.
  //
  // Opens every stored BLOB field of record (internal, physical, read and
  // write) and truncates it to 0, so that the write frees its chain.
  void EmptyBlobFields(std::uint8_t* record);
  // A new BLOB id (the table's next) for every changed open buffer, also
  // put into the field of record that holds the buffer's handle.
  void AssignBlobIds(std::uint8_t* record, bool physical);
  // Writes every changed buffer (an empty one frees its chain); 8963 when
  // they belong to different records. Whether any was written.
  bool WriteBlobBuffers();
  // The first block number of every open buffer into the field of record
  // that holds its handle.
  void StoreBlobReferences(std::uint8_t* record, bool physical);
  // Closes (internal) every BLOB of the cursor's view still open in record.
  void FreeRecordBlobs(std::uint8_t* record);
  bool IsOpenBlob(const TBlobBuffer* buffer) const;
  // Blocks needed for n bytes of value.
  std::uint32_t BlobBlocksFor(std::uint32_t n);
  // Blocks in the BLOB file; 0 without one.
  std::uint32_t GetBlobBlockCount();

  // Whether field number fieldNumber is listed by "Sys Text".
  bool IsTextIndexedField(std::uint16_t fieldNumber);
  // The distinct words of text (sorted by the table's collation without
  // case, each with its count) by the table's space and include
  // characters; with wildcards '*' is a word character.
  void SplitWords(std::string_view text, TLanguageStringList& out, bool wildcards);
  // TEXTSEARCH and TEXTOCCURS of searchText in fieldText (the field number
  // is not used). A search of stop words only is found in every text and
  // occurs 0 times.
  bool TextSearch(std::uint16_t fieldNumber, std::string_view searchText, std::string_view fieldText);
  std::int32_t TextOccurs(std::uint16_t fieldNumber, std::string_view searchText, std::string_view fieldText);
  // The word index form of TEXTSEARCH: keeps in candidates the records
  // whose field holds every search word (by prefix for a word ending in
  // '*'). A search of stop words only leaves candidates as they are, as
  // TextSearch finds it in every record.
  void ApplyTextSearch(std::uint16_t fieldNumber, std::string_view searchText, TRecordsBitmap& candidates);

  // Word keys of one field's text (stop words never have keys). Delete
  // raises 8965 for a missing key; Replace touches only the words that
  // differ (when the ids are equal) and tells whether it changed a key;
  // Check tells whether every key exists with the record number.
  void InsertWordKeys(std::uint16_t fieldNumber, std::string_view text, std::int32_t id,
                      std::int32_t recordNumber);
  void DeleteWordKeys(std::uint16_t fieldNumber, std::string_view text, std::int32_t id);
  bool ReplaceWordKeys(std::uint16_t fieldNumber, std::string_view newText, std::string_view oldText,
                       std::int32_t newId, std::int32_t oldId, std::int32_t recordNumber);
  bool CheckWordKeys(std::uint16_t fieldNumber, std::string_view text, std::int32_t id,
                     std::int32_t recordNumber);
  // The word keys of a record's text-indexed fields: strings by value,
  // memos by the changed open buffers the record names (their original
  // copy for the old words). Add after an append, Update at a modify
  // (whether a key changed), Remove at a delete after EmptyBlobFields.
  void AddTextWords(const std::uint8_t* record);
  bool UpdateTextWords(const std::uint8_t* newRecord, const std::uint8_t* oldRecord);
  void RemoveTextWords(const std::uint8_t* record);
  // For a stored record, its memos read from the BLOB file: insert all of
  // its word keys (repair, restructure), or tell whether all exist
  // (verify).
  void IndexRecordText(const std::uint8_t* record);
  bool VerifyTextWords(const std::uint8_t* record);

  // --- Record writes ---------------------------------------------------------
  // Local cursors; each takes the write section, then the record lock, and
  // gives both back on every path. A failure after keys were changed puts
  // the keys back (best effort) and raises the original error; the record
  // slot is written only after every key step succeeded.
  //
  // Adds record (RecordSize bytes): 11013 when ReadOnly, the field checks,
  // 9729 for a unique key that exists (or an id that an active record has),
  // all before any key changes. The record takes the table's next id unless
  // SuppressAutoInc (then it keeps its own and the counter rises to it);
  // its id is written back into record. Afterwards CurrentRecord is the new
  // record, and with reposition the cursor stands on it.
  void AppendRecord(std::uint8_t* record, bool reposition);
  // Replaces CurrentRecord (8709 without one) by record, keeping its number.
  // Optimistic protocol: 8708 when the record changed since it was read,
  // and again on every later call until CancelRecord. With unlock, under
  // the pessimistic protocol, the cursor's lock on the record goes.
  void ModifyRecord(std::uint8_t* record, bool unlock, bool reposition);
  // Ends an edit: the record lock this cursor holds goes (pessimistic), or
  // ChangeDetected is cleared (optimistic).
  void CancelRecord();
  // Deletes CurrentRecord. record is the record as the caller last read it:
  // unless the cursor holds the record's lock (or is Exclusive), 8708 when
  // the stored record differs from it. 10258 when another cursor of the
  // table object holds the record.
  void DeleteRecord(const std::uint8_t* record, bool reposition);
  // Index builds: drops record (a slot of the record cache) after its key
  // could not go into index skippedIndex. Runs inside the caller's write
  // section and takes no locks.
  void DiscardRecord(TRecord& record, std::uint8_t skippedIndex);
  // Test seam: run after every key step of an append or modify, before the
  // record slot is written; what it throws fails the write there.
  std::function<void()> AfterWriteKeysHook;

  // --- Definition -----------------------------------------------------------
  // Rebuilds "Sys Deleted" and the active-record count from the data file
  // (Open, after the index file was made anew).
  void RebuildDeletedIndex();

  // Table operations. CreateTable needs a closed, exclusive, writable
  // cursor whose TableName and InMemory are set: it checks the definition
  // (writing back what the checks derive), refuses an existing table
  // without Overwrite (13060), has the database create the files, stores
  // the text-index parameters and leaves the cursor closed. Files made by
  // a creation that fails are deleted again. The others need a closed
  // cursor (10031) and the session must hold an encrypted table's password
  // (10498); a table open in this database is refused with 11013.
  void CreateTable(TTableDefinition& definition);
  void DeleteTable();
  // newName without a directory goes into the database's directory. A
  // table that has a file of the new name already is refused (13060).
  void RenameTable(std::string_view newName);
  // Renames the files to ".DBK", ".IBK" and ".BBK" (before a rewrite).
  void BackupTableFiles();
  // Open, exclusive, writable: the flushed index file to ".IBK".
  void BackupIndexFile();
  // Open, exclusive: unless keepCurrent the ".IBK" copy replaces the index
  // file; with deleteBackup the copy is deleted.
  void RestoreIndexFile(bool keepCurrent, bool deleteBackup);

  // Index operations (open cursor; exclusive and writable except for a
  // temporary secondary index). The adds build the new index over the
  // records, reporting progress to IndexProgressCallback; a unique index
  // over duplicate values is refused with 9729 and leaves the table as it
  // was. Each leaves the cursor at the beginning.
  void AddPrimaryIndex(const TIndexDesc& descriptor, bool wantProgress);
  void AddSecondaryIndex(const TIndexDesc& descriptor, bool wantProgress);
  // The index of that name (trimmed, without case; "" is the primary,
  // 10022 for none): its pages are freed and its descriptor removed
  // (compact: the later secondary indexes move down). The cursor returns
  // to the primary index.
  void DeleteIndex(std::string_view name, bool compact);
  // Restructure: index n without name search or repositioning.
  void DeleteIndexByNumber(std::uint8_t n, bool compact);
  // Whether the primary or a secondary index has the name; "" always.
  bool IndexExists(std::string_view name) const;
  // Restructure: replaces descriptor n whole (root page 0), or only its
  // name and field numbers; the current index's description is reloaded.
  void SetIndexDescriptor(std::uint8_t n, const TIndexDesc& descriptor);
  void SetIndexNameAndFields(std::uint8_t n, const TIndexDesc& descriptor);
  // Frees root and every page below it, depth first, to the current
  // index's free chain.
  void FreeIndexPages(std::uint32_t root);
  // Frees every page of index n to its free chain and clears its root; the
  // current index stays as it was.
  void FreeIndexTree(std::uint8_t n);

  // Definition checks with this cursor's table and database names
  // (table_definition_check.h). CheckTableDefinition also wants an
  // exclusive, writable cursor.
  void CheckTableDefinition(TTableCreateParams& definition) const;
  void CheckFieldDefinitions(bool computedAllowed, std::span<TFieldDesc> fields, bool assignOffsets) const;
  void CheckIndexDefinitions(TTableCreateParams& definition) const;
  static bool FieldDefinitionChanged(const TFieldDesc& oldField, const TFieldDesc& newField);
  // oldIndex over this cursor's fields, newIndex over newFields.
  bool IndexDefinitionChanged(const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                              std::span<const TFieldDesc> newFields) const;
  static void RenumberFields(TTableCreateParams& definition);

  // --- Table maintenance ----------------------------------------------------
  // Verify (verifyOnly) or repair of the whole table on a closed, exclusive
  // cursor (writable to repair): headers, text-index parameters, record
  // ids, index keys, "Sys Deleted", BLOB chains, word keys, index trees
  // and the auto-increment value, each finding logged through
  // RepairLogCallback with progress through RepairProgressCallback (the
  // flags tell whether to use them). Repair mends what it logs and
  // rebuilds invalid indexes (always with forceIndexRebuild); a verify
  // never writes a byte. keepMismatchedBlobs corrects a BLOB block of
  // another id instead of cutting the chain. True when nothing was wrong.
  // The cursor is closed again afterwards.
  bool RepairTable(bool verifyOnly, bool keepMismatchedBlobs, bool forceIndexRebuild, bool logCallbackSet,
                   bool progressCallbackSet);
  // The three files' header checks through the log; repair fixes what it
  // can. Whether each was sound (BLOB: true without BLOB fields).
  THeadersSound VerifyHeaders(bool verifyOnly);
  // Every index of the table emptied (open cursor).
  void EmptyIndexFile();
  // The first open of a language table whose indexes were ordered by
  // another collator version rebuilds them (exclusive, writable cursor;
  // else 15878) and stores the current version.
  void RebuildIndexesIfCollationChanged();
  // Removes every record of the open, exclusive, writable cursor's table;
  // the next record number becomes 1. The cursor stands before the first
  // record.
  void EmptyTable();
  // Rewrites the table of a closed, exclusive, writable cursor compactly
  // in the order of the index named (empty: the primary order): a new
  // table in the work database (the session's private directory, or
  // "Memory" for an in-memory table) with the same fields, indexes and
  // attributes gets every active record with its id, BLOB values and
  // words, then takes the table's place. The old files are kept as ".DBK",
  // ".IBK" and ".BBK" unless withoutBackup. Progress goes to
  // OptimizeProgressCallback when progressCallbackSet. The cursor is closed
  // afterwards; a failure before the swap leaves the table as it was and
  // deletes the new one.
  void OptimizeTable(std::string_view indexName, bool withoutBackup, bool progressCallbackSet);
  // Copies the records the open cursor shows (its index, range and
  // filters) into a new table destinationTable of destinationDatabase
  // ("Memory", a directory, or empty for the cursor's own), each with its
  // id and BLOB values: the view's fields without hidden columns, computed
  // ones stored as computed. With copyIndexes the table's own indexes come
  // along (temporary ones and those over a left-out field do not),
  // otherwise the copy has the internal primary index only. An existing
  // destination is refused (13060); a destination that a failure leaves
  // half-made is deleted. Progress goes to CopyProgressCallback when
  // progressCallbackSet. The cursor returns to its record.
  void CopyTable(std::string_view destinationDatabase, std::string_view destinationTable, bool progressCallbackSet,
                 bool copyIndexes);
  // Test seam of the file swap of optimise and restructure: called after
  // each step (1 the old files renamed to their backups, 2 the new files
  // moved into place, 3 the backups deleted); what it throws ends the swap
  // there with nothing undone, as a crash would.
  std::function<void(int step)> SwapStepHook;

  // --- Bookmarks and record reads ---------------------------------------------
  // A bookmark holds GetBookmarkSize() bytes: in physical order the record
  // number (4 bytes, little endian), else the current index's key of the
  // current entry (zeros without one; a non-unique index's key ends with
  // the record id, so it names one record).
  void GetBookmark(std::uint8_t* bookmark) const;
  // Returns to a bookmark. nearest: a key that is gone gives the nearest
  // one, and the result is true; else whether the cursor now stands on the
  // bookmark's record (the position stays when the key is gone). With
  // insideSection the caller has synchronised and ends the navigation
  // section itself. Nil: false, nothing moves.
  bool SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool insideSection = false);
  // -1, 0 or 1 in the cursor's order: record numbers in physical order,
  // the key order over KeySize bytes otherwise.
  int CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const;
  // Stands on the record current in other, a cursor of the same table
  // object, parked before or after it as other is. 8710 (returned, not
  // raised) when that record is no longer in this cursor's view, when
  // other has no current record (this cursor then stands before its first
  // record) or is no cursor of this table.
  std::uint16_t SetToCursor(const TDataCursor& other);

  // Record reads. Each returns 0, or a status for the ends of the table
  // (never raised): 8705 before the first record, 8706 after the last,
  // 8709 without any; with a status the buffer (RecordSize bytes, or nil)
  // is zero-filled. A closed cursor gives 8709 and leaves the buffer alone.
  //
  // Re-reads the current record. With lock, record is the record as the
  // caller last read it and must be given (nil raises 8708): under the
  // pessimistic protocol the record is locked (10258 at once when another
  // cursor of this table object holds it) and proven unchanged; under the
  // optimistic one nothing is locked and only the proof is made. A failed
  // proof raises 8708 and leaves nothing locked; so does any error after
  // the lock. At either end the status comes back before any lock or proof.
  std::uint16_t GetCurrentRecord(std::uint8_t* record, bool lock);
  // One record on (from before the first: the first) or back (from after
  // the last: the last), and reads it.
  std::uint16_t GetNextRecord(std::uint8_t* record);
  std::uint16_t GetPriorRecord(std::uint8_t* record);
  // Reads up to count following records into consecutive slots of
  // RecordSize bytes; stops at the first status, whose slot is
  // zero-filled. count becomes the number of records read; the result is
  // the last status.
  std::uint16_t ReadRecordBlock(std::int32_t& count, std::uint8_t* records);
  // The current record's bytes (RecordSize of them); nil while closed.
  std::uint8_t* CurrentRecordBuffer();
  // The current record as a new record in record (or nil): every non-null
  // field copied, BLOB values into new values left open on record, so that
  // the following AppendRecord stores them as values of their own. The
  // record id goes along only with SuppressAutoInc. 8709 without a current
  // record (nothing copied); a BLOB failure raises its code.
  std::uint16_t CloneCurrentRecord(std::uint8_t* record);

  // --- Field values, accessors, locks and sections ---------------------------
  // Field values in a record buffer of RecordSize bytes given by the caller;
  // none of them takes a lock. value may be nil (only the null flag is
  // read); a value buffer holds the field's physical size (a BLOB its
  // 4-byte reference). A field that does not lie inside the record raises
  // 10000 naming it; an unknown field number 9985.
  void GetFieldValue(std::uint16_t fieldNumber, const std::uint8_t* record, void* value, bool& isNull) const;
  void GetPhysicalFieldValue(std::uint16_t fieldNumber, const std::uint8_t* record, void* value,
                             bool& isNull) const;
  // A nil value stores null. force writes a computed field too; emptyBlob
  // marks a BLOB handle whose buffer is empty (the field becomes null).
  void SetFieldValue(std::uint16_t fieldNumber, std::uint8_t* record, const void* value, bool force = false,
                     bool emptyBlob = false);
  void SetPhysicalFieldValue(std::uint16_t fieldNumber, std::uint8_t* record, const void* value,
                             bool emptyBlob = false);
  // The bodies of the four above. An auto-increment field is the record id
  // (bytes 5-8) and never null. A string is cut to its size - 1 bytes at a
  // character boundary, loses its trailing blanks, takes the field's
  // character case and is stored as null when empty. A stored field's
  // change recomputes the computed fields.
  void ReadFieldValue(const TFieldDesc& field, const std::uint8_t* record, void* value, bool& isNull) const;
  void WriteFieldValue(const TFieldDesc& field, std::uint8_t* record, const void* value, bool force,
                       bool emptyBlob);

  // Zero-fills RecordSize bytes.
  void ClearRecordBuffer(std::uint8_t* record) const;
  // Zero-fills the record, then stores the default of every stored field
  // that has one. CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP read the
  // clock of the cursor's expression parser (Parser->Clock; the system
  // clock when empty), once per record. A default that does not convert
  // raises the conversion error.
  void InitRecord(std::uint8_t* record);
  // The required (9732), minimum (9730) and maximum (9731) checks of every
  // stored field in number order; the first failing field raises, naming
  // itself. Nothing is locked.
  void CheckFieldValues(const std::uint8_t* record);
  // Whether the value of field in record lies below (minimum) or above
  // (!minimum) the limit text. A null value counts as its zero bytes;
  // BLOB, boolean and bytes fields are never outside.
  bool CheckFieldLimit(const TFieldDesc& field, const std::uint8_t* record, std::string_view limit,
                       bool minimum) const;

  // Descriptors. Outside RestructureMode field n is entry n of the view;
  // in it, the descriptor whose field number is n.
  void GetFieldDescriptor(std::uint16_t number, TFieldDesc& out) const;
  // Entry n of the view; 9985 for 0 or beyond FieldCount.
  void ReadFieldDescriptor(std::uint16_t number, TFieldDesc& out) const;
  // The table's stored descriptor n (in RestructureMode: the one numbered
  // n, its position in Position); 9985 when there is none.
  void GetPhysicalFieldDescriptor(std::uint16_t number, TFieldDesc& out) const;
  // The same descriptor in place, without a copy (its Position not set):
  // for reads and writes of values. Valid until the descriptors change.
  const TFieldDesc& PhysicalFieldDesc(std::uint16_t number) const;
  // The view's field named name (any case; 9985 when missing). False for a
  // field without a source (computed); else out is the source's stored
  // descriptor.
  bool FindField(std::string_view name, TFieldDesc& out) const;
  // Number, name, subtype, description, required flag and the minimum,
  // maximum and default texts of desc into stored descriptor n; the
  // descriptors are written with the next flush.
  void UpdateFieldDescriptor(std::uint16_t number, const TFieldDesc& desc);
  // The stored descriptor named name (any case) with its position in
  // Position; out is untouched when there is none.
  void FindPhysicalField(std::string_view name, TFieldDesc& out) const;
  // The position of the stored field named name, 0 when none.
  std::uint16_t PhysicalFieldNumber(std::string_view name) const;
  // Slot n of the index file (kNoIndex: all zeros).
  void GetIndexDescriptor(std::uint8_t number, TIndexDesc& out) const;
  // The 16 field numbers of slot n.
  void GetIndexKeyInfo(std::uint8_t number, std::array<std::uint16_t, kMaxKeyFields>& out) const;
  bool HasInternalPrimaryIndex() const;
  void SetIndexCount(std::uint8_t n);
  void SetInternalPrimaryIndex(bool on);
  std::uint16_t GetRecordSize() const;
  std::uint16_t GetFieldCount() const;
  std::uint16_t GetBlobFieldCount() const;
  // Records of the data file, deleted ones included.
  std::int32_t GetPhysicalRecordCount() const;
  // Physical order: how many visible records, the current one counted,
  // follow each other from it (direction 1 forward, else backward), at most
  // count. Index order: at most the current record.
  std::int32_t VisibleRunLength(std::int32_t count, int direction) const;

  // The callbacks (each function captures its context).
  void SetPasswordCallback(TPasswordCallback callback);
  void SetRepairLogCallback(TVerifyLogCallback callback);
  void SetRepairProgressCallback(TVerifyProgressCallback callback);
  void SetIndexProgressCallback(TIndexProgressCallback callback);
  void SetCopyProgressCallback(TCopyProgressCallback callback);
  void SetOptimizeProgressCallback(TOptimizeProgressCallback callback);
  // The password callback's answer; false without one.
  bool RequestPassword();

  // Locks and sections. None does anything on an Exclusive or
  // ReadOnlyFiles cursor. Each that takes a table lock brings the cursor
  // up to date when another session changed the table meanwhile; a
  // refresh that fails gives the lock back before the error goes on.
  // Order: the write section first, then the record lock, released in
  // reverse.
  //
  // Record n (0: the current record): 10258 at once when a cursor of this
  // table object holds it, or when the table's lock retries run out.
  void LockRecord(std::int32_t n);
  // bookkeepingOnly matters to remote cursors only.
  void UnlockRecord(std::int32_t n, bool bookkeepingOnly = false);
  // The whole table (10241 when another session holds a lock on it).
  void LockTable();
  void UnlockTable();
  // The statement read lock.
  void BeginRead();
  void EndRead();
  // The write section of appends, modifies and deletes.
  void BeginWrite();
  void EndWrite();
  // Ends a write: the table writes the changed records, pages, blocks and
  // the headers named; an exclusive cursor without force only marks the
  // headers (the table writes them at close). Then the cursor takes the
  // counters, so its own write is no change by another session.
  void FlushBuffers(bool force, bool trim, bool dataChanged, bool indexChanged, bool blobChanged);
  // Drops the table's cached records, pages and blocks.
  void DiscardBuffers(bool trim, bool reload);

  // --- Restructure and sort ----------------------------------------------------
  // Changes the table to definition on a closed cursor whose TableName,
  // InMemory and Exclusive are set (10031, 10253, 11013 otherwise). The
  // definition is checked first, as for CreateTable, and nothing changes
  // when it is refused. Problems with single records go to
  // DataLossCallback; an answer that clears continue ends the call without
  // raising, the table as it was (records dropped for key violations
  // during an index rebuild stay dropped). The cursor is closed afterwards.
  void RestructureTable(TRestructureDefinition& definition);
  void SetRestructureProgressCallback(TRestructureProgressCallback callback);
  void SetDataLossCallback(TDataLossCallback callback);
  TRestructureProgressCallback RestructureProgressCallback;
  TDataLossCallback DataLossCallback;
  // Sorts the records of an exclusively held table (10253 otherwise) that
  // has neither a secondary index nor a primary index of its own; any other
  // table is left alone (false). The records take new numbers, so "Sys
  // Deleted" and the word index are built again, and the cursor stands
  // before the first record.
  bool SortRecords(const TSortParams& params);

  // --- Fields, in the order of the cursor's record ------------------------------
  TDataDirectory* const Directory;
  TDataTable* Table = nullptr;
  std::int32_t RemoteCursorId = 0;
  // Without directory and ".DAT".
  std::string TableName;
  // The shared table's change counters as UpdateCounts last took them.
  std::uint32_t DataChangeCount = 0;
  std::uint32_t IndexChangeCount = 0;
  std::uint32_t BlobChangeCount = 0;
  bool Active = false;
  bool Exclusive = false;
  // May share a table that another cursor holds exclusively (clones).
  bool ShareExclusive = false;
  bool ReadOnly = false;
  // One of the table's files is write-protected: implies ReadOnly, and the
  // cursor takes no locks and skips change detection.
  bool ReadOnlyFiles = false;
  bool InMemory = false;
  bool QueryResult = false;
  // The table is a temporary one: the release of its last cursor with
  // discard drops the unwritten buffers of an exclusive table.
  bool Temporary = false;
  // Set by verify and repair around their open: the open stops after the
  // descriptors.
  bool RepairMode = false;
  // Set by restructure around its open: no header checks.
  bool RestructureMode = false;
  bool SuppressAutoInc = false;
  std::unique_ptr<TRecord> CurrentRecord;
  TPasswordCallback PasswordCallback;
  TVerifyProgressCallback RepairProgressCallback;
  TVerifyLogCallback RepairLogCallback;
  TIndexProgressCallback IndexProgressCallback;
  TCopyProgressCallback CopyProgressCallback;
  TOptimizeProgressCallback OptimizeProgressCallback;
  // Serves the SQL engine as a source table: starts in physical order.
  bool QuerySource = false;
  std::int32_t SequenceNumber = 0;
  // The current entry: its leaf (0 for none), its place there, and private
  // copies of its key and record number, which stay as they were whatever
  // happens to the leaf.
  std::int32_t CurrentEntry = 0;
  std::uint32_t CurrentLeaf = 0;
  std::uint32_t CurrentEntryRecord = 0;
  std::vector<std::uint8_t> CurrentKeyCopy;
  // A copy of the current leaf for the read-ahead, which counts the run of
  // consecutive record numbers after the current entry. Taken when a step
  // reaches another leaf (LeafCopied); a find takes none. Only a hint: it
  // may lag behind changes to the leaf.
  std::unique_ptr<TPage> CurrentPage;
  bool LeafCopied = false;
  std::int32_t CurrentRecordNumber = 0;
  // Set while a step to the next or prior record reads it: the record
  // cache may then read the neighbouring records along.
  bool Stepping = false;
  // The key maintenance of the current index with its descent path.
  std::unique_ptr<TKeyMaintenance> KeyMaintenance;

  // The current index.
  std::string IndexName;
  std::uint8_t IndexNumber = kNoIndex;
  std::uint16_t KeySize = 0;
  std::uint8_t KeyFieldCount = 0;
  std::uint8_t KeyCompression = 0;
  bool KeyDescending = false;
  bool KeyUnique = false;
  bool KeyCaseInsensitive = false;
  // Copies of the key fields' descriptors, in key order.
  std::vector<TFieldDesc> KeyFields;
  std::array<bool, kMaxKeyFields> KeyFieldDescending{};
  bool KeyWithoutCounts = false;
  bool KeyTemporary = false;
  // How the keys of the current index compare, worked out by LoadIndexInfo
  // from the descriptors above so that a comparison reads no descriptor:
  // each key field's key bytes, whether it compares by the collation and
  // whether its result is reversed; and KeyBytewise, 1 (-1) when the whole
  // key compares as bytes (reversed), 0 when some part does not. They stand
  // for KeyPartsIndex under KeyPartsLanguage and KeyPartsSort only; another
  // index number, language or sort (set without LoadIndexInfo) compares the
  // slow way.
  struct TKeyPart {
    std::uint16_t Size = 0;
    bool Text = false;
    bool Reversed = false;
  };
  std::array<TKeyPart, kMaxKeyFields> KeyParts{};
  std::uint8_t KeyPartCount = 0;
  int KeyBytewise = 0;
  bool KeyPartsValid = false;
  std::uint8_t KeyPartsIndex = kNoIndex;
  std::uint16_t KeyPartsLanguage = 0;
  std::uint16_t KeyPartsSort = 0;
  // The collator of the text parts, looked up at their first comparison.
  mutable const UCollator* KeyCollator = nullptr;
  // Its ASCII tables (null when it has none), asked for once the cursor
  // has compared enough text keys for building them to pay.
  mutable const TAsciiOrder* KeyAscii = nullptr;
  mutable bool KeyAsciiAsked = false;
  mutable std::uint32_t KeyTextCompares = 0;
  // What LoadIndexInfo found for each slot, so that switching between
  // indexes (several times per record write) copies it instead of looking
  // every key field up again. An entry stands while the slot's descriptor
  // holds the same bytes and the data file's descriptors the same
  // generation (a restructure, an added or deleted index, a header read
  // that found a change all change one of the two) in the same mode.
  struct TIndexInfo {
    bool Valid = false;
    bool RestructureMode = false;
    std::uint64_t DescriptorGeneration = 0;
    TIndexDesc Desc;
    // Lent to KeyFields while the cursor's key members hold this slot
    // (Lent), and given back at the next switch.
    std::vector<TFieldDesc> Fields;
    bool Lent = false;
    std::array<TKeyPart, kMaxKeyFields> Parts{};
    std::uint8_t PartCount = 0;
    int Bytewise = 0;
  };
  std::array<TIndexInfo, kIndexSlotCount> IndexInfoCache;
  // The slot whose cached information the key members above hold as
  // LoadIndexInfo left them, kNoIndex when none (or when they may differ).
  std::uint8_t KeyInfoSlot = kNoIndex;

  bool Eof = false;
  bool Bof = false;
  // Sequence numbers of the first and last key inside the range; 0 when
  // the range is empty.
  std::int32_t RangeFirst = 0;
  std::int32_t RangeLast = 0;
  std::int32_t FilterRecordCount = 0;
  // kKeyBufferSize bytes each while open.
  std::vector<std::uint8_t> RangeStartKey;
  std::vector<std::uint8_t> RangeEndKey;
  bool RangeActive = false;
  std::unique_ptr<TExpressionParser> Parser;
  std::vector<std::unique_ptr<TFilter>> Filters;
  bool UseBitmap = false;
  // The visible records, the records in the range and the active records;
  // local cursors only.
  TRecordsBitmapPtr ViewBitmap;
  TRecordsBitmapPtr RangeBitmap;
  TRecordsBitmapPtr ActiveBitmap;
  // What the active-records and range bitmaps hold, when known: built at
  // the table's change generation Generation (0: not known) for Records
  // records of which ActiveRecords active, and the range bitmap for the
  // keys from StartKey to EndKey of index Index. Every change of a bitmap
  // other than its build clears Generation.
  struct TBitmapSource {
    std::uint64_t Generation = 0;
    std::int32_t Records = 0;
    std::int32_t ActiveRecords = 0;
    std::uint8_t Index = 0;
    std::vector<std::uint8_t> StartKey;
    std::vector<std::uint8_t> EndKey;
    // Whether the bitmap was built from the table as it is now.
    bool Stands(std::uint64_t generation, std::int32_t records, std::int32_t active) const {
      return Generation != 0 && Generation == generation && Records == records && ActiveRecords == active;
    }
  };
  TBitmapSource ActiveBitmapSource;
  TBitmapSource RangeBitmapSource;
  // After a bitmap's walk: notes in source what it was built from, unless
  // the table changed during the walk (another session's change, taken by
  // a restart), which leaves the source unknown.
  void KeepBitmapSource(TBitmapSource& source, std::uint64_t generation, std::int32_t records,
                        std::int32_t active);
  bool BitmapBusy = false;
  bool RangeBusy = false;
  std::vector<TOpenBlob> OpenBlobs;
  // The field view, field n at FieldDescs[n - 1].
  std::vector<TFieldDesc> FieldDescs;
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  TCharMap CharMap{};
  std::uint16_t FieldCount = 0;
  std::uint16_t RecordSize = 0;
  bool HasChecks = false;
  bool HasDefaults = false;
  bool HasComputedFields = false;
  bool HasAutoInc = false;
  bool EvaluatingField = false;
  // Remote cursors: the position and count as the server last reported.
  std::array<std::uint8_t, kKeyBufferSize> RemoteBookmark{};
  std::int32_t RemoteRecordCount = 0;
  // Remote cursors: a private copy of a server reply.
  std::vector<std::uint8_t> SavedReply;
  std::array<std::uint8_t, 10> SavedReplyHeader{};
  std::size_t SavedReplyPosition = 0;
  std::size_t SavedReplyLength = 0;
  // Stop words, space and include characters of the text index.
  TTextIndexParams TextParams;
  bool TextParamsChanged = false;
  bool TextParamsLoaded = false;
  std::int32_t BlockReadCount = 1;
  std::int32_t LockedRecord = 0;
  // BLOB block numbers kept sorted by verify and repair.
  std::vector<std::uint32_t> RepairBlockList;
  // Optimistic locking: a modify found the record changed by someone else.
  bool ChangeDetected = false;

  // --- Remote forms ---
  // A cursor of a remote session is a proxy of a cursor on the server:
  // each operation is a request carrying RemoteCursorId, and each
  // navigating request's reply ends with the cursor state, which the
  // cursor copies into SequenceNumber, CurrentRecordNumber,
  // RemoteRecordCount, the shared table's counters, RemoteBookmark, Bof
  // and Eof. Every reply value is checked against its destination (15002).
  //
  // The cursor state (the bookmark is GetBookmarkSize() bytes on the
  // server, at most kKeyBufferSize here):
  //
  // | value                 | size |
  // |-----------------------|------|
  // | SequenceNumber        | 4    |
  // | CurrentRecordNumber   | 4    |
  // | RemoteRecordCount     | 4    |
  // | the table's counters  | 4, 4, 8, 4 (TDataTable::LoadCountersRemote) |
  // | RemoteBookmark        | bookmark size |
  // | Bof, Eof              | 1, 1 |
  //
  // The cursor's link to the server (made on first use).
  std::unique_ptr<TRemoteCursorLink> RemoteLink;
  TRemoteConnection& RemoteConnection();
  // The steps of one cursor request: CheckConnected, code and values
  // (withId: RemoteCursorId first), then CompleteRemoteRequest: finish,
  // send and receive serving server callbacks (one reconnect), and the
  // reply's error status raised. The reply's values are then read with
  // RemoteReply().
  void BeginRemoteRequest(std::uint16_t code, bool withId = true);
  // state: RemoteBookmark (GetBookmarkSize bytes), Bof, Eof.
  void AddRemoteState();
  void CompleteRemoteRequest();
  TReplyValues& RemoteReply();
  // The values of a result cursor the server made (SQL statements).
  void ReadCursorInfo();
  // A 16-bit count (at most 1,024), then per field a 768-byte descriptor,
  // from 30800 a computed field's followed by its serialised expression;
  // installed with SetFieldDescriptors. The cursor owns the trees.
  void ReadFieldDescriptors();
  void ReadCursorState();
  // The same from any reply values.
  void ReadFieldDescriptors(TReplyValues& reply);
  void ReadCursorState(TReplyValues& reply);
  void ReadSavedCursorState();
  // A private copy of the session's last reply, read from after its
  // header.
  void SaveReply();
  std::uint16_t GetLastRequestCode() const;
  // The saved reply's next value into target (capacity bytes): its
  // length; past the end or longer than capacity raises 15002.
  std::uint32_t ReadSavedReplyParam(void* target, std::size_t capacity);
  std::uint32_t SkipSavedReplyParam();
  std::size_t SavedReplyRemaining() const;
  // Appends the text-index parameters to the request being built: the
  // word count (-1 for nil), each word, the two sets as texts.
  void SendTextIndexParams(const TLanguageStringList* stopWords, const TCharSet& spaceChars,
                           const TCharSet& includeChars);

 private:
  // A filter evaluates itself through the cursor's condition machinery.
  friend class TFilter;
  // Both counters and flags of a cursor as a user of its table: it counts
  // when QueryResult and QuerySource are both clear or both set.
  bool CountsAsTableUser() const { return QueryResult == QuerySource; }
  [[noreturn]] void RaiseTableError(std::uint16_t code, std::string_view field = {},
                                    std::string_view index = {}, std::string_view detail = {}) const;
  // The steps of Open after the table was had.
  void OpenLocal();
  // Gives back what a local open took (Close's step 3).
  void ReleaseLocalState();
  // The header of the closed table's data file, without a password check.
  void ReadClosedHeader(TDataHeader& header) const;
  // Step 6 of Open: waits for the session to hold the password.
  void RequirePassword(std::string_view password);
  // Computed fields: where their values go after the table's record.
  void PlaceComputedFields();
  void FillSourceNames(TFieldDesc& desc) const;
  // The value of computed field n into record.
  void StoreComputedValue(const TFieldDesc& field, const TExpToken& value, std::uint8_t* record) const;
  void ReadBlobColumn(const TFieldDesc& field, const std::uint8_t* record, TExpToken* node);
  TBlobBuffer* FindOpenBlob(std::int32_t handle) const;
  // The text-index parameters into the chain of "Sys Text" (Close).
  void WriteTextIndexParams();
  // After another session's change: the counters (and, with navigation,
  // the position).
  void Resynchronize();
  // Field access: a field that does not lie inside the record raises.
  void CheckFieldPlace(const TFieldDesc& field) const;

  // --- The field table and the range bounds on demand -------------------------
  // What a value read or write needs of a field, decoded once from its
  // 768-byte descriptor: FieldSlots[n - 1] for field n of the view,
  // rebuilt by BuildFieldSlots wherever FieldDescs or RecordSize change
  // (only the descriptor functions write FieldDescs). Fits is
  // CheckFieldPlace's test against FieldSlotsRecordSize. The slots serve
  // GetFieldValue and SetFieldValue outside RestructureMode while
  // FieldSlotsRecordSize is RecordSize; any other case, and a field that
  // does not fit, goes through the descriptor, which raises as before. A
  // slot takes 16 bytes, so that a field number finds it by a shift.
  struct alignas(16) TFieldSlot {
    std::uint16_t Offset = 0;
    std::uint8_t Size = 0;        // physical size
    std::uint8_t ValueBytes = 0;  // after the null byte: a BLOB's reference (4), else Size
    std::uint8_t Type = 0;
    std::uint8_t CharCase = 0;
    bool AutoInc = false;
    bool Calculated = false;
    bool Fits = false;
  };
  std::vector<TFieldSlot> FieldSlots;
  std::uint16_t FieldSlotsRecordSize = 0;
  TFieldSlot MakeFieldSlot(const TFieldDesc& field) const;
  void BuildFieldSlots();
  // The slot of view field n when the table serves it; nil otherwise.
  const TFieldSlot* ViewFieldSlot(std::uint16_t n) const;
  // The bodies of the value reads and writes, with the place checked.
  void ReadSlotValue(const TFieldSlot& slot, const std::uint8_t* record, void* value, bool& isNull) const;
  void WriteSlotValue(const TFieldSlot& slot, std::uint8_t* record, const void* value, bool emptyBlob);
  // RangeFirst and RangeLast of an active range cost two descents; they
  // are marked stale where the range or the index changes (SetRange, a
  // write, a resynchronisation) and computed by EnsureRangeBounds when a
  // count, a sequence number, a position or a bitmap reads them. Without a
  // range they are set at once (1 and the active-record count).
  // RangeBoundsIndex is the index they belong to: while another is
  // selected for a moment (maintenance) they are left as they are.
  // RangeHoldsKey: since they went stale the cursor took a position on a
  // key inside the range, so the range is not empty; the checks that only
  // ask whether the view is empty read that instead of the bounds.
  bool RangeBoundsStale = false;
  bool RangeHoldsKey = false;
  std::uint8_t RangeBoundsIndex = kNoIndex;
  void EnsureRangeBounds() const;
  // GetRecordCount() == 0, from RangeHoldsKey when it answers.
  bool ViewIsEmpty() const;
  // A locking step has been taken: refresh when the table reports a change;
  // on a failing refresh, release() gives the lock back first.
  template <typename Release>
  void RefreshAfterLock(bool changed, Release release);

  // Definition: 11014 unless the cursor is open.
  void RequireOpen() const;
  // The closed table's header, for the password and existence checks of
  // the table operations.
  void CheckClosedTable();
  // Frees the subtree of page n at level (depth first); seen guards
  // against a page met twice.
  void FreePageTree(std::uint32_t n, int level, std::vector<std::uint32_t>& seen);
  // The index file's change under the table's write lock: marked for the
  // close of an exclusive table, else flushed at once.
  void FinishIndexChange();
  // BLOB access: the BLOB field descriptor number refers to (physical or the
  // view's); code 10753 when it is not a BLOB.
  std::uint16_t BlobFieldDesc(std::uint16_t fieldNumber, bool physical, TFieldDesc& out) const;
  // The open buffer the field of record names, or nullptr (code 10030).
  TBlobBuffer* RecordBlob(const TFieldDesc& field, const std::uint8_t* record) const;
  std::int32_t NewBlobHandle();
  void RemoveOpenBlob(const TBlobBuffer* buffer);
  // The BLOB fields stored in a record (physical: the table's, else the
  // view's).
  std::vector<TFieldDesc> BlobFields(bool physical) const;
  // Index adds: the descriptor with its field count and key size filled in
  // from the table's fields (10026 for no key bytes in a secondary index or
  // too many), and the build of slot over the table's records.
  TIndexDesc IndexDefinitionWithKey(const TIndexDesc& descriptor, std::string_view indexName,
                                    bool secondary) const;
  void BuildIndex(std::uint8_t slot);
  // --- Navigation, keys and ranges -------------------------------------------
  // Runs attempt until it completes (true); a false asks for a fresh start
  // after another session's change, which resynchronises the cursor first.
  // 10249 after TKeyMaintenance::kMaxRestarts restarts. The attempt is
  // called through a plain reference, so a Find or a step allocates
  // nothing for it.
  template <typename Attempt>
  void RunRestarting(Attempt&& attempt) {
    using TAttempt = std::remove_reference_t<Attempt>;
    RunRestartingWith(const_cast<void*>(static_cast<const void*>(std::addressof(attempt))),
                      [](void* context) -> bool { return (*static_cast<TAttempt*>(context))(); });
  }
  void RunRestartingWith(void* context, bool (*attempt)(void* context));
  // Index order steps of the moves; false asks for a restart.
  bool TryGoToEnd(bool last);
  bool TryMove(std::int32_t n);
  bool TrySeekKey(const std::uint8_t* key, bool nearest, bool& found);
  bool TryMoveToPosition(std::int32_t n);
  bool TryRangeBounds();
  // What TakePosition copies of the leaf besides the entry.
  enum class TLeafCopy : std::uint8_t { Whole, IfOther, None };
  // Takes the leaf entry of walk as the current position.
  void TakePosition(const TIndexWalk& walk, TLeafCopy leafCopy = TLeafCopy::Whole);
  // Whether a key lies inside the range (always without one).
  bool KeyInRange(const std::uint8_t* key) const;
  bool RecordVisible(std::uint32_t recordNumber) const;
  // Switches to index n with its range cleared, then repositions.
  void SwitchIndex(std::uint8_t n, std::string_view name);
  // The compared length of a partial key over the first fieldCount fields
  // and partialLength characters of the next one.
  std::uint16_t PartialKeyLength(const std::uint8_t* key, std::int32_t fieldCount,
                                 std::uint8_t partialLength) const;
  // A range limit from a key or record (nil: open), filled after its
  // fieldCount leading fields.
  void MakeRangeLimit(bool keyGiven, const std::uint8_t* source, std::int32_t fieldCount, bool end,
                      std::uint8_t* key) const;
  // Sets the bits of the records whose keys lie from low to high.
  void CollectKeyRange(const std::uint8_t* low, const std::uint8_t* high, TRecordsBitmap& bitmap);
  void SizeBitmaps();
  bool FiltersUseBitmap() const;
  // Text indexes: the string and memo fields "Sys Text" lists, in its
  // order.
  std::vector<TFieldDesc> TextIndexedFields() const;
  // The text of a text-indexed field of record: a string's value, or the
  // value (or original copy) of the changed open buffer the record names.
  // False when the field gives no text.
  bool FieldText(const TFieldDesc& field, const std::uint8_t* record, bool original, std::string_view& text) const;
  // Walks the keys of index 32 from the first at or above lower while
  // inside(key) holds.
  template <typename Inside, typename Visit>
  void ScanWordKeys(const std::uint8_t* lower, Inside inside, Visit visit);

  // --- Filters and conditions ------------------------------------------------
  // One filter's bitmap from the range and active bitmaps (and the filters
  // before an afterOthers one), then its evaluation; false asks for a
  // restart.
  bool TryApplyFilter(TFilter& filter);
  // Runs step until it completes, starting again after another session's
  // change; BitmapBusy meanwhile.
  void RunFilterStep(const std::function<bool()>& step);
  // The filter bitmaps and the visible records, then back to the record.
  void RecomputeFilters(TFilter* only);
  // Leaves in bitmap the records that satisfy node (records outside the
  // candidates may stay set); parentOp is the operator above the node.
  bool ApplyCondition(TRecordsBitmap& bitmap, TExpToken* node, std::uint8_t parentOp);
  // Tests records one by one: under an AND only the set ones, otherwise
  // every active record.
  bool ScanRecords(TRecordsBitmap& bitmap, TExpToken* node, const TFilterCallback* callback,
                   std::uint8_t parentOp);
  bool TestRecord(const std::uint8_t* record, std::int32_t recordNumber, const TExpToken* node,
                  const TFilterCallback* callback);
  // Index serving of one node into bitmap; false when the node is not
  // served (the caller scans) and restart when a page changed.
  bool ServeCondition(TRecordsBitmap& bitmap, TExpToken* node, bool& restart);
  // The key count of the node's range in its index; -1 when not served.
  std::int32_t EstimateCondition(TExpToken* node);
  // TEXTSEARCH against True (= True, <> False) on a text-indexed field,
  // answered from the word index; false for any other node.
  bool ServeTextSearch(TRecordsBitmap& bitmap, const TExpToken* node);
  bool IsServedTextSearch(const TExpToken* node);
  // Makes current the first index (the table's own primary, then the
  // secondary ones) whose first key field is the field, ascending, folding
  // case as asked (any index with anyCase; non-string fields any).
  bool SelectIndexForField(std::uint16_t fieldNumber, bool caseInsensitive, bool anyCase);
  // Sets in bitmap (cleared first) the records of the current index's keys
  // from lower to upper, both included, and with keep only those whose key
  // it accepts. False: restart.
  bool ScanKeyRange(const std::uint8_t* lower, const std::uint8_t* upper, TRecordsBitmap& bitmap,
                    const std::function<bool(const std::uint8_t* key)>* keep = nullptr);
  // The same records from the keys outside the range: those below lower
  // and above upper are set, then the bitmap is inverted. Exact for every
  // record that has a key; the rest (deleted records) come out set.
  bool ComplementRange(const std::uint8_t* lower, const std::uint8_t* upper, TRecordsBitmap& bitmap);
  // The records of [lower, upper] into bitmap: by ComplementRange when
  // complements are allowed, the index counts its keys in byte order and
  // the range holds more than half of the active records.
  bool CollectComparisonRange(const std::uint8_t* lower, const std::uint8_t* upper, TRecordsBitmap& bitmap);
  // Whether the filter being evaluated allows the complement technique
  // (its CostBased flag).
  bool ComplementAllowed = false;
  // Keys from lower to upper by their sequence numbers. False: restart.
  bool CountKeyRange(const std::uint8_t* lower, const std::uint8_t* upper, std::int32_t& count);

  // What expressions ask of this cursor (TEXTSEARCH, TEXTOCCURS, record
  // counts), handed to the column values FetchColumnValue reads; made on
  // first use.
  std::unique_ptr<TExpressionCursor> expressionServices_;

  // --- Restructure and sort --------------------------------------------------
  enum class TRestructureWay : std::uint8_t { FullRebuild, IndexRebuild, UpdateOnly };
  // The cheapest way to the definition, on the open table.
  TRestructureWay DecideRestructure(const TRestructureDefinition& definition, const TTextIndexParams& textParams);
  // The definition's descriptor of slot (primary, secondary or "Sys Text").
  static const TIndexDesc& NewIndexDescriptor(const TRestructureDefinition& definition, std::uint8_t slot);
  bool TextIndexChanged(const TIndexDesc& oldText, const TRestructureDefinition& definition) const;
  // The index rebuild behind ".IBK"; false when the caller aborted (the
  // index file is then restored).
  bool RebuildTableIndexes(const TRestructureDefinition& definition, const TTextIndexParams& textParams);
  // Inserts every active record's keys into the marked slots; false when
  // the caller aborted. dropped gets the records dropped for key
  // violations.
  bool FillMarkedIndexes(const std::array<bool, kIndexSlotCount>& marked, const TRestructureDefinition& definition,
                         std::vector<std::vector<std::uint8_t>>& dropped);
  // After an aborted index rebuild: the keys of the dropped records go from
  // the restored index file.
  void ForgetDroppedRecords(const std::vector<std::vector<std::uint8_t>>& dropped);
  // Deletes a record whose key a unique rebuilt index refused, from the
  // slots that were not rebuilt.
  void DropRecordAfterKeyViolation(std::int32_t recordNumber, const std::array<bool, kIndexSlotCount>& marked,
                                   bool words);
  // Descriptors, index names and fields, and header properties.
  void UpdateTableDefinition(const TRestructureDefinition& definition, std::int32_t lastAutoIncValue);
  // The full rebuild through a new table in work's database, and the swap.
  void RebuildTableRecords(TRestructureDefinition& definition, const TTextIndexParams& textParams,
                           std::int32_t lastAutoIncValue, TDataCursor& work);
  // A BLOB value of the old record copied whole into its new field.
  void CopyBlobValue(const TFieldTransfer& transfer, std::uint8_t* oldRecord, std::uint8_t* newRecord,
                     TDataCursor& work, std::vector<std::uint8_t>& bytes);
  // The closed old table's files to their backups, work's table into their
  // place, then the backups deleted with deleteOld.
  void SwapTableFiles(TDataCursor& work, bool deleteOld);

  // The expression of every field of the view (nil for stored fields).
  std::vector<const TExpToken*> fieldExpressions_;
  // The generation of each handle slot, raised by each open in the slot.
  std::array<std::uint32_t, kMaxOpenBlobs> blobGenerations_{};

  // --- Remote forms ---
  void CreateRemote();
  void DestroyRemote() noexcept;
  void OpenRemote(bool alreadyOpenOnServer);
  // Close's remote step: REQUEST_CLOSECURSOR (failures ignored) and the
  // client-side state.
  void CloseRemote() noexcept;
  std::unique_ptr<TDataCursor> CloneRemote();
  // Whether an open reply carries the table state, by the server's version
  // and the table's counts.
  bool OpenReplyHasTableState() const;
  // kept: from the cursor's kept record-block reply.
  void ReadCursorStateFrom(TReplyValues& reply, bool kept = false);
  void LoadTextIndexParamsRemote();
  void ReadClosedHeaderRemote(TDataHeader& header);
  // The remote bodies of navigation, bookmarks, locks and flushes.
  void SetIndexNameRemote(std::string_view name);
  void PositionRemote(std::uint16_t code, std::int32_t n);
  bool FindRemote(const std::uint8_t* key, std::uint8_t* record, std::uint8_t partialLength, bool nearest,
                  std::int32_t fieldCount);
  void SetRangeRemote(const std::uint8_t* start, std::int32_t startFieldCount, const std::uint8_t* end,
                      std::int32_t endFieldCount);
  void ResetRangeRemote();
  bool SetToBookmarkRemote(const std::uint8_t* bookmark, bool nearest, bool insideSection);
  std::uint16_t SetToCursorRemote(const TDataCursor& other);
  void LockTableRemote();
  void UnlockTableRemote();
  void UnlockRecordRemote(std::int32_t n, bool bookkeepingOnly);
  void FlushBuffersRemote(bool force, bool trim, bool dataChanged, bool indexChanged, bool blobChanged);
  // The reply of the request just completed.
  std::unique_ptr<TReplyValues> remoteReply_;
  // The expression trees of computed fields read from a server.
  std::vector<TExpToken*> remoteExpressions_;
  void FreeRemoteExpressions() noexcept;
  // The remote bodies of the record operations. The forward and backward
  // reads take their records from the saved reply while it holds unread
  // entries and the cursor's last request was the same read; otherwise
  // they ask the server for BlockReadCount records at once.
  std::uint16_t GetCurrentRecordRemote(std::uint8_t* record, bool lock);
  std::uint16_t ReadAheadRemote(std::uint16_t code, std::uint8_t* record);
  std::uint16_t ReadRecordBlockRemote(std::int32_t& count, std::uint8_t* records);
  std::uint16_t CloneCurrentRecordRemote(std::uint8_t* record);
  void AppendRecordRemote(std::uint8_t* record, bool reposition);
  void ModifyRecordRemote(std::uint8_t* record, bool unlock, bool reposition);
  void CancelRecordRemote();
  void DeleteRecordRemote(const std::uint8_t* record, bool reposition);
  // After a write: the client's BLOB buffers go (servers from 31100 keep
  // theirs with the write; older ones are told to free theirs).
  void FreeBlobsAfterWriteRemote(bool all);
  // Servers from 31100: the changed BLOB buffers added to an append or
  // modify request: their count (4), then per buffer the server's handle
  // (4), the size (4) and, unless empty, the value.
  void SendChangedBlobsRemote();
  // Servers from 31100: after a cloned record, the value of each non-null
  // BLOB field, opened on record without a request.
  void ReceiveClonedBlobsRemote(std::uint8_t* record);
  bool HasRemoteBlobFields() const;
  // Servers from 31100: the client keeps the BLOB buffers itself.
  bool KeepsBlobBuffers() const;
  std::uint16_t OpenBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, std::uint8_t mode, bool physical,
                               bool internal, std::int32_t& size, bool noRequest);
  std::uint16_t FreeBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, bool physical, bool internal);
  // Servers before 31100: each access is a request.
  std::uint16_t GetBlobRemote(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t offset,
                              void* destination, std::int32_t count, std::int32_t& countRead, bool physical);
  std::uint16_t PutBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t offset,
                              const void* source, std::int32_t count, bool physical);
  std::uint16_t TruncateBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t size,
                                   bool physical);
  std::uint16_t GetBlobSizeRemote(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t& size,
                                  bool physical);
  // Sends REQUEST_FREEALLBLOBS as the server's version asks; whether the
  // client's buffers are to be freed too.
  bool FreeAllBlobsRemote(bool all, bool clientOnly);
  // The record to send with a write: the client's handles replaced by the
  // server's.
  std::vector<std::uint8_t> RecordForServer(const std::uint8_t* record) const;
  void AddRecordForServer(const std::uint8_t* record);
  // After a write the server holds the changed values.
  void MarkBlobsWrittenRemote();
  // The remote bodies of the table operations.
  void DeleteTableRemote();
  void RenameTableRemote(std::string_view newName);
  bool RepairTableRemote(bool verifyOnly, bool keepMismatchedBlobs, bool forceIndexRebuild, bool logCallbackSet,
                         bool progressCallbackSet);
  void OptimizeTableRemote(std::string_view indexName, bool withoutBackup, bool progressCallbackSet);
  void CopyTableRemote(std::string_view destinationDatabase, std::string_view destinationTable,
                       bool progressCallbackSet, bool copyIndexes);
  void EmptyTableRemote();
  // Filters: the add request (the filter keeps the server's handle and
  // optimisation level), and the drop, activate and deactivate requests
  // with a handle (0 for all).
  void AddFilterRemote(TFilter& filter);
  void FilterRequestRemote(std::uint16_t code, std::int32_t handle);
  // Table definitions: the values that creation and restructure share,
  // from the language ids to the text-index parameters (the text index
  // only for servers from 30400), then each request with its own values
  // before and after them.
  void AddTableDefinitionRemote(const TTableDefinition& definition);
  void CreateTableRemote(const TTableDefinition& definition);
  void RestructureTableRemote(const TRestructureDefinition& definition);
  // Index definition: the request with the caller's descriptor; after the
  // server's answer the proxy's index header takes the same change (the
  // add's definition with its key filled in, the delete's slot).
  void AddIndexRemote(std::uint16_t code, const TIndexDesc& descriptor, const TIndexDesc& definition,
                      bool wantProgress);
  void DeleteIndexRemote(std::uint8_t slot, std::string_view name, bool compact);
};

// Leaves the cursor's navigation read section when the scope ends, also
// when the operation inside fails.
class TNavigationSection {
 public:
  explicit TNavigationSection(TDataCursor& cursor) : cursor_(cursor) {}
  ~TNavigationSection();
  TNavigationSection(const TNavigationSection&) = delete;
  TNavigationSection& operator=(const TNavigationSection&) = delete;

 private:
  TDataCursor& cursor_;
};

}  // namespace molvex
