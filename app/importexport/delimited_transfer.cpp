/*
 * Runs the delimited import into Table_bib_main and the delimited export of Table_bib_main_scan
 * through two converter components. The constructor configures the reader and routes its parse,
 * pre-post and notify callbacks to this object. ImportDelimited then sets the separator,
 * delimiter, file and names hook and calls Execute; during that call each parsed record passes
 * through Ascii2DB1Parse and each row about to be stored passes through Ascii2DB1PrePost.
 * ExportDelimited hands the writer to RunDelimitedExport, which picks the output path and
 * separator and reads back the error code and record count.
 */
#include "app/importexport/delimited_transfer.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/records/record_text.h"
#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/format_settings.h"
#include "platform/data/utf8_text.h"
#include "platform/data/variant.h"
#include "platform/sys/clock.h"

namespace lumora::importexport {

namespace {

// The parsed columns of one record as the normalisers see a record: a
// column by its name in the field list, without regard to case.
class ParsedColumns : public ImportRecord {
 public:
  // Keeps references to the name list and to the component's columns, so it lives only inside the
  // parse callback, and Set writes straight into the parsed record.
  ParsedColumns(const TStrings& names, TFieldStreams& columns) : names_(names), columns_(columns) {}
  std::string Get(std::string_view column) const override {
    const int i = IndexOf(column);
    return i < 0 ? std::string() : columns_[static_cast<std::size_t>(i)]->Text;
  }
  void Set(std::string_view column, std::string_view value) override {
    const int i = IndexOf(column);
    if (i >= 0) columns_[static_cast<std::size_t>(i)]->Text = std::string(value);
  }
  // Pairs the i-th name with the i-th column and stops at the shorter list, so a name without a
  // column counts as absent. Names are trimmed, so " Year_pub" matches, and the first match wins.
  int IndexOf(std::string_view column) const {
    for (int i = 0; i < names_.Count() && i < static_cast<int>(columns_.size()); ++i)
      if (SameNameText(core::TrimText(names_[i]), column)) return i;
    return -1;
  }

 private:
  const TStrings& names_;
  TFieldStreams& columns_;
};

}  // namespace

// Only the first name holding REF_ID is changed, and only those six characters:
// {"Title","OldRef_ID","Ref_ID"} becomes {"Title","OldSKIP","Ref_ID"}.
void SkipRefIdName(std::vector<std::string>& names) {
  for (std::string& name : names) {
    const std::size_t at = Utf8UpperCase(name).find("REF_ID");
    if (at == std::string::npos) continue;
    name.replace(at, 6, "SKIP");
    return;
  }
}

// Only "Tab" with a lower-case ".csv" ending renames: "out.csv" becomes "out.txt", while "out.CSV"
// or any Comma export keeps its path.
std::string DelimitedExportPath(const std::string& path, const std::string& separatorChoice) {
  if (separatorChoice == "Tab" && path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0)
    return path.substr(0, path.size() - 3) + "txt";
  return path;
}

DelimitedTransfer::DelimitedTransfer(core::TDataModule1& module, ImportState& state, sys::Clock* clock)
    : Codes(NewFilterCodes()), module_(module), state_(state), clock_(clock) {
  Ascii2DB1.SetDestination(module.Table_bib_main);
  Ascii2DB1.SetMode(TDBcvtMode::mAppend);
  Ascii2DB1.SetNamesFirst(true);
  Ascii2DB1.SetMaxFieldSize(3000);
  Ascii2DB1.SetMaxRecordErrors(0);
  Ascii2DB1.SetShowDlg(true);
  // The callbacks capture this, so the object must stay at its address for as long as the
  // component can call them.
  Ascii2DB1.OnParse = [this](TObject* s, TFieldStreams& list, const std::string& record, int& n) {
    Ascii2DB1Parse(s, list, record, n);
  };
  Ascii2DB1.OnPrePost = [this](TObject* s, molvex::TMolvexTable*& table, bool& ok) { Ascii2DB1PrePost(s, table, ok); };
  Ascii2DB1.OnNotifyCount = [this](TObject* s) { Ascii2DB1NotifyCount(s); };
  SetUpDB2Ascii1(DB2Ascii1, module.Table_bib_main_scan);
}

void SetUpDB2Ascii1(TDB2Ascii& DB2Ascii1, molvex::TMolvexTable* source) {
  DB2Ascii1.SetSource(source);
  DB2Ascii1.SetEndOfRecord('\r');
  DB2Ascii1.SetNamesFirst(true);
  DB2Ascii1.SetShowDlg(true);
}

// Only Year_pub and Date_pub change, and only when they are present and non-empty, so blank values
// stay blank; the date is rewritten using the current Codes and the state's settings.
void DelimitedTransfer::Ascii2DB1Parse(TObject* /*Sender*/, TFieldStreams& ParsedList, const std::string& /*aRecord*/,
                                       int& /*NumberOfFields*/) {
  ParsedColumns record(Ascii2DB1.FieldList(), ParsedList);
  const int year = record.IndexOf("Year_pub");
  if (year >= 0 && !ParsedList[static_cast<std::size_t>(year)]->Text.empty()) {
    std::string& text = ParsedList[static_cast<std::size_t>(year)]->Text;
    text = checkPostInteger(state_, record, text, "Year_pub");
  }
  const int date = record.IndexOf("Date_pub");
  if (date >= 0 && !ParsedList[static_cast<std::size_t>(date)]->Text.empty()) {
    const std::string value = ParsedList[static_cast<std::size_t>(date)]->Text;
    ParsedList[static_cast<std::size_t>(date)]->Text = returnRightDate(state_, Codes, record, value, true);
  }
}

// Date_created is set only when it is null or empty, so dates read from the file are kept.
// Ref_type_ID, when present, is always overwritten from the trimmed Ref_type, giving -1 for a
// missing, empty or unknown type.
void DelimitedTransfer::Ascii2DB1PrePost(TObject* /*Sender*/, molvex::TMolvexTable*& ATable, bool& /*OkToPost*/) {
  TField* created = ATable->FindField("Date_created");
  if (created && (created->IsNull() || created->AsString().empty()))
    created->SetAsDateTime((clock_ ? *clock_ : sys::DefaultClock()).Date());
  TField* type = ATable->FindField("Ref_type");
  TField* typeID = ATable->FindField("Ref_type_ID");
  if (typeID) typeID->SetAsInteger(TypeID(type ? core::TrimText(type->AsString()) : std::string()));
}

void DelimitedTransfer::Ascii2DB1NotifyCount(TObject* /*Sender*/) {
  // Nothing: the component's own message pump at each notification keeps
  // the window alive.
}

// Opens bib_type only when it is closed and closes it again on every exit, the throwing one
// included. A row found by name in column 1 whose column 2 is not integer text still gives -1.
int DelimitedTransfer::TypeID(const std::string& typeName) {
  molvex::TMolvexTable* types = module_.Table_bib_type;
  if (!types || typeName.empty()) return -1;
  const bool wasOpen = types->Active();
  if (!wasOpen) types->Open();
  int id = -1;
  try {
    // An unknown type gets -1, as on a normal post of the record; the
    // second field holds the number as text.
    std::int32_t number = 0;
    if (types->Locate(types->FieldByNumber(1)->FieldName(), Variant(typeName), 0) &&
        TryStrToInt(core::TrimText(types->FieldByNumber(2)->AsString()), number))
      id = number;
  } catch (...) {
    if (!wasOpen) types->Close();
    throw;
  }
  if (!wasOpen) types->Close();
  return id;
}

DelimitedImportReport DelimitedTransfer::ImportDelimited(const std::string& path, const std::string& separatorBox,
                                                         const std::string& delimiterBox) {
  ImportRunFlags flags;
  flags.taggedPage = false;
  flags.delimitedRun = true;
  state_.StartRun(flags);
  // Anything but "Comma" or "Tab" uses its first character (";x" gives ';'). An empty box, like an
  // empty delimiter box, leaves the component's previous setting.
  if (separatorBox == "Comma") Ascii2DB1.SetSeparator(',');
  else if (separatorBox == "Tab") Ascii2DB1.SetSeparator('\t');
  else if (!separatorBox.empty()) Ascii2DB1.SetSeparator(separatorBox[0]);
  if (!delimiterBox.empty()) Ascii2DB1.SetDelimiter(delimiterBox[0]);
  Ascii2DB1.SetAsciiFile(path);
  Ascii2DB1.SetFormatSettings(state_.Settings());
  // The key column of an exported file is the database's own: read past.
  Ascii2DB1.OnNamesRead = SkipRefIdName;
  Ascii2DB1.Execute();

  DelimitedImportReport report;
  report.code = Ascii2DB1.ErrorCode();
  report.message = DBcvtErrorText(report.code);
  if (report.code != 0)
    report.log.push_back("Error occured at field " + std::to_string(Ascii2DB1.ErrorField()) + " of line " +
                         std::to_string(Ascii2DB1.ErrorLine()) + ": " + report.message);
  // The warnings of the normalisers raised the dialog's error counter; the
  // component's count of bad records takes its place when there is one.
  report.errorCount = Ascii2DB1.RecordErrors() >= 1 ? Ascii2DB1.RecordErrors() : state_.Log().errorCount;
  return report;
}

DelimitedExportReport DelimitedTransfer::ExportDelimited(const std::string& path, const std::string& separatorChoice) {
  return RunDelimitedExport(DB2Ascii1, path, separatorChoice);
}

DelimitedExportReport RunDelimitedExport(TDB2Ascii& DB2Ascii1, const std::string& path,
                                         const std::string& separatorChoice) {
  DelimitedExportReport report;
  report.file = DelimitedExportPath(path, separatorChoice);
  DB2Ascii1.SetSeparator(separatorChoice == "Tab" ? '\t' : ',');
  DB2Ascii1.SetAsciiFile(report.file);
  DB2Ascii1.Execute();
  report.code = DB2Ascii1.ErrorCode();
  report.records = DB2Ascii1.RecordCount();
  return report;
}

}  // namespace lumora::importexport
