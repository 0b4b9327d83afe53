#pragma once
// The shared table as its three files (data, index and BLOB file) see it.
//
// TDataTable owns the files and implements this interface; the files ask it
// about the lock state, the session's settings and the cursor that drives
// the current operation, and tell it when they have written. Tests hand the
// files a fake.

#include <cstdint>
#include <string_view>

#include "engine/storage/session_settings.h"
#include "engine/support/field_desc.h"

namespace molvex {

class TDataCursor;

class TTableOwner {
 public:
  virtual ~TTableOwner() = default;

  // Names that engine errors about the table carry (ecTable, ecDatabase).
  virtual std::string_view OwnerTableName() const = 0;
  virtual std::string_view OwnerDatabaseName() const = 0;

  // The settings of the session the table was opened in.
  virtual const TSessionSettings& Settings() const = 0;

  // The session works through a server: the files keep only their headers
  // and descriptors, and build no caches.
  virtual bool IsRemote() const = 0;

  // This process has written one of the table's files since they were
  // opened. Set by every write (records, pages, blocks, headers).
  virtual bool HasWritten() const = 0;
  virtual void MarkWritten() = 0;

  // The data file's header lock is held (for a write or a whole
  // transaction): nobody else writes the table meanwhile, so full caches
  // grow instead of writing.
  virtual bool HeaderLocked() const = 0;

  // A record write is under way outside a transaction: its index keys
  // change before the record reaches the cache, so index pages that point
  // at it must not reach the file before it does. A full page cache grows
  // until the write's flush, which writes the record first.
  virtual bool RecordWriteUnderWay() const { return false; }

  // The table is open for this session alone.
  virtual bool IsExclusive() const = 0;

  // Before a record, page or block is read from the file (unless the
  // session uses strict change detection): the cursor looks for changes by
  // other sessions. True means it found one; the caches have been dropped
  // and the caller starts its operation again.
  virtual bool CursorChangedBeforeRead(TDataCursor* cursor) = 0;

  // How many records from recordNumber on (backward: down to it) a single
  // read may fetch, as the cursor's index page or filter knows them: at
  // least 1, at most limit, never before record 1.
  virtual std::int32_t CursorReadAheadCount(TDataCursor* cursor, std::int32_t recordNumber,
                                            std::int32_t limit, bool backward) = 0;

  // Whether the cursor is stepping through its order (next or prior
  // record): a read that misses the cache may then fetch the records
  // around the one asked for, which an order that comes back to the same
  // part of the file (an index over a column not in record order) finds
  // cached next time.
  virtual bool CursorStepping(TDataCursor*) const { return false; }

  // The index file's internal-primary flag: the table has no primary index
  // of its own, so deleted records are never reused.
  virtual bool InternalPrimaryIndex() const = 0;

  // The data file's descriptor of field number (1-based); false when the
  // table has no such field. The index file checks key fields with it.
  virtual bool TableFieldDesc(std::uint16_t number, TFieldDesc& out) const = 0;

  // A line for the cursor's verify and repair log.
  virtual void VerifyLog(TDataCursor* cursor, std::string_view message) = 0;
};

}  // namespace molvex
