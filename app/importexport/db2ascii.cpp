/*
 * Exports the rows of the source table to a delimited text file. Execute guards against reentry,
 * resets the counters, and clears busy_ even when Run throws. Run checks the table name, the
 * database name and the file name, opens the file, and opens the table when it is inactive. It
 * then picks the written fields once, writes an optional header line and one line per record until
 * Eof or until errorCode_ becomes nonzero. Cleanup always runs in a fixed order (file, controls,
 * table, progress window) before the first pending exception is rethrown. The source is watched
 * through free notification, so a destroyed table clears source_.
 */
#include "app/importexport/db2ascii.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "app/core/records/record_text.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"

namespace lumora::importexport {

namespace {

bool IsNumberType(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
         t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD;
}

// The types from text to date-time; auto-increment lies among them in the
// type order but is never written.
bool IsWrittenType(TFieldType t) {
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return true;
    default:
      return false;
  }
}

}  // namespace

TDB2Ascii::TDB2Ascii(TComponent* AOwner) : TComponent(AOwner) {}

// Passing nullptr removes the free-notification registration on the current source.
TDB2Ascii::~TDB2Ascii() { SetSource(nullptr); }

void TDB2Ascii::SetAsciiFile(const std::string& v) { asciiFile_ = core::TrimText(v); }

void TDB2Ascii::SetSource(molvex::TMolvexTable* table) {
  // Setting the same table again keeps the existing registration unchanged.
  if (source_ == table) return;
  if (source_) RemoveFreeNotification(source_);
  source_ = table;
  if (source_) FreeNotification(source_);
}

void TDB2Ascii::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Without this, source_ would still point to a destroyed table.
  if (Operation == TOperation::opRemove && AComponent == source_) source_ = nullptr;
}

void TDB2Ascii::Cancel() {
  // Cancel only has an effect during a run; the record loop checks errorCode_ and stops after the
  // current record.
  if (busy_) errorCode_ = dbcvt::kAborted;
}

bool TDB2Ascii::Writes(const TField& field) const {
  // NonVisibleFields lets hidden fields through, and CalculatedFields lets calculated ones
  // through; the type check applies in every case.
  if (!field.Visible && !nonVisibleFields_) return false;
  if (field.Calculated() && !calculatedFields_) return false;
  return IsWrittenType(field.DataType());
}

std::string TDB2Ascii::Cell(const std::string& text, bool number) const {
  bool delimit = false;
  switch (delimitMode_) {
    case TDBcvtDelimitMode::dmAlways: delimit = true; break;
    case TDBcvtDelimitMode::dmNonNumbers: delimit = !number; break;
    case TDBcvtDelimitMode::dmAsNeeded:
      // In dmAsNeeded, a text is delimited only if it holds one of these characters, so with ','
      // the value a,b is written as "a,b".
      delimit = !number && text.find_first_of(std::string{separator_, endOfRecord_, delimiter_, '\r', '\n'}) !=
                               std::string::npos;
      break;
    case TDBcvtDelimitMode::dmNever: break;
  }
  if (!delimit) return text;
  std::string cell(1, delimiter_);
  for (char c : text) {
    // Each delimiter inside the value is doubled, so say "x" is written as "say ""x""".
    if (c == delimiter_) cell.push_back(c);
    cell.push_back(c);
  }
  cell.push_back(delimiter_);
  return cell;
}

void TDB2Ascii::Execute() {
  // A second call during a run, for example from OnNotifyCount, returns at once.
  if (busy_) return;
  busy_ = true;
  errorCode_ = 0;
  records_ = 0;
  try {
    Run();
  } catch (...) {
    busy_ = false;
    throw;
  }
  busy_ = false;
}

void TDB2Ascii::Run() {
  if (!source_ || source_->TableName().empty()) {
    errorCode_ = dbcvt::kNoTable;
    return;
  }
  if (source_->DatabaseName().empty()) {
    errorCode_ = dbcvt::kNoDatabase;
    return;
  }
  if (asciiFile_.empty()) {
    errorCode_ = dbcvt::kNoFile;
    return;
  }
  std::FILE* file = std::fopen(asciiFile_.c_str(), "wb");
  if (!file) {
    errorCode_ = dbcvt::kCannotOpenFile;
    return;
  }
  bool opened = false;
  bool disabled = false;
  bool shown = false;
  std::exception_ptr pending;
  try {
    // A table that fails to open sets code 27 instead of throwing, and the check below then skips
    // the whole export.
    if (!source_->Active()) {
      try {
        source_->Open();
        opened = true;
      } catch (const std::exception&) {
        errorCode_ = dbcvt::kCannotOpenTable;
      }
    }
    if (errorCode_ == 0) {
      if (showDlg_ && progress_) {
        progress_->Show(showCaption_, abortCaption_, notifyCount_ > 0);
        shown = true;
      }
      source_->DisableControls();
      disabled = true;
      std::vector<TField*> fields;
      for (int i = 0; i < source_->FieldCount(); ++i)
        if (Writes(*source_->Fields()[i])) fields.push_back(source_->Fields()[i]);
      // A carriage return as the record end produces CR LF; any other character is written alone.
      const std::string lineEnd = endOfRecord_ == '\r' ? std::string("\r\n") : std::string(1, endOfRecord_);
      auto write = [&](const std::string& line) {
        // A short write sets code 28, and the loop breaks right after that line.
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) errorCode_ = dbcvt::kExportWrite;
      };
      if (namesFirst_) {
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (i) line.push_back(separator_);
          // Names are texts: between delimiters in dmNonNumbers and
          // dmAlways.
          line += Cell(fields[i]->FieldName(), false);
        }
        write(line + lineEnd);
      }
      const std::int64_t total = source_->RecordCount();
      // With 250 records the step is 2, so the window redraws at records 2, 4, 6 and so on.
      const std::int64_t step = RedrawStep(total);
      std::int64_t next = step;
      // The errorCode_ test in the loop condition is what ends the run after a Cancel.
      for (source_->First(); errorCode_ == 0 && !source_->Eof(); source_->Next()) {
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (i) line.push_back(separator_);
          line += Cell(fields[i]->AsString(), IsNumberType(fields[i]->DataType()));
        }
        write(line + lineEnd);
        if (errorCode_ != 0) break;
        ++records_;
        // With NotifyCount 100, the window's messages and the handler run at records 100, 200 and
        // so on; 0 turns both off.
        if (notifyCount_ > 0 && records_ % notifyCount_ == 0) {
          if (progress_) progress_->ProcessMessages();
          if (OnNotifyCount) OnNotifyCount(this);
        }
        if (shown && records_ >= next) {
          progress_->Draw(records_, total);
          while (next <= records_) next += step;
        }
      }
    }
  } catch (...) {
    pending = std::current_exception();
  }
  // A failing close counts as a write error only when no earlier code was set.
  if (std::fclose(file) != 0 && errorCode_ == 0) errorCode_ = dbcvt::kExportWrite;
  if (disabled) source_->EnableControls();
  if (opened) {
    try {
      source_->Close();
    } catch (...) {
      // An exception from Close is kept only when no exception is pending, so the first one is the
      // one rethrown.
      if (!pending) pending = std::current_exception();
    }
  }
  if (shown) progress_->Hide();
  if (pending) std::rethrow_exception(pending);
}

}  // namespace lumora::importexport
