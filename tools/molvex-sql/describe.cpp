/*
 * Turns a table's layout into comparable text. PrintTableNames collects the default session's
 * table names for a database and sorts them with CompareNameText. PrintTableDescription reads the
 * open cursor's version, encryption, fields and index descriptors. TypeText gives each field's
 * words, and IndexText names an index's fields through their physical descriptors. Secondary
 * indexes are sorted by name, so the output does not depend on the slot order they were stored in.
 */
#include "tools/molvex-sql/describe.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/support/data_types.h"
#include "engine/support/field_desc.h"
#include "engine/support/utf8_text.h"
#include "platform/data/strings.h"

namespace molvex::tools {

namespace {

// A field's type in the words of the dialect's CREATE TABLE.
std::string TypeText(const TFieldDesc& field) {
  // The size text is built for every type but used only by the sized ones. For example, a dtBCD of
  // size 10 with 2 decimals gives "DECIMAL(10,2)", and a dtString of size 80 gives "CHAR(80)".
  const std::string size = std::to_string(field.FieldSize());
  switch (field.DataType()) {
    case dtString: return "CHAR(" + size + ")";
    case dtBytes: return "BYTES(" + size + ")";
    case dtVarBytes: return "VARBYTES(" + size + ")";
    case dtSmallInt: return "SMALLINT";
    case dtWord: return "WORD";
    case dtInteger: return field.SubType() == stAutoInc ? "AUTOINC" : "INTEGER";
    case dtLargeInt: return "LARGEINT";
    case dtFloat: return field.SubType() == stMoney ? "MONEY" : "FLOAT";
    case dtBCD: return "DECIMAL(" + size + "," + std::to_string(field.Decimals()) + ")";
    case dtDate: return "DATE";
    case dtTime: return "TIME";
    case dtTimestamp: return "TIMESTAMP";
    case dtBoolean: return "BOOLEAN";
    case dtBlob:
      switch (field.SubType()) {
        case stMemo: return "MEMO";
        case stGraphic: return "GRAPHIC";
        case stFormattedMemo: return "BLOB(0,3)";
        case stTypedBinary: return "BLOB(0,7)";
        default: return "BLOB";
      }
    // Unmapped types print as TYPE followed by their number, so nothing is silently dropped.
    default: return "TYPE" + std::to_string(field.DataType());
  }
}

std::string FieldName(const TDataCursor& cursor, std::uint16_t number) {
  TFieldDesc field;
  cursor.GetPhysicalFieldDescriptor(number, field);
  return std::string(field.FieldName());
}

std::string IndexText(const TDataCursor& cursor, const TIndexDesc& index) {
  std::string text;
  // At most 16 fields are listed. A field's DESC appears only when the whole index is not
  // descending, because then the "descending" option already covers it. For example, a unique,
  // ascending index on Year (descending) and Title gives "Year DESC, Title (unique)".
  for (int i = 0; i < index.FieldCount() && i < 16; ++i) {
    if (i > 0) text += ", ";
    text += FieldName(cursor, index.FieldNumber(i));
    if (index.FieldDescending(i) && !index.Descending()) text += " DESC";
  }
  std::vector<std::string> options;
  if (index.Descending()) options.push_back("descending");
  if (index.CaseInsensitive()) options.push_back("case-insensitive");
  if (index.Unique()) options.push_back("unique");
  if (!options.empty()) {
    text += " (";
    for (std::size_t i = 0; i < options.size(); ++i) text += (i > 0 ? ", " : "") + options[i];
    text += ")";
  }
  return text;
}

}  // namespace

void PrintTableNames(const std::string& database, std::ostream& out) {
  lumora::TStringList names;
  DefaultSession().GetTableNames(database, names);
  std::vector<std::string> sorted;
  for (int i = 0; i < names.Count(); ++i) sorted.push_back(names[i]);
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return CompareNameText(a, b) < 0; });
  for (const std::string& name : sorted) out << name << '\n';
}

void PrintTableDescription(TDataCursor& cursor, const std::string& table, std::ostream& out) {
  out << "table: " << table << '\n';
  out << "user version: " << cursor.GetUserMajorVersion() << '.' << cursor.GetUserMinorVersion() << '\n';
  out << "encrypted: " << (cursor.IsEncrypted() ? "yes" : "no") << '\n';
  // Field numbers start at 1, as the descriptors count them.
  for (std::uint16_t n = 1; n <= cursor.GetFieldCount(); ++n) {
    TFieldDesc field;
    cursor.GetPhysicalFieldDescriptor(n, field);
    out << "field " << n << ": " << field.FieldName() << ' ' << TypeText(field) << (field.Required() ? " NOT NULL" : "")
        << '\n';
  }
  // An internal primary index means the table has no key of its own, so none is printed. Otherwise
  // the key is index slot 0.
  if (cursor.HasInternalPrimaryIndex()) {
    out << "primary key: none\n";
  } else {
    TIndexDesc primary;
    cursor.GetIndexDescriptor(0, primary);
    out << "primary key: " << IndexText(cursor, primary) << '\n';
  }
  std::vector<std::pair<std::string, std::string>> indexes;
  // Secondary indexes occupy slots 1 to GetIndexCount and are printed in name order, not slot
  // order.
  for (std::uint8_t n = 1; n <= cursor.GetIndexCount(); ++n) {
    TIndexDesc index;
    cursor.GetIndexDescriptor(n, index);
    indexes.emplace_back(std::string(index.Name()), IndexText(cursor, index));
  }
  std::sort(indexes.begin(), indexes.end(),
            [](const auto& a, const auto& b) { return CompareNameText(a.first, b.first) < 0; });
  for (const auto& [name, text] : indexes) out << "index " << name << ": " << text << '\n';
  TIndexDesc text;
  // The text index has its own slot, and a descriptor with no fields means there is none.
  cursor.GetIndexDescriptor(kSysTextSlot, text);
  out << "text index: " << (text.FieldCount() == 0 ? std::string("none") : IndexText(cursor, text)) << '\n';
}

void PrintLockedTableDescription(const std::string& table, std::ostream& out) {
  // Only the name and the encryption line are printed, because nothing more can be read without
  // the password.
  out << "table: " << table << '\n' << "encrypted: yes (the rest needs the table's password)\n";
}

}  // namespace molvex::tools
