#pragma once
// A reference read by field name as the references list shows it: numbers
// as digits, the date fields (Date_pub, Date_created, Date_modified,
// Custom_date) in the user's short date format, every other field as its
// text. The exports read their records only through this, so the desktop
// run (the data module's Table_bib_main_scan), the web server's
// marked-records export (rows it holds in memory) and the tests share one
// generator.
//
// ExcludedFieldsAccessor lays the export's "fields not to export" over
// another accessor: those fields read as empty. No dataset enters edit
// state for it, so nothing an export hides can ever be posted.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"

namespace lumora {
class TDataSet;
}
namespace lumora::core {
class TDataModule1;
}
namespace molvex {
class TMolvexTable;
}

namespace lumora::importexport {

struct DateParts {
  int year = 0, month = 0, day = 0;
};

class RecordAccessor {
 public:
  virtual ~RecordAccessor();
  // The field's text as shown; empty for an empty or unknown field. Field
  // names are matched without regard to case.
  virtual std::string Text(std::string_view field) const = 0;
  // The date of a date field; nothing when it is empty or no date.
  virtual std::optional<DateParts> Date(std::string_view field) const = 0;
};

// The current row of a dataset over bib.
class DatasetRecordAccessor : public RecordAccessor {
 public:
  DatasetRecordAccessor(TDataSet& dataset, sys::FormatSettings format)
      : dataset_(dataset), format_(std::move(format)) {}
  std::string Text(std::string_view field) const override;
  std::optional<DateParts> Date(std::string_view field) const override;

 private:
  TDataSet& dataset_;
  sys::FormatSettings format_;
};

// A row held in memory as column texts (the web server's rows, tests).
// Date fields hold the short date of format or 'yyyy-mm-dd'; Text gives
// them in the short date form.
class MemoryRecordAccessor : public RecordAccessor {
 public:
  explicit MemoryRecordAccessor(ColumnValues values, sys::FormatSettings format = {})
      : values_(std::move(values)), format_(std::move(format)) {}
  std::string Text(std::string_view field) const override;
  std::optional<DateParts> Date(std::string_view field) const override;
  const ColumnValues& Values() const { return values_; }

 private:
  ColumnValues values_;
  sys::FormatSettings format_;
};

// Another accessor with some fields reading as empty.
class ExcludedFieldsAccessor : public RecordAccessor {
 public:
  // columns: bib column names, in any case.
  ExcludedFieldsAccessor(const RecordAccessor& inner, const std::vector<std::string>& columns);
  std::string Text(std::string_view field) const override;
  std::optional<DateParts> Date(std::string_view field) const override;

 private:
  bool Excluded(std::string_view field) const;
  const RecordAccessor& inner_;
  std::set<std::string> excluded_;  // lower case
};

// Where an export finds the reference of a Ref_ID.
class RecordSource {
 public:
  virtual ~RecordSource();
  // The reference, valid until the next call; nullptr when there is none.
  virtual const RecordAccessor* Find(long long refId) = 0;
};

// The data module's Table_bib_main_scan (the whole bib table on its Ref_ID
// index), or a table a tool opened on bib, positioned by key; opened when
// closed.
class BibScanRecords : public RecordSource {
 public:
  BibScanRecords(core::TDataModule1& module, sys::FormatSettings format);
  BibScanRecords(molvex::TMolvexTable& table, sys::FormatSettings format);
  const RecordAccessor* Find(long long refId) override;

 private:
  molvex::TMolvexTable& table_;
  DatasetRecordAccessor accessor_;
};

// Rows in memory, found by their Ref_ID column.
class MemoryRecords : public RecordSource {
 public:
  explicit MemoryRecords(std::vector<ColumnValues> rows, sys::FormatSettings format = {});
  const RecordAccessor* Find(long long refId) override;

 private:
  std::vector<MemoryRecordAccessor> rows_;
};

// Whether a bib column holds a date.
bool IsBibDateColumn(std::string_view column);

}  // namespace lumora::importexport
