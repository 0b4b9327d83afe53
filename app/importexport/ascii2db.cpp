/*
 * Imports a delimited or fixed-width text file into a molvex table one record at a time, or only
 * parses the file when writing is off. Execute runs Prepare (checks, field list, work table) and
 * then ReadRecords, which passes each record to OnParse and StoreRecord. StoreRecord calls Assign
 * for each column and RecordError for bad ones. Finish always runs afterwards: it closes the
 * reader, the error file and the work table, and reopens the destination if it was open. Per-run
 * state lives in a Run, while the counters and errorCode_ are members reset at each start.
 */
#include "app/importexport/ascii2db.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "app/core/records/record_text.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_types.h"
#include "platform/data/format_settings.h"
#include "platform/data/utf8_text.h"
#include "platform/data/variant.h"
#include "platform/sys/clock.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

using core::TrimText;

// An engine error code on Post that StoreRecord counts as a key violation rather than a fatal post
// failure.
constexpr std::uint16_t kKeyViolation = 9729;

// Drops leading bytes up to and including space, so control characters go too. Bytes from 0x80 up
// are kept because of the unsigned cast.
std::string TrimLeft(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}

// Memo columns take the whole text as a blob in Assign, after a check against
// dbcvt::kMaxMemoBytes.
bool IsMemoType(TFieldType t) { return t == TFieldType::ftMemo || t == TFieldType::ftFmtMemo; }

// An integer column: "$", "-", digits and hex letters are kept; "(" makes
// the value negative. "$" reads the digits after it as hexadecimal.
bool ReadInteger(const std::string& text, Variant& out) {
  // Every other character is dropped, so "1,234" reads as 1234 and "(42)" as -42. A text with no
  // kept character gives a null value, which Assign stores as a cleared field.
  std::string kept;
  for (char c : text)
    if (c == '$' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
      kept.push_back(c);
  // A "(" anywhere adds a leading minus unless one is there already. With nothing else kept, the
  // lone "-" makes the read fail, so "()" is a conversion error, not null.
  if (text.find('(') != std::string::npos && (kept.empty() || kept[0] != '-')) kept.insert(kept.begin(), '-');
  if (kept.empty()) {
    out = Variant();
    return true;
  }
  // Only a leading "-" and then a leading "$" are understood; a "-" or "$" further on fails the
  // digit check. Example: "-$1F" gives base 16, value 31, result -31.
  bool negative = false;
  std::size_t i = 0;
  if (kept[i] == '-') negative = true, ++i;
  int base = 10;
  if (i < kept.size() && kept[i] == '$') base = 16, ++i;
  // A sign or "$" with no digits after it is a failure.
  if (i == kept.size()) return false;
  std::int64_t value = 0;
  for (; i < kept.size(); ++i) {
    const char c = kept[i];
    int digit;
    // Hex letters that were kept fail in base 10, so "12AB" without "$" is a conversion error.
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    // Each step is checked against 2^40, so the 64-bit value cannot overflow. Anything above
    // 1,099,511,627,776 fails.
    if (value > (std::int64_t{1} << 40)) return false;
  }
  out = Variant(negative ? -value : value);
  return true;
}

// A float, currency or BCD column: "-", digits, "E", "e" and the run's
// decimal separator are kept; "(" makes the value negative.
bool ReadFloat(const std::string& text, char decimal, Variant& out) {
  // The run's decimal separator becomes "." before TryStrToFloat, and other separators are
  // dropped. Example with decimal ',': "1.234,50" keeps "1234.50" and reads 1234.5.
  std::string kept;
  for (char c : text)
    if (c == '-' || (c >= '0' && c <= '9') || c == 'E' || c == 'e' || c == decimal) kept.push_back(c == decimal ? '.' : c);
  if (text.find('(') != std::string::npos && (kept.empty() || kept[0] != '-')) kept.insert(kept.begin(), '-');
  if (kept.empty()) {
    out = Variant();
    return true;
  }
  double value = 0;
  // Whatever TryStrToFloat rejects makes the column a conversion failure.
  if (!TryStrToFloat(kept, value)) return false;
  out = Variant(value);
  return true;
}

// Four digits of year, two of month, two of day.
bool ReadBcdDate(const std::string& text, Variant& out) {
  // part reads n digits starting at from. A non-digit, or text too short, gives 0, and because 0
  // is no valid year, month or day, it marks the date invalid. Six digits leave the day at 0 and
  // fail; characters after the eighth are ignored.
  auto part = [&](std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n && i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return 0;
      v = v * 10 + (text[i] - '0');
    }
    return text.size() < from + n ? 0 : v;
  };
  const int y = part(0, 4), m = part(4, 2), d = part(6, 2);
  if (y == 0 || m == 0 || d == 0) return false;  // "Invalid BCDdate format."
  std::int32_t day = 0;
  // Any range check beyond non-zero parts is left to TryEncodeDayNumber. The time part is 0.
  if (!TryEncodeDayNumber(y, m, d, day)) return false;
  out = Variant::FromDateTime(DateTimeFromParts(day, 0));
  return true;
}

}  // namespace

// --- One run ---------------------------------------------------------------------

struct TAscii2DB::Run {
  // Copied from the component's properties in Prepare and passed to every ReadDelimited or
  // ReadFixed call.
  AsciiReadOptions options;
  AsciiRecordReader reader;
  // Opened "wb" in Prepare only when ErrorFile is set. RecordError appends rejected records to it
  // and Finish closes it.
  std::FILE* errorFile = nullptr;
  // The run's copy of the format settings, with the chosen short date form and date separator.
  // Assign and the update key parse dates through it.
  sys::FormatSettings format;
  // owned holds the column buffers, and buffers points into them in FieldList order. Finish clears
  // both before the work table closes.
  std::vector<std::unique_ptr<TFieldStream>> owned;
  TFieldStreams buffers;
  // A second table opened on the destination's table for the run, while the destination itself
  // stays closed.
  std::unique_ptr<molvex::TMolvexTable> work;
  // Set once Prepare has closed the destination. Together with destinationWasOpen it tells Finish
  // to reopen it.
  bool destinationClosed = false;
  bool destinationWasOpen = false;
  bool progressShown = false;
  // The progress redraw interval in reader positions, and the position of the next redraw.
  std::int64_t step = 1, nextStep = 1;
  // The last record's raw text, written to the error file when the record is rejected.
  std::string raw;
  // Limits a record to one error-file entry and one counter increment, however many columns fail.
  bool recordHasError = false;
  // Set once RecordLimit records have been parsed; it ends the loop without an error.
  bool stop = false;
  // The first exception of the run, rethrown by Execute after Finish has cleaned up.
  std::exception_ptr pending;
};

TAscii2DB::TAscii2DB(TComponent* AOwner) : TComponent(AOwner) {}

// Clearing the destination removes the free notification registered on it.
TAscii2DB::~TAscii2DB() { SetDestination(nullptr); }

// Names are trimmed when set, so a name of only blanks counts as empty in Prepare.
void TAscii2DB::SetAsciiFile(const std::string& v) { asciiFile_ = TrimText(v); }
void TAscii2DB::SetErrorFile(const std::string& v) { errorFile_ = TrimText(v); }

// Moving the free notification from the old table to the new one lets Notification null
// destination_ when that table is destroyed.
void TAscii2DB::SetDestination(molvex::TMolvexTable* table) {
  if (destination_ == table) return;
  if (destination_) RemoveFreeNotification(destination_);
  destination_ = table;
  if (destination_) FreeNotification(destination_);
}

void TAscii2DB::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == destination_) destination_ = nullptr;
}

// Only marks the code while a run is active. The record loop tests errorCode_ before each record,
// so the run stops at the next one.
void TAscii2DB::Cancel() {
  if (busy_) errorCode_ = dbcvt::kAborted;
}

// Every counter and error field goes to 0 at the start of Execute. Afterwards they stay set for
// the caller to read.
void TAscii2DB::ResetRunState() {
  errorCode_ = errorLine_ = errorField_ = recordErrors_ = linesRead_ = blankRecords_ = ignoredRecords_ =
      parsedRecords_ = appendedRecords_ = updatedRecords_ = fieldCountErrors_ = conversionErrors_ = keyViolations_ =
          memoTooLongErrors_ = 0;
}

void TAscii2DB::Execute() {
  // A call made while a run is active, for example from a callback, returns at once.
  if (busy_) return;
  busy_ = true;
  ResetRunState();
  Run run;
  // An exception from Prepare or ReadRecords is caught so that Finish still closes files and
  // tables before it is rethrown.
  try {
    Prepare(run);
    if (errorCode_ == 0) ReadRecords(run);
  } catch (...) {
    run.pending = std::current_exception();
  }
  Finish(run);
  // Counted record errors override any other code, including a fatal one. Otherwise, a clean run
  // that parsed nothing (all records blank or ignored) reports kNoRecords, unless an exception is
  // pending.
  if (fieldCountErrors_ > 0 || conversionErrors_ > 0 || keyViolations_ > 0 || memoTooLongErrors_ > 0)
    errorCode_ = dbcvt::kRecordErrors;
  else if (errorCode_ == 0 && parsedRecords_ == 0 && !run.pending)
    errorCode_ = dbcvt::kNoRecords;
  // For fatal codes the error line is the last record read and no field is named. kRecordErrors
  // keeps what RecordError set for the last rejected record.
  if (errorCode_ != 0 && errorCode_ != dbcvt::kRecordErrors) {
    errorLine_ = linesRead_;
    errorField_ = 0;
  }
  busy_ = false;
  // busy_ is cleared first, so a handler of the exception can start another run.
  if (run.pending) std::rethrow_exception(run.pending);
}

void TAscii2DB::Prepare(Run& run) {
  // The run's date forms: a local copy, the separators of the run.
  switch (dateFormat_) {
    case TDBcvtDateFormat::dfMDY: run.format = format_.withShortDate("mm/dd/yyyy", dateSeparat_); break;
    case TDBcvtDateFormat::dfDMY: run.format = format_.withShortDate("dd/mm/yyyy", dateSeparat_); break;
    case TDBcvtDateFormat::dfYMD: run.format = format_.withShortDate("yyyy/mm/dd", dateSeparat_); break;
    // Every form uses the run's date separator. The default case keeps format_'s own short date
    // pattern.
    default: run.format = format_.withShortDate(format_.ShortDateFormat(), dateSeparat_); break;
  }
  // Without writing, the destination is never looked at, so a file can be parsed on its own.
  if (writeEnable_) {
    if (!destination_ || destination_->TableName().empty()) {
      errorCode_ = dbcvt::kNoTable;
      return;
    }
    if (destination_->DatabaseName().empty()) {
      errorCode_ = dbcvt::kNoDatabase;
      return;
    }
  }
  if (asciiFile_.empty()) {
    errorCode_ = dbcvt::kNoFile;
    return;
  }
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable path counts as missing.
  if (!std::filesystem::exists(asciiFile_, ec)) {
    errorCode_ = dbcvt::kFileMissing;
    return;
  }
  if (!run.reader.Open(asciiFile_)) {
    errorCode_ = dbcvt::kCannotOpenFile;
    return;
  }
  if (!errorFile_.empty()) {
    // The error file is created or truncated before any record is read, even if no record fails
    // later.
    run.errorFile = std::fopen(errorFile_.c_str(), "wb");
    if (!run.errorFile) {
      errorCode_ = dbcvt::kErrorFileOpen;
      return;
    }
  }
  // Blank entries are removed from the end backwards, so a deletion does not shift entries still
  // to be visited. This edits fieldList_ itself.
  for (int i = fieldList_.Count() - 1; i >= 0; --i)
    if (TrimText(fieldList_[i]).empty()) fieldList_.Delete(i);

  AsciiReadOptions& o = run.options;
  o.Separator = separator_;
  o.Delimiter = delimiter_;
  o.EndOfRecord = endOfRecord_;
  o.AllowComments = allowComments_;
  o.Escapes = escapes_;
  o.MaxFieldSize = maxFieldSize_;

  // Skipped records are passed by the end-of-record mark before the names are read.
  for (int i = 0; i < skipLines_ && !run.reader.AtEnd(); ++i) run.reader.SkipRecord(endOfRecord_);

  // Fixed-width files take their names only from FieldList, which also carries the widths.
  if (namesFirst_ && !fixedWidth_) {
    TFieldStreams none;
    int count = 0;
    // First pass, with no buffers: records are read until one has columns, which gives the number
    // of names. Blank records are passed over, and reaching the end first gives kNoRecords.
    while (count == 0) {
      if (run.reader.AtEnd()) {
        errorCode_ = dbcvt::kNoRecords;
        return;
      }
      count = run.reader.ReadDelimited(o, none, run.raw);
      if (count < 0) {
        errorCode_ = dbcvt::kFieldTooLong;
        return;
      }
    }
    std::vector<TFieldStream> names(static_cast<std::size_t>(count));
    TFieldStreams list;
    for (TFieldStream& n : names) list.push_back(&n);
    run.reader.Rewind();
    // Second pass, now with count buffers: the first record with columns fills the names. If the
    // loop reaches the end, again stays 0, no names are taken, FieldList ends up empty and the run
    // stops with kNoFields.
    int again = 0;
    while (again == 0 && !run.reader.AtEnd()) {
      again = run.reader.ReadDelimited(o, list, run.raw);
      if (again < 0) {
        errorCode_ = dbcvt::kFieldTooLong;
        return;
      }
    }
    // The names are the columns of that record (it may have fewer than the
    // record the count came from when SkipLines is set).
    const bool legacy = !sys::IsWellFormedUtf8(run.raw);
    std::vector<std::string> texts;
    // Only the buffers that were filled become names, never more than the count from the first
    // pass.
    for (int i = 0; i < again && i < count; ++i) {
      const std::string& text = names[static_cast<std::size_t>(i)].Text;
      texts.push_back(TrimText(legacy ? sys::DecodeTextBytes(text) : text));
    }
    // The handler sees the names before they replace FieldList.
    if (OnNamesRead) OnNamesRead(texts);
    fieldList_.Clear();
    for (const std::string& t : texts) fieldList_.Add(TrimText(t));
  }

  if (fieldList_.Count() == 0) {
    errorCode_ = dbcvt::kNoFields;
    return;
  }

  // The destination is closed for the run and its open state is remembered. The work table opens
  // the same table with the same index, exclusively only in copy mode, the mode that empties it.
  if (writeEnable_) {
    run.destinationWasOpen = destination_->Active();
    destination_->Close();
    run.destinationClosed = true;
    run.work = std::make_unique<molvex::TMolvexTable>();
    molvex::TMolvexTable& w = *run.work;
    w.SetSessionName(destination_->SessionName());
    w.SetDatabaseName(destination_->DatabaseName());
    w.SetTableName(destination_->TableName());
    // IndexFieldNames takes precedence over IndexName. The index chosen here is the one FindKey
    // searches in the update modes.
    if (!destination_->IndexFieldNames().empty()) w.SetIndexFieldNames(destination_->IndexFieldNames());
    else w.SetIndexName(destination_->IndexName());
    w.SetExclusive(mode_ == TDBcvtMode::mCopy);
    // Any std::exception from Open is reported as kNoExclusiveAccess.
    try {
      w.Open();
    } catch (const std::exception&) {
      errorCode_ = dbcvt::kNoExclusiveAccess;
      return;
    }
    // Entries named SKIP, in any case, need no field; the table must have at least as many fields
    // as the other entries. Example: "Name", "skip", "City" needs two fields.
    int named = 0;
    for (int i = 0; i < fieldList_.Count(); ++i)
      if (Utf8UpperCase(TrimText(fieldList_[i])) != "SKIP") ++named;
    if (w.FieldCount() < named) {
      errorCode_ = dbcvt::kMoreFieldsThanTable;
      return;
    }
  }

  // One buffer per entry, in FieldList order, which is the order in which columns are read. An
  // entry is upper-cased and split at its first comma: the field name before it, the width after
  // it.
  for (int i = 0; i < fieldList_.Count(); ++i) {
    const std::string entry = Utf8UpperCase(TrimText(fieldList_[i]));
    const std::size_t comma = entry.find(',');
    auto buffer = std::make_unique<TFieldStream>();
    if (fixedWidth_) {
      if (comma == std::string::npos) {
        errorCode_ = dbcvt::kBadWidth;
        return;
      }
      std::int32_t width = 0;
      // "city, 20" gives name CITY and width 20. A width that is not an integer, as in "city,x",
      // is stored as 0.
      if (!TryStrToInt(TrimText(entry.substr(comma + 1)), width)) width = 0;
      buffer->Width = width;
    }
    // Without a comma, substr(0, npos) takes the whole entry.
    const std::string name = TrimText(entry.substr(0, comma));
    // A SKIP column is still read but has no Target, so StoreRecord passes over it. When writing
    // is off, no field is looked up at all.
    if (name != "SKIP" && writeEnable_) {
      buffer->Target = run.work->FindField(name);
      if (!buffer->Target) {
        errorCode_ = dbcvt::kFieldNotFound;
        return;
      }
    }
    // buffers takes the raw pointer before ownership moves into owned. The object itself does not
    // move, so the pointer stays valid.
    run.buffers.push_back(buffer.get());
    run.owned.push_back(std::move(buffer));
  }

  // The update modes find rows by the work table's active index, so a table opened without one is
  // refused.
  if (writeEnable_ && (mode_ == TDBcvtMode::mUpdate || mode_ == TDBcvtMode::mAppendUpdate) &&
      run.work->GetIndexFieldCount() == 0) {
    errorCode_ = dbcvt::kNotIndexed;
    return;
  }
  // The dialog appears only when ShowDlg is set and a progress sink is attached.
  if (showDlg_ && progress_) {
    progress_->Show(showCaption_, abortCaption_, notifyCount_ > 0);
    run.progressShown = true;
  }
  // Copy mode empties the table last, after every check has passed, so a failed Prepare leaves the
  // data in place.
  if (writeEnable_ && mode_ == TDBcvtMode::mCopy) run.work->EmptyTable();
}

void TAscii2DB::ReadRecords(Run& run) {
  // The first redraw comes one step into the file.
  run.step = RedrawStep(run.reader.Size());
  run.nextStep = run.step;
  const auto bufferCount = static_cast<int>(run.buffers.size());
  // The loop ends on a fatal code, on RecordLimit or at end of file. A counted record error does
  // not end it, because RecordError resets errorCode_ to 0.
  while (errorCode_ == 0 && !run.stop && !run.reader.AtEnd()) {
    const int count = fixedWidth_ ? run.reader.ReadFixed(run.options, run.buffers, run.raw)
                                  : run.reader.ReadDelimited(run.options, run.buffers, run.raw);
    // Every read is counted, blank ones too, so errorLine_ is a record number that counts blanks
    // but not skipped lines or the names record.
    ++linesRead_;
    run.recordHasError = false;
    // A negative count is treated as a too-long field and ends the run.
    if (count < 0) {
      errorCode_ = dbcvt::kFieldTooLong;
      break;
    }
    if (count == 0) {
      ++blankRecords_;
      continue;
    }
    // A record that is not UTF-8 is read as Windows-1252.
    if (!sys::IsWellFormedUtf8(run.raw)) {
      // Both the raw text, which goes to the error file, and every buffer are decoded, so OnParse
      // and the fields see the same text.
      run.raw = sys::DecodeTextBytes(run.raw);
      for (TFieldStream* b : run.buffers) b->Text = sys::DecodeTextBytes(b->Text);
    }
    // OnParse may change the buffers and sets number: below 0 aborts, 0 ignores the record, and
    // any other value is the column count checked below.
    int number = count;
    if (OnParse) OnParse(this, run.buffers, run.raw, number);
    if (number < 0) {
      errorCode_ = dbcvt::kAborted;
      break;
    }
    if (number == 0) {
      ++ignoredRecords_;
      continue;
    }
    ++parsedRecords_;
    // Example: with 5 FieldList entries, a record of 3 columns is reported at field 4, and a
    // record of 7 at field 6.
    if (number != bufferCount) {
      // The position of the first missing or extra column.
      RecordError(run, dbcvt::kWrongFieldCount, std::min(number, bufferCount));
      continue;
    }
    if (writeEnable_) StoreRecord(run, number);
    // StoreRecord leaves errorCode_ non-zero only for a fatal failure or once MaxRecordErrors is
    // reached.
    if (errorCode_ != 0) break;
    if (notifyCount_ > 0 && parsedRecords_ % notifyCount_ == 0) {
      if (progress_) progress_->ProcessMessages();
      if (OnNotifyCount) OnNotifyCount(this);
    }
    const std::int64_t position = run.reader.Position();
    // nextStep jumps past position by whole steps, so a record that crosses several steps causes
    // one redraw. Example: with step 100, position 350 draws once and sets nextStep to 400.
    if (run.progressShown && position >= run.nextStep) {
      progress_->Draw(position, run.reader.Size());
      while (run.nextStep <= position) run.nextStep += run.step;
    }
    // RecordLimit counts parsed records only, not blank or ignored ones.
    if (recordLimit_ > 0 && parsedRecords_ >= recordLimit_) run.stop = true;
  }
}

// Returns true when the run may go on. The first error in a record sets the line, the 1-based
// field and one counter, and writes the record out. Every call, including later errors in the same
// record, counts towards MaxRecordErrors.
bool TAscii2DB::RecordError(Run& run, int code, int fieldPosition) {
  if (!run.recordHasError) {
    run.recordHasError = true;
    errorLine_ = linesRead_;
    errorField_ = fieldPosition + 1;
    switch (code) {
      case dbcvt::kWrongFieldCount: ++fieldCountErrors_; break;
      case dbcvt::kConversion: ++conversionErrors_; break;
      case dbcvt::kKeyViolation: ++keyViolations_; break;
      // Any code other than the three above counts as a memo that is too long.
      default: ++memoTooLongErrors_; break;
    }
    if (run.errorFile) {
      std::string text;
      // With AnnotateErrorFile, a ";line: field: message:" line precedes the record. The record is
      // written as raw text, after any legacy decoding, with CRLF endings.
      if (annotateErrorFile_)
        text = ";line:" + std::to_string(errorLine_) + " field:" + std::to_string(errorField_) +
               " message: " + DBcvtErrorText(code) + "\r\n";
      text += run.raw + "\r\n";
      // A short write is fatal and bypasses the MaxRecordErrors count.
      if (std::fwrite(text.data(), 1, text.size(), run.errorFile) != text.size()) {
        errorCode_ = dbcvt::kErrorFileWrite;
        return false;
      }
    }
  }
  // A MaxRecordErrors of 0 means no limit. Example: with a limit of 3, three errors pass and clear
  // errorCode_, and the fourth leaves its code set, which ends the run.
  if (maxRecordErrors_ == 0 || maxRecordErrors_ > recordErrors_) {
    ++recordErrors_;
    errorCode_ = 0;
    return true;
  }
  errorCode_ = code;
  return false;
}

// kind starts as a conversion error and becomes kMemoTooLong only for an oversized memo. false
// means the field did not take the value, and any std::exception from a setter also becomes false.
bool TAscii2DB::Assign(Run& run, TFieldStream& buffer, int& kind) {
  TField* field = buffer.Target;
  kind = dbcvt::kConversion;
  const TFieldType type = field->DataType();
  try {
    if (IsStringType(type)) {
      // String fields take the text untrimmed.
      field->SetAsString(buffer.Text);
      return true;
    }
    if (IsMemoType(type)) {
      // The limit is checked against the text's byte size before anything is copied into the blob.
      if (buffer.Text.size() > dbcvt::kMaxMemoBytes) {
        kind = dbcvt::kMemoTooLong;
        return false;
      }
      buffer.LoadBytesFromText();
      static_cast<TBlobField*>(field)->LoadFromStream(buffer);
      return true;
    }
    Variant value;
    switch (type) {
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftWord:
        if (!ReadInteger(buffer.Text, value)) return false;
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
      case TFieldType::ftBCD:
        if (!ReadFloat(buffer.Text, decimalSeparat_, value)) return false;
        break;
      case TFieldType::ftBoolean: {
        // Only the first non-blank character counts: 1, T, U or Y in any case means true, and
        // everything else, empty included, means false. A boolean column never fails.
        const std::string t = TrimLeft(buffer.Text);
        const char c = t.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        field->SetAsBoolean(c == '1' || c == 'T' || c == 'U' || c == 'Y');
        return true;
      }
      case TFieldType::ftDate: {
        const std::string t = TrimText(buffer.Text);
        // A BCD date fails even when empty, while the other date formats leave an empty date null.
        if (dateFormat_ == TDBcvtDateFormat::dfBCD) {
          if (!ReadBcdDate(t, value)) return false;
        } else if (!t.empty()) {
          TDateTime date;
          if (!run.format.TryStrToDate(t, date, sys::DefaultClock())) return false;
          value = Variant::FromDateTime(date);
        }
        break;
      }
      case TFieldType::ftTime:
      case TFieldType::ftDateTime: {
        // Time and date-time columns follow the same rule: empty text leaves the value null.
        const std::string t = TrimText(buffer.Text);
        if (!t.empty()) {
          TDateTime moment;
          const bool ok = type == TFieldType::ftTime ? run.format.TryStrToTime(t, moment)
                                                     : run.format.TryStrToDateTime(t, moment, sys::DefaultClock());
          if (!ok) return false;
          value = Variant::FromDateTime(moment);
        }
        break;
      }
      default:
        // Any other field type takes the trimmed text as a string, with no check here.
        field->SetAsString(TrimText(buffer.Text));
        return true;
    }
    // A null value, from an empty number or date column, clears the field rather than storing
    // zero.
    if (value.IsNull()) field->Clear();
    else field->SetAsVariant(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Positions the work table on a row by editing or appending, assigns every targeted column, lets
// OnPrePost veto and then posts. A failure to start the row, or a post failure other than a key
// violation, is fatal; column errors go through RecordError and cancel the row.
void TAscii2DB::StoreRecord(Run& run, int /*count*/) {
  molvex::TMolvexTable& w = *run.work;
  try {
    if (mode_ == TDBcvtMode::mUpdate || mode_ == TDBcvtMode::mAppendUpdate) {
      // The key from the columns whose fields are the active index's.
      std::vector<Variant> key;
      // Each index field is matched with the last buffer that targets it. The key stops at the
      // first index field with no column, so FindKey searches with the leading fields only.
      const int keyFields = w.GetIndexFieldCount();
      for (int k = 0; k < keyFields; ++k) {
        TField* indexField = w.GetIndexField(k);
        TFieldStream* source = nullptr;
        int position = 0;
        for (std::size_t i = 0; i < run.buffers.size(); ++i)
          if (run.buffers[i]->Target == indexField) source = run.buffers[i], position = static_cast<int>(i);
        if (!source) break;
        Variant value;
        bool ok = true;
        const TFieldType type = indexField->DataType();
        // Key values are converted as Assign converts these types. Other types become trimmed
        // text, and string fields untrimmed text.
        if (type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord) {
          ok = ReadInteger(source->Text, value);
        } else if (type == TFieldType::ftFloat || type == TFieldType::ftCurrency || type == TFieldType::ftBCD) {
          ok = ReadFloat(source->Text, decimalSeparat_, value);
        } else if (type == TFieldType::ftDate) {
          const std::string t = TrimText(source->Text);
          TDateTime date;
          if (dateFormat_ == TDBcvtDateFormat::dfBCD) ok = ReadBcdDate(t, value);
          else if ((ok = run.format.TryStrToDate(t, date, sys::DefaultClock()))) value = Variant::FromDateTime(date);
        } else if (IsStringType(type)) {
          value = Variant(source->Text);
        } else {
          value = Variant(TrimText(source->Text));
        }
        // A key that cannot be converted rejects the record before the table is touched.
        if (!ok) {
          RecordError(run, dbcvt::kConversion, position);
          return;
        }
        key.push_back(value);
      }
      // An empty key, when no index field has a column, is never searched: mUpdate skips the
      // record and mAppendUpdate appends it.
      if (!key.empty() && w.FindKey(key)) {
        w.Edit();
      } else if (mode_ == TDBcvtMode::mAppendUpdate) {
        w.Append();
      } else {
        return;  // not found: mUpdate leaves the record out
      }
    } else {
      w.Append();
    }
  } catch (const std::exception&) {
    // A failure to edit or append cancels any half-open state and is fatal.
    if (w.State() == TDataSetState::dsEdit || w.State() == TDataSetState::dsInsert) w.Cancel();
    errorCode_ = dbcvt::kEditAppendFailed;
    return;
  }
  // Read before posting because it selects which counter the post increments.
  const bool inserting = w.State() == TDataSetState::dsInsert;
  bool post = true;
  try {
    for (std::size_t i = 0; i < run.buffers.size(); ++i) {
      TFieldStream& b = *run.buffers[i];
      // SKIP columns have no target and are passed over.
      if (!b.Target) continue;
      int kind = 0;
      if (Assign(run, b, kind)) continue;
      // A failed column blocks the post, but while RecordError allows, the remaining columns are
      // still assigned.
      post = false;
      // Once RecordError refuses, the row is cancelled at once and errorCode_ stays set, which
      // ends the run.
      if (!RecordError(run, kind, static_cast<int>(i))) {
        w.Cancel();
        return;
      }
    }
    // OnPrePost runs only for a row with no failed column. Clearing ok drops the row without
    // counting an error.
    if (post && OnPrePost) {
      molvex::TMolvexTable* table = &w;
      bool ok = true;
      OnPrePost(this, table, ok);
      post = ok;
    }
  } catch (...) {
    // Any other exception, from a handler or a setter, cancels the row and propagates to Execute.
    w.Cancel();
    throw;
  }
  if (!post) {
    w.Cancel();
    return;
  }
  try {
    w.Post();
    ++(inserting ? appendedRecords_ : updatedRecords_);
  } catch (const molvex::EMolvexEngineError& e) {
    w.Cancel();
    // A key violation counts as a record error at field 1 and the run can go on; any other engine
    // error is fatal.
    if (e.ErrorCode() == kKeyViolation) RecordError(run, dbcvt::kKeyViolation, 0);
    else errorCode_ = dbcvt::kPostFailed;
  } catch (...) {
    w.Cancel();
    throw;
  }
}

// Cleans up in a fixed order after whatever Prepare reached: final progress draw, reader, error
// file, buffers, work table, dialog, then the destination. An exception from closing or reopening
// is kept only if none is pending, so Execute rethrows the first one.
void TAscii2DB::Finish(Run& run) {
  auto keep = [&](std::exception_ptr e) {
    if (!run.pending) run.pending = e;
  };
  // The final draw happens only when no fatal code is set.
  if (errorCode_ == 0 && run.progressShown) progress_->Draw(run.reader.Position(), run.reader.Size());
  run.reader.Close();
  if (run.errorFile) {
    // A failed close of the error file is reported as a write error unless another code is already
    // set.
    if (std::fclose(run.errorFile) != 0 && errorCode_ == 0) errorCode_ = dbcvt::kErrorFileWrite;
    run.errorFile = nullptr;
  }
  // The buffers' Target pointers into the table's fields are dropped before the table is closed
  // and freed.
  run.buffers.clear();
  run.owned.clear();
  if (run.work) {
    try {
      run.work->Close();
    } catch (...) {
      keep(std::current_exception());
    }
    // The work table is freed even when Close threw.
    run.work.reset();
  }
  if (run.progressShown) progress_->Hide();
  // Only a destination that was open before the run, and still exists, is reopened. One that
  // Prepare never closed is left alone.
  if (run.destinationClosed && run.destinationWasOpen && destination_) {
    try {
      destination_->Open();
    } catch (...) {
      keep(std::current_exception());
    }
  }
}

}  // namespace lumora::importexport
