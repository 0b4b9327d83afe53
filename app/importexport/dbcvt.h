#pragma once
// The shared types of the delimited-text transfer (TAscii2DB reads a
// delimited or fixed-width text file into a table, TDB2Ascii writes a
// dataset to a delimited file): the option enumerations in their
// declaration order, the event types, the column buffer TFieldStream, the
// one table of error codes and messages, and the progress observer that the
// Import/Export window draws.
//
// Progress of a run:
//   1. Show: once, before the first record, when ShowDlg is set; the cancel
//      button only when NotifyCount is above 0.
//   2. Draw(done, total): whenever the position has passed the next redraw
//      step (RedrawStep of the total), and a last time at a clean end.
//   3. ProcessMessages: at every NotifyCount-th record, the only point where
//      the window's cancel button can act; it calls the component's Cancel,
//      which sets code 14 and ends the run after the current record.
//   4. Hide: always, also after an error.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/data/stream.h"

namespace lumora {
class TField;
class TObject;
}  // namespace lumora
namespace molvex {
class TMolvexTable;
}

namespace lumora::importexport {

enum class TDBcvtEscape { esNL, esCR, esHT, esBslash, esSquote, esDquote, esQues, esNull };
using TDBcvtEscapes = std::set<TDBcvtEscape>;
enum class TDBcvtMode { mCopy, mAppend, mUpdate, mAppendUpdate };
enum class TDBcvtDelimitMode { dmNever, dmAsNeeded, dmNonNumbers, dmAlways };
enum class TDBcvtDateFormat { dfWindows, dfMDY, dfDMY, dfYMD, dfBCD };

// One column buffer: the column's width (fixed-width mode), the text parsed
// for the current record, and the field of the work table it goes to (none:
// the column is read and thrown away). For a memo target the stream's bytes
// hold the column text as well, and the memo is loaded from them.
class TFieldStream : public TMemoryStream {
 public:
  int Width = 0;
  std::string Text;
  TField* Target = nullptr;
  // Puts Text into the stream's bytes, from position 0.
  void LoadBytesFromText();
};

using TFieldStreams = std::vector<TFieldStream*>;

// (Sender, ParsedList, aRecord, NumberOfFields): the handler may change the
// column texts, set NumberOfFields to 0 (skip the record) or below 0 (abort
// the run).
using TParseEvent = std::function<void(TObject* Sender, TFieldStreams& ParsedList, const std::string& aRecord,
                                       int& NumberOfFields)>;
// (Sender, ATable, OkToPost): the handler may change the record before it
// is posted, or veto the post.
using TPrePostEvent = std::function<void(TObject* Sender, molvex::TMolvexTable*& ATable, bool& OkToPost)>;

// The error codes of both components.
namespace dbcvt {
inline constexpr int kNoError = 0;
inline constexpr int kNoExclusiveAccess = 1;
inline constexpr int kFileMissing = 2;
inline constexpr int kNoFields = 3;
inline constexpr int kTypeMismatch = 4;
inline constexpr int kFieldNotFound = 5;
inline constexpr int kFieldTooLong = 6;
inline constexpr int kCannotOpenFile = 7;
inline constexpr int kMoreFieldsThanTable = 8;
inline constexpr int kNotIndexed = 9;
inline constexpr int kIndexFieldNotListed = 10;
inline constexpr int kBadWidth = 11;
inline constexpr int kEditAppendFailed = 12;
inline constexpr int kPostFailed = 13;
inline constexpr int kAborted = 14;
inline constexpr int kNoTable = 15;
inline constexpr int kNoDatabase = 16;
inline constexpr int kNoFile = 17;
inline constexpr int kErrorFileOpen = 18;
inline constexpr int kErrorFileWrite = 19;
inline constexpr int kNoRecords = 20;
inline constexpr int kWrongFieldCount = 21;
inline constexpr int kConversion = 22;
inline constexpr int kKeyViolation = 23;
inline constexpr int kMemoTooLong = 24;
inline constexpr int kRecordErrors = 25;
inline constexpr int kOtherDatabaseError = 26;
inline constexpr int kCannotOpenTable = 27;
inline constexpr int kExportWrite = 28;

// The longest memo the import loads, in bytes.
inline constexpr std::size_t kMaxMemoBytes = 32758;
// The longest raw record the import keeps for OnParse and the error file,
// in bytes without its end-of-record character; a longer record counts as
// too long (code 6), so a file without record ends cannot take all memory.
inline constexpr std::size_t kMaxRecordRawBytes = std::size_t{1} << 20;
}  // namespace dbcvt

// The message of a code; "Unknown error." for a code outside the table.
std::string DBcvtErrorText(int code);

// The window of a transfer's progress. The components only call it; the
// Import/Export window draws it (200 pixels wide, the red bar, the
// percentage) and its cancel button calls the component's Cancel.
class TransferProgress {
 public:
  virtual ~TransferProgress();
  virtual void Show(const std::string& caption, const std::string& abortCaption, bool cancelButton) = 0;
  // done of total: the file position over the file size (import), the
  // records written over the record count (export).
  virtual void Draw(std::int64_t done, std::int64_t total) = 0;
  // Lets pending window messages run (the cancel button, repainting).
  virtual void ProcessMessages() {}
  virtual void Hide() = 0;
};

// The step between two redraws: a hundredth of the total; when that is 0 a
// tenth; when that is 0 too, 1.
std::int64_t RedrawStep(std::int64_t total);
// The whole percentage of done over total (0 for an empty total), at most 100.
int ProgressPercent(std::int64_t done, std::int64_t total);

}  // namespace lumora::importexport
