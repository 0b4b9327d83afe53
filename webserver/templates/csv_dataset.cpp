/*
 * Loads a CSV file as an in-memory dataset. The whole file is read into a string, and ParseCsv
 * splits it into rows of cells. The first row becomes one string field per cell, and each later
 * row is appended as a record before the cursor is moved to the first record.
 */
#include "webserver/templates/csv_dataset.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"

namespace lumora::web {

namespace {

// Size given to every string field.
constexpr int kFieldSize = 1000;

// any marks a line that had content, so a blank line yields no row, while a line holding only ""
// or "," does. Example: the line a,"b""c" gives the cells a and b"c. A quote inside an unquoted
// cell also switches quoting: a"b,c"d gives the single cell ab,cd.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // A CR LF pair ends the line once rather than twice.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::unique_ptr<TMemDataSet> LoadCsvDataSet(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot open file \"" + path + "\"");
  std::ostringstream text;
  text << file.rdbuf();
  const auto rows = ParseCsv(text.str());
  if (rows.empty()) throw std::runtime_error("No header row in \"" + path + "\"");

  auto set = std::make_unique<TMemDataSet>();
  // find_last_of returns npos with no '/', and npos + 1 wraps to 0, so the whole path is kept.
  // Example: "data/2x-list.v1.csv" becomes "2x-list", then "2x_list", then "_2x_list".
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) c = '_';
  }
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name = "_" + name;
  set->SetName(name);
  for (const std::string& field : rows[0]) set->FieldDefs().Add(field, TFieldType::ftString, kFieldSize);
  set->Open();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    set->Append();
    // Cells beyond the header's count are dropped, and fields missing from a short row are left
    // unset.
    for (std::size_t i = 0; i < rows[r].size() && i < rows[0].size(); ++i) {
      set->FieldByName(rows[0][i])->SetAsString(rows[r][i]);
    }
    set->Post();
  }
  set->First();
  return set;
}

}  // namespace lumora::web
