#pragma once
// TDB2Ascii: writes a table of the components to a delimited text file,
// one line per record from the first to the last, UTF-8 without a
// byte-order mark.
//
// Written fields: visible ones (all with NonVisibleFields), calculated ones
// only with CalculatedFields, of the types text to date-time (text, small
// integer, integer, word, Boolean, float, currency, BCD, date, time,
// date-time); auto-increment, memo and binary fields never.
//
// Delimiters: numbers stand between delimiters only in dmAlways; other
// values in dmAlways and dmNonNumbers, and in dmAsNeeded when they hold the
// separator, the record end, the delimiter, a carriage return or a line
// feed. A delimiter inside a value that stands between delimiters is
// doubled, so that TAscii2DB (and, with ",", any RFC 4180 reader) reads the
// value back as it was. Lines end with CR LF when EndOfRecord is 13, else
// with that character.
//
// The source's controls are disabled during the run and enabled after it,
// also after an error; a source opened here is closed again.

#include <cstdint>
#include <string>

#include "app/importexport/dbcvt.h"
#include "platform/data/component.h"
#include "platform/data/object.h"

namespace molvex {
class TMolvexTable;
}
namespace lumora {
class TField;
}

namespace lumora::importexport {

class TDB2Ascii : public TComponent {
 public:
  explicit TDB2Ascii(TComponent* AOwner = nullptr);
  ~TDB2Ascii() override;

  const std::string& AbortCaption() const { return abortCaption_; }
  void SetAbortCaption(const std::string& v) { abortCaption_ = v; }
  TDBcvtDelimitMode DelimitMode() const { return delimitMode_; }
  void SetDelimitMode(TDBcvtDelimitMode v) { delimitMode_ = v; }
  const std::string& AsciiFile() const { return asciiFile_; }
  // Blanks around the name are trimmed.
  void SetAsciiFile(const std::string& v);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char v) { delimiter_ = v; }
  char EndOfRecord() const { return endOfRecord_; }
  // The character 0 stores a line feed.
  void SetEndOfRecord(char v) { endOfRecord_ = v == 0 ? '\n' : v; }
  int NotifyCount() const { return notifyCount_; }
  void SetNotifyCount(int v) { notifyCount_ = v; }
  char Separator() const { return separator_; }
  void SetSeparator(char v) { separator_ = v; }
  bool ShowDlg() const { return showDlg_; }
  void SetShowDlg(bool v) { showDlg_ = v; }
  const std::string& ShowCaption() const { return showCaption_; }
  void SetShowCaption(const std::string& v) { showCaption_ = v; }
  molvex::TMolvexTable* Source() const { return source_; }
  // Cleared when that component is destroyed.
  void SetSource(molvex::TMolvexTable* table);
  bool NamesFirst() const { return namesFirst_; }
  void SetNamesFirst(bool v) { namesFirst_ = v; }
  bool NonVisibleFields() const { return nonVisibleFields_; }
  void SetNonVisibleFields(bool v) { nonVisibleFields_ = v; }
  bool CalculatedFields() const { return calculatedFields_; }
  void SetCalculatedFields(bool v) { calculatedFields_ = v; }
  TNotifyEvent OnNotifyCount;

  // The progress window (none: nothing is shown, also with ShowDlg).
  void SetProgress(TransferProgress* progress) { progress_ = progress; }

  void Execute();
  // The cancel button: code 14, the run ends after the current record.
  void Cancel();
  bool Busy() const { return busy_; }
  int ErrorCode() const { return errorCode_; }
  // Records written by the last run.
  int RecordCount() const { return records_; }

  // Whether the field is written under the settings.
  bool Writes(const TField& field) const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // The value as written: between delimiters when the mode asks for it.
  std::string Cell(const std::string& text, bool number) const;
  void Run();

  std::string abortCaption_ = "&Cancel";
  TDBcvtDelimitMode delimitMode_ = TDBcvtDelimitMode::dmAsNeeded;
  std::string asciiFile_;
  char delimiter_ = '"';
  char endOfRecord_ = '\r';
  int notifyCount_ = 100;
  char separator_ = ',';
  bool showDlg_ = false;
  std::string showCaption_ = "Transfer Progress";
  molvex::TMolvexTable* source_ = nullptr;
  bool namesFirst_ = false;
  bool nonVisibleFields_ = false;
  bool calculatedFields_ = false;
  TransferProgress* progress_ = nullptr;

  bool busy_ = false;
  int errorCode_ = 0;
  int records_ = 0;
};

}  // namespace lumora::importexport
