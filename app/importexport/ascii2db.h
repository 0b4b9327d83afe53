#pragma once
// TAscii2DB: reads a delimited or fixed-width text file into a table of the
// components (the reader: ascii2db_reader.h).
//
// Execute opens its own work table on the Destination's database, table
// name and index (exclusive and emptied in mCopy), reads the file record by
// record into the column buffers, calls OnParse, assigns the columns to
// their fields by type, calls OnPrePost and posts. It raises nothing for
// the coded cases: the caller reads ErrorCode and the counters afterwards.
// Record errors (codes 21 to 24) are counted and passed over until
// MaxRecordErrors is reached; any other code stops the run at once. After
// any outcome the files are closed, the work table freed and Destination
// put back into its earlier open or closed state.
//
// Dates and numbers are read with a local copy of the format settings
// handed in (FormatSettings), changed by DateFormat and the separators for
// the run only: nothing process-wide is touched. Text is read as UTF-8; a
// record that is not well-formed UTF-8 is read as Windows-1252.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/importexport/ascii2db_reader.h"
#include "app/importexport/dbcvt.h"
#include "platform/data/component.h"
#include "platform/data/object.h"
#include "platform/data/strings.h"
#include "platform/sys/format_settings.h"

namespace molvex {
class TMolvexTable;
}

namespace lumora::importexport {

class TAscii2DB : public TComponent {
 public:
  explicit TAscii2DB(TComponent* AOwner = nullptr);
  ~TAscii2DB() override;

  // --- Published properties ----------------------------------------------
  const std::string& AbortCaption() const { return abortCaption_; }
  void SetAbortCaption(const std::string& v) { abortCaption_ = v; }
  bool AllowComments() const { return allowComments_; }
  void SetAllowComments(bool v) { allowComments_ = v; }
  bool AnnotateErrorFile() const { return annotateErrorFile_; }
  void SetAnnotateErrorFile(bool v) { annotateErrorFile_ = v; }
  const std::string& AsciiFile() const { return asciiFile_; }
  // Blanks around the name are trimmed.
  void SetAsciiFile(const std::string& v);
  TDBcvtDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDBcvtDateFormat v) { dateFormat_ = v; }
  char DateSeparat() const { return dateSeparat_; }
  void SetDateSeparat(char v) { dateSeparat_ = v; }
  char TimeSeparat() const { return timeSeparat_; }
  void SetTimeSeparat(char v) { timeSeparat_ = v; }
  char DecimalSeparat() const { return decimalSeparat_; }
  void SetDecimalSeparat(char v) { decimalSeparat_ = v; }
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char v) { delimiter_ = v; }
  molvex::TMolvexTable* Destination() const { return destination_; }
  // Cleared when that component is destroyed.
  void SetDestination(molvex::TMolvexTable* table);
  char EndOfRecord() const { return endOfRecord_; }
  // The character 0 stores a carriage return.
  void SetEndOfRecord(char v) { endOfRecord_ = v == 0 ? '\r' : v; }
  const std::string& ErrorFile() const { return errorFile_; }
  // Blanks around the name are trimmed; empty: no error file.
  void SetErrorFile(const std::string& v);
  const TDBcvtEscapes& Escapes() const { return escapes_; }
  void SetEscapes(TDBcvtEscapes v) { escapes_ = std::move(v); }
  TStringList& FieldList() { return fieldList_; }
  // Assigned by copy.
  void SetFieldList(const TStrings& list) { fieldList_.Assign(list); }
  bool FixedWidth() const { return fixedWidth_; }
  void SetFixedWidth(bool v) { fixedWidth_ = v; }
  int MaxRecordErrors() const { return maxRecordErrors_; }
  void SetMaxRecordErrors(int v) { maxRecordErrors_ = v < 0 ? 0 : v; }
  int MaxFieldSize() const { return maxFieldSize_; }
  void SetMaxFieldSize(int v) { maxFieldSize_ = v < 0 ? 0 : v; }
  TDBcvtMode Mode() const { return mode_; }
  void SetMode(TDBcvtMode v) { mode_ = v; }
  bool NamesFirst() const { return namesFirst_; }
  void SetNamesFirst(bool v) { namesFirst_ = v; }
  int NotifyCount() const { return notifyCount_; }
  void SetNotifyCount(int v) { notifyCount_ = v; }
  int RecordLimit() const { return recordLimit_; }
  void SetRecordLimit(int v) { recordLimit_ = v < 0 ? 0 : v; }
  char Separator() const { return separator_; }
  void SetSeparator(char v) { separator_ = v; }
  int SkipLines() const { return skipLines_; }
  void SetSkipLines(int v) { skipLines_ = v < 0 ? 0 : v; }
  const std::string& ShowCaption() const { return showCaption_; }
  void SetShowCaption(const std::string& v) { showCaption_ = v; }
  bool ShowDlg() const { return showDlg_; }
  void SetShowDlg(bool v) { showDlg_ = v; }
  bool WriteEnable() const { return writeEnable_; }
  void SetWriteEnable(bool v) { writeEnable_ = v; }
  TNotifyEvent OnNotifyCount;
  TParseEvent OnParse;
  TPrePostEvent OnPrePost;

  // --- Beyond the published ones ---------------------------------------------
  // The date forms of a run (the system store's, en_US by default).
  void SetFormatSettings(sys::FormatSettings settings) { format_ = std::move(settings); }
  const sys::FormatSettings& FormatSettings() const { return format_; }
  // The progress window (none: nothing is shown, also with ShowDlg).
  void SetProgress(TransferProgress* progress) { progress_ = progress; }
  // Called with the names of a NamesFirst record before they become the
  // field list; the import run rewrites the key column's name here instead
  // of in the user's file.
  std::function<void(std::vector<std::string>& names)> OnNamesRead;

  // --- Run --------------------------------------------------------------------
  void Execute();
  // The cancel button: code 14, the run ends after the current record.
  void Cancel();
  bool Busy() const { return busy_; }

  // --- Run state, reset when a run starts ----------------------------------
  int ErrorCode() const { return errorCode_; }
  int ErrorLine() const { return errorLine_; }
  int ErrorField() const { return errorField_; }
  int RecordErrors() const { return recordErrors_; }
  int LinesRead() const { return linesRead_; }
  int BlankRecords() const { return blankRecords_; }
  int IgnoredRecords() const { return ignoredRecords_; }
  int ParsedRecords() const { return parsedRecords_; }
  int AppendedRecords() const { return appendedRecords_; }
  int UpdatedRecords() const { return updatedRecords_; }
  int FieldCountErrors() const { return fieldCountErrors_; }
  int ConversionErrors() const { return conversionErrors_; }
  int KeyViolations() const { return keyViolations_; }
  int MemoTooLongErrors() const { return memoTooLongErrors_; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  struct Run;
  void ResetRunState();
  void Prepare(Run& run);
  void ReadRecords(Run& run);
  // Stores the record of the buffers; false when the run must stop.
  void StoreRecord(Run& run, int count);
  // A record error of the kind code at a field position (from 0); false
  // when the run stops.
  bool RecordError(Run& run, int code, int fieldPosition);
  // Assigns one column to its field; false with kind set when it fails.
  bool Assign(Run& run, TFieldStream& buffer, int& kind);
  void Finish(Run& run);

  std::string abortCaption_ = "&Cancel";
  bool allowComments_ = true;
  bool annotateErrorFile_ = false;
  std::string asciiFile_;
  TDBcvtDateFormat dateFormat_ = TDBcvtDateFormat::dfWindows;
  char dateSeparat_ = '/';
  char timeSeparat_ = ':';
  char decimalSeparat_ = '.';
  char delimiter_ = '"';
  molvex::TMolvexTable* destination_ = nullptr;
  char endOfRecord_ = '\n';
  std::string errorFile_;
  TDBcvtEscapes escapes_;
  TStringList fieldList_;
  bool fixedWidth_ = false;
  int maxRecordErrors_ = 1;
  int maxFieldSize_ = 255;
  TDBcvtMode mode_ = TDBcvtMode::mCopy;
  bool namesFirst_ = false;
  int notifyCount_ = 100;
  int recordLimit_ = 0;
  char separator_ = ',';
  int skipLines_ = 0;
  std::string showCaption_ = "Transfer Progress";
  bool showDlg_ = false;
  bool writeEnable_ = true;
  sys::FormatSettings format_;
  TransferProgress* progress_ = nullptr;

  bool busy_ = false;
  int errorCode_ = 0, errorLine_ = 0, errorField_ = 0, recordErrors_ = 0, linesRead_ = 0, blankRecords_ = 0,
      ignoredRecords_ = 0, parsedRecords_ = 0, appendedRecords_ = 0, updatedRecords_ = 0, fieldCountErrors_ = 0,
      conversionErrors_ = 0, keyViolations_ = 0, memoTooLongErrors_ = 0;
};

}  // namespace lumora::importexport
