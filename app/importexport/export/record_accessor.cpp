/*
 * Reads one reference's fields as display text and as calendar dates, either from the current row
 * of a dataset or from a row of column texts held in memory. DatasetRecordAccessor goes by each
 * field's data type. MemoryRecordAccessor has only text, so it recognises date columns by name
 * through IsBibDateColumn and by their 'yyyy-mm-dd' shape. ExcludedFieldsAccessor wraps either one
 * and forwards each call unless the field is in its set. BibScanRecords moves its table's cursor
 * and returns the one accessor that reads whatever row is current, while MemoryRecords returns the
 * matching stored row.
 */
#include "app/importexport/export/record_accessor.h"

#include <cmath>

#include "app/core/datamodule/data_module.h"
#include "engine/components/molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"
#include "platform/data/variant.h"
#include "platform/sys/clock.h"

namespace lumora::importexport {

namespace {

bool IsDateField(const TField* f) {
  return f->DataType() == TFieldType::ftDate || f->DataType() == TFieldType::ftDateTime;
}

// The time of day is discarded; nothing comes back when DateTimeToParts rejects the value.
std::optional<DateParts> PartsOf(TDateTime value) {
  std::int32_t day = 0, ms = 0;
  if (!DateTimeToParts(value, day, ms)) return std::nullopt;
  DateParts p;
  DecodeDayNumber(day, p.year, p.month, p.day);
  return p;
}

// 'yyyy-mm-dd', as dump and the sinks give stored dates.
std::optional<DateParts> IsoDate(std::string_view text) {
  // Only the exact shape passes: 10 characters, dashes at 4 and 7, digits everywhere else.
  // "2021-03-05" passes; "2021-3-5" does not.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  DateParts p{std::stoi(std::string(text.substr(0, 4))), std::stoi(std::string(text.substr(5, 2))),
              std::stoi(std::string(text.substr(8, 2)))};
  std::int32_t day = 0;
  // The encoding rejects dates that are not in the calendar, such as "2021-02-30". The day number
  // is used only for this check.
  if (!TryEncodeDayNumber(p.year, p.month, p.day, day)) return std::nullopt;
  return p;
}

TDateTime DateOf(const DateParts& p) {
  std::int32_t day = 0;
  // The encoding's result is not checked because the only caller passes parts that IsoDate has
  // already validated.
  TryEncodeDayNumber(p.year, p.month, p.day, day);
  return DateTimeFromParts(day, 0);
}

}  // namespace

RecordAccessor::~RecordAccessor() = default;
RecordSource::~RecordSource() = default;

bool IsBibDateColumn(std::string_view column) {
  const std::string lower = Utf8LowerCase(column);
  // The name is lower-cased first, so "Date_pub" and "DATE_PUB" both match.
  return lower == "date_pub" || lower == "date_created" || lower == "date_modified" || lower == "custom_date";
}

std::string DatasetRecordAccessor::Text(std::string_view field) const {
  const TField* f = dataset_.FindField(std::string(field));
  if (!f || f->IsNull()) return {};
  // Date fields are shown in format_'s short date, so the text depends on the FormatSettings
  // passed in.
  if (IsDateField(f)) return format_.DateToStr(f->AsDateTime());
  if (f->DataType() == TFieldType::ftFloat) {
    // Custom_number: a whole number without decimals.
    const double v = f->AsFloat();
    // A whole float below 1e15 prints as an integer, so 42.0 gives "42". A value such as 42.5 or
    // 1e16 falls through to AsString. The bound keeps the cast within long long.
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  }
  return f->AsString();
}

std::optional<DateParts> DatasetRecordAccessor::Date(std::string_view field) const {
  const TField* f = dataset_.FindField(std::string(field));
  if (!f || f->IsNull() || !IsDateField(f)) return std::nullopt;
  return PartsOf(f->AsDateTime());
}

std::string MemoryRecordAccessor::Text(std::string_view field) const {
  std::string text = ColumnText(values_, field);
  if (IsBibDateColumn(field))
    if (const std::optional<DateParts> iso = IsoDate(text)) return format_.DateToStr(DateOf(*iso));
  return text;
}

std::optional<DateParts> MemoryRecordAccessor::Date(std::string_view field) const {
  const std::string text = ColumnText(values_, field);
  if (text.empty()) return std::nullopt;
  // The ISO form is tried first; otherwise the text is parsed as format_'s short date against the
  // default clock.
  if (std::optional<DateParts> iso = IsoDate(text)) return iso;
  TDateTime value = 0;
  if (!format_.TryStrToDate(text, value, sys::DefaultClock())) return std::nullopt;
  return PartsOf(value);
}

ExcludedFieldsAccessor::ExcludedFieldsAccessor(const RecordAccessor& inner, const std::vector<std::string>& columns)
    : inner_(inner) {
  // Empty names are skipped. Lower-casing here and in Excluded makes the match ignore case.
  for (const std::string& c : columns)
    if (!c.empty()) excluded_.insert(Utf8LowerCase(c));
}

bool ExcludedFieldsAccessor::Excluded(std::string_view field) const {
  // When the set is empty, this returns at once, so no field is lower-cased when nothing is
  // excluded.
  return !excluded_.empty() && excluded_.count(Utf8LowerCase(field)) > 0;
}

std::string ExcludedFieldsAccessor::Text(std::string_view field) const {
  return Excluded(field) ? std::string() : inner_.Text(field);
}

std::optional<DateParts> ExcludedFieldsAccessor::Date(std::string_view field) const {
  return Excluded(field) ? std::nullopt : inner_.Date(field);
}

BibScanRecords::BibScanRecords(core::TDataModule1& module, sys::FormatSettings format)
    : BibScanRecords(*module.Table_bib_main_scan, std::move(format)) {}

BibScanRecords::BibScanRecords(molvex::TMolvexTable& table, sys::FormatSettings format)
    : table_(table), accessor_(table, std::move(format)) {}

const RecordAccessor* BibScanRecords::Find(long long refId) {
  molvex::TMolvexTable* scan = &table_;
  // The table is opened lazily on the first Find.
  if (!scan->Active()) scan->Open();
  // The table's index is Ref_ID; Locate keeps working should a caller have
  // chosen another.
  const Variant key(static_cast<std::int64_t>(refId));
  // With a Ref_ID index active, FindKey seeks on it; otherwise Locate searches the Ref_ID field.
  const bool found = scan->IndexFieldNames() == "Ref_ID" ? scan->FindKey({key}) : scan->Locate("Ref_ID", key, 0);
  // Every hit returns the same accessor, which reads the current row, so the next Find that moves
  // the cursor changes what it shows.
  return found ? &accessor_ : nullptr;
}

MemoryRecords::MemoryRecords(std::vector<ColumnValues> rows, sys::FormatSettings format) {
  rows_.reserve(rows.size());
  // Each row gets its own copy of format.
  for (ColumnValues& row : rows) rows_.emplace_back(std::move(row), format);
}

const RecordAccessor* MemoryRecords::Find(long long refId) {
  const std::string id = std::to_string(refId);
  for (const MemoryRecordAccessor& row : rows_)
    if (ColumnText(row.Values(), "Ref_ID") == id) return &row;
  return nullptr;
}

}  // namespace lumora::importexport
