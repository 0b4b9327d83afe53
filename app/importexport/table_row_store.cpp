/*
 * Implements the row-group store over a head engine table and its sub table, where a sub row's
 * first field holds its head's name and its second field the sub key. The constructor opens both
 * tables and refuses them unless their field names match the fixed order, because reads and writes
 * address fields by position. Look-ups go through the primary key and then compare the found text
 * exactly, and a name that cannot fit the key field is never looked up. Writes check the whole row
 * before Append or Edit, and PostOrCancel cancels the record if filling or posting fails. The
 * factories pair the filter tables and the style tables with their field lists.
 */
#include "app/importexport/table_row_store.h"

#include <stdexcept>

#include "app/core/datamodule/data_module.h"
#include "app/importexport/table_fields.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/fields/fields.h"

namespace lumora::importexport {

namespace {

// Joins the table's field names and the expected names with single spaces and compares the two
// strings, so a missing, extra or reordered field is refused; for example, fields "A B" against
// expected "A B C" differ. A table that is already open is left as it is.
void OpenChecked(molvex::TMolvexTable& table, const std::vector<std::string>& fields) {
  if (!table.Active()) table.Open();
  std::string got, want;
  for (int i = 0; i < table.FieldDefs().Count(); ++i) got += (i ? " " : "") + table.FieldDefs()[i].Name;
  for (std::size_t i = 0; i < fields.size(); ++i) want += (i ? " " : "") + fields[i];
  if (got != want)
    throw std::runtime_error("The table \"" + table.TableName() + "\" has the fields \"" + got + "\" where \"" + want +
                             "\" are expected.");
}

bool IsCharField(const TField& field) {
  return field.DataType() == TFieldType::ftString || field.DataType() == TFieldType::ftFixedChar ||
         field.DataType() == TFieldType::ftWideString;
}

// Whether value fits the field as it is (character fields hold at most
// Size() bytes and end at a NUL byte).
bool Fits(const TField& field, const std::string& value) {
  // Only character fields are checked; values for other types go to SetAsString unchecked.
  if (!IsCharField(field)) return true;
  return value.size() <= static_cast<std::size_t>(field.Size()) && value.find('\0') == std::string::npos;
}

// A key value that the key field holds exactly; others can never match.
bool KeyFits(molvex::TMolvexTable& table, int field, std::string_view value) {
  // A false result makes a look-up report no row without moving the table's cursor.
  return Fits(*table.Fields()[field], std::string(value));
}

// The whole row is checked before anything is appended or edited. The from argument skips leading
// fields: UpdateSub passes 2, because LocateSub has already matched the key fields exactly.
void CheckRow(molvex::TMolvexTable& table, const std::vector<std::string>& fields, const Row& row, std::size_t from) {
  if (row.size() != fields.size())
    throw std::invalid_argument("row of " + table.TableName() + " with a wrong field count");
  for (std::size_t i = from; i < row.size(); ++i) {
    const TField& field = *table.Fields()[static_cast<int>(i)];
    if (!Fits(field, row[i]))
      throw std::runtime_error("The value of " + fields[i] + " in the table \"" + table.TableName() +
                               "\" is longer than its " + std::to_string(field.Size()) +
                               " bytes or holds a NUL byte: \"" + row[i].substr(0, 80) + "\".");
  }
}

// Writes positions from 'from' onward; with from 2 the key fields of a located row stay as they
// are.
void SetFields(molvex::TMolvexTable& table, const Row& row, std::size_t from) {
  for (std::size_t i = from; i < row.size(); ++i) {
    TField& field = *table.Fields()[static_cast<int>(i)];
    if (row[i].empty())
      field.Clear();
    else
      field.SetAsString(row[i]);
  }
}

// Posts the record being inserted or edited; on an error it is cancelled
// and the error goes on.
template <typename Fill>
void PostOrCancel(molvex::TMolvexTable& table, Fill fill) {
  try {
    fill();
    table.Post();
  } catch (...) {
    // Any exception from fill or Post, including non-std ones, cancels the record and is then
    // rethrown unchanged.
    table.Cancel();
    throw;
  }
}

// Reads the first count fields by position, which the constructor's check ties to the expected
// field names.
Row ReadRow(molvex::TMolvexTable& table, std::size_t count) {
  Row row(count);
  for (std::size_t i = 0; i < count; ++i) row[i] = table.Fields()[static_cast<int>(i)]->AsString();
  return row;
}

std::string FieldText(molvex::TMolvexTable& table, int i) { return table.Fields()[i]->AsString(); }

}  // namespace

TableRowGroupStore::TableRowGroupStore(molvex::TMolvexTable& head, std::vector<std::string> headFields,
                                       molvex::TMolvexTable& sub, std::vector<std::string> subFields)
    : head_(head), sub_(sub), headFields_(std::move(headFields)), subFields_(std::move(subFields)) {
  OpenChecked(head_, headFields_);
  OpenChecked(sub_, subFields_);
}

bool TableRowGroupStore::Exists(std::string_view name) {
  if (!KeyFits(head_, 0, name)) return false;
  // The exact text comparison accepts only a row whose stored name equals name, whatever row the
  // key search reached.
  return head_.FindKey({Variant(std::string(name))}) && FieldText(head_, 0) == name;
}

std::vector<std::string> TableRowGroupStore::Names() {
  std::vector<std::string> names;
  // Moves the head table's cursor; names come in the table's current order.
  for (head_.First(); !head_.Eof(); head_.Next()) names.push_back(FieldText(head_, 0));
  return names;
}

bool TableRowGroupStore::FirstSubOf(std::string_view name) {
  if (!KeyFits(sub_, 0, name)) return false;
  // The Eof and name checks turn a nearest hit on another group's row into false.
  sub_.FindNearest({Variant(std::string(name))});
  return !sub_.Eof() && FieldText(sub_, 0) == name;
}

std::optional<RowGroup> TableRowGroupStore::Read(std::string_view name) {
  if (!Exists(name)) return std::nullopt;
  RowGroup group;
  group.head = ReadRow(head_, headFields_.size());
  // The loop continues only while the cursor still stands on a row of name; because the key begins
  // with the name, a group's sub rows lie together.
  for (bool more = FirstSubOf(name); more; more = !sub_.Eof() && FieldText(sub_, 0) == name) {
    group.subs.push_back(ReadRow(sub_, subFields_.size()));
    sub_.Next();
  }
  return group;
}

void TableRowGroupStore::Delete(std::string_view name) {
  // Delete moves the table onto the next row, which may be the next sub row.
  while (FirstSubOf(name)) sub_.Delete();
  // The head is deleted after its sub rows, and a missing head is not an error.
  if (Exists(name)) head_.Delete();
}

void TableRowGroupStore::InsertHead(const Row& row) {
  CheckRow(head_, headFields_, row, 0);
  // The row was checked above, so a refused row never leaves an appended record open.
  head_.Append();
  PostOrCancel(head_, [&] { SetFields(head_, row, 0); });
}

void TableRowGroupStore::InsertSub(const Row& row) {
  CheckRow(sub_, subFields_, row, 0);
  sub_.Append();
  PostOrCancel(sub_, [&] { SetFields(sub_, row, 0); });
}

bool TableRowGroupStore::LocateSub(std::string_view name, std::string_view subKey) {
  if (!KeyFits(sub_, 0, name) || !KeyFits(sub_, 1, subKey)) return false;
  return sub_.FindKey({Variant(std::string(name)), Variant(std::string(subKey))}) && FieldText(sub_, 0) == name &&
         FieldText(sub_, 1) == subKey;
}

bool TableRowGroupStore::UpdateSub(const Row& row) {
  CheckRow(sub_, subFields_, row, 2);
  // The key is taken from row[0] and row[1]; on false the table is untouched.
  if (!LocateSub(row[0], row[1])) return false;
  sub_.Edit();
  PostOrCancel(sub_, [&] { SetFields(sub_, row, 2); });
  return true;
}

bool TableRowGroupStore::DeleteSub(std::string_view name, std::string_view subKey) {
  if (!LocateSub(name, subKey)) return false;
  // On false nothing is deleted and the cursor stays where it was.
  sub_.Delete();
  return true;
}

std::unique_ptr<TableRowGroupStore> MakeTableFilterStore(molvex::TMolvexTable& impType,
                                                         molvex::TMolvexTable& impFilter) {
  return std::make_unique<TableRowGroupStore>(impType, ImpTypeFields(), impFilter, ImpFilterFields());
}

std::unique_ptr<TableRowGroupStore> MakeTableStyleRowStore(molvex::TMolvexTable& journal,
                                                           molvex::TMolvexTable& format) {
  return std::make_unique<TableRowGroupStore>(journal, JournalFields(), format, FormatFields());
}

// Both module factories bind the module's shared tables, so every store made this way moves the
// same cursors.
std::unique_ptr<TableRowGroupStore> MakeModuleFilterStore(core::TDataModule1& module) {
  return MakeTableFilterStore(*module.Table_imp_type, *module.Table_imp_filter);
}

std::unique_ptr<TableRowGroupStore> MakeModuleStyleRowStore(core::TDataModule1& module) {
  return MakeTableStyleRowStore(*module.Table_journal, *module.Table_format);
}

}  // namespace lumora::importexport
