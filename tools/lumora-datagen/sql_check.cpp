/*
 * Compares a creation script's CREATE TABLE statements with the loaded vocabulary and returns
 * every difference as a message instead of stopping at the first. CheckSqlScript reads the file
 * whole and passes it to CheckSqlText, which parses the tables with ReadCreateTables, checks the
 * bib table with CheckBib and then each field list with CheckList; both append to one shared
 * problems vector. Only a script that cannot be read or parsed raises VocabError.
 */
#include "tools/lumora-datagen/sql_check.h"

#include <fstream>
#include <set>
#include <sstream>

#include "tools/lumora-datagen/source_text.h"
#include "tools/lumora-datagen/sql_script.h"
#include "tools/lumora-datagen/vocab_error.h"

namespace lumora::vocab {

namespace {

// The first table whose name matches ignoring ASCII case wins, so a later statement for the same
// table is never checked.
const TableDef* FindTable(const std::vector<TableDef>& tables, const std::string& name) {
  for (const TableDef& t : tables) {
    if (SameText(t.name, name)) return &t;
  }
  return nullptr;
}

void CheckBib(const Vocab& vocab, const std::string& path, const TableDef& bib, std::vector<std::string>& problems) {
  const std::string source = vocab.FieldsFile();
  const auto at = [&](int line) { return WhereText(path, line) + ": "; };
  // Fields pair by position: with 5 script columns and 7 source fields, the first 5 are compared
  // and the last 2 are reported as missing.
  const size_t common = std::min(bib.columns.size(), vocab.fields.size());
  for (size_t i = 0; i < common; ++i) {
    const ColumnDef& col = bib.columns[i];
    const BibField& f = vocab.fields[i];
    const std::string place = "bib field " + std::to_string(i + 1);
    if (!SameText(col.name, f.name)) {
      problems.push_back(at(col.line) + place + " is " + col.name + ", " + WhereText(source, f.line) + " has " + f.name +
                         " in that place");
      // After a name mismatch the type is not compared, since the column and the field are not the
      // same one.
      continue;
    }
    // An empty type means the type word was not a plain name or NormaliseSqlType did not accept
    // it; the raw type text is shown instead.
    if (!col.type) {
      problems.push_back(at(col.line) + "bib field " + col.name + " has the unknown type " + col.type_text);
    } else if (!(*col.type == f.type)) {
      problems.push_back(at(col.line) + "bib field " + col.name + " is " + SqlTypeText(*col.type) + ", " +
                         WhereText(source, f.line) + " says " + SqlTypeText(f.type));
    }
  }
  for (size_t i = common; i < bib.columns.size(); ++i) {
    problems.push_back(at(bib.columns[i].line) + "bib field " + bib.columns[i].name + " is not in " + source);
  }
  for (size_t i = common; i < vocab.fields.size(); ++i) {
    problems.push_back(at(bib.line) + "bib has no field " + vocab.fields[i].name + " (" +
                       WhereText(source, vocab.fields[i].line) + ")");
  }

  std::set<std::string> indexed;
  for (const std::string& name : bib.text_index) indexed.insert(FoldCase(name));
  // Without a TEXT INDEX clause the index messages point at the CREATE TABLE line.
  const int index_line = bib.text_index_line != 0 ? bib.text_index_line : bib.line;
  for (const BibField& f : vocab.fields) {
    // Erasing marks each source field as seen, so whatever stays in the set afterwards is a name
    // the index lists but the source lacks; duplicate script entries collapse into one.
    const bool in_script = indexed.erase(FoldCase(f.name)) > 0;
    if (f.text_index && !in_script) {
      problems.push_back(at(index_line) + "the bib text index lacks " + f.name + ", which " + WhereText(source, f.line) +
                         " flags \"text\"");
    } else if (!f.text_index && in_script) {
      problems.push_back(at(index_line) + "the bib text index holds " + f.name + ", which " + WhereText(source, f.line) +
                         " does not flag \"text\"");
    }
  }
  // The set holds folded names, so these are reported in lower case and in sorted order.
  for (const std::string& name : indexed) {
    problems.push_back(at(index_line) + "the bib text index names " + name + ", which is not a field of " + source);
  }
}

void CheckList(const FieldList& list, const std::string& path, const std::vector<TableDef>& tables,
               std::vector<std::string>& problems) {
  const TableDef* table = FindTable(tables, list.table);
  if (!table) {
    // No line is given because the missing table has no place in either file.
    problems.push_back(list.file + ": " + path + " has no CREATE TABLE statement for " + list.table);
    return;
  }
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const std::string& entry = list.entries[i];
    // The links entry is exempt only for the tables ListTakesLinksEntry accepts; in any other list
    // it must be a real column.
    if (entry == kLinksEntry && ListTakesLinksEntry(list.table)) continue;
    bool found = false;
    for (const ColumnDef& col : table->columns) found = found || SameText(col.name, entry);
    if (!found) {
      // list.lines runs parallel to list.entries and gives each entry's source line.
      problems.push_back(WhereText(list.file, list.lines[i]) + ": " + entry + " is not a field of " + list.table + " (" +
                         WhereText(path, table->line) + ")");
    }
  }
}

}  // namespace

std::vector<std::string> CheckSqlText(const Vocab& vocab, const std::string& script_path, const std::string& script) {
  const std::vector<TableDef> tables = ReadCreateTables(script_path, script);
  std::vector<std::string> problems;
  if (const TableDef* bib = FindTable(tables, "bib")) {
    CheckBib(vocab, script_path, *bib, problems);
  } else {
    problems.push_back(script_path + ": no CREATE TABLE statement for bib");
  }
  for (const FieldList& list : vocab.lists) CheckList(list, script_path, tables, problems);
  return problems;
}

std::vector<std::string> CheckSqlScript(const Vocab& vocab, const std::string& script_path) {
  // Binary mode hands the scanner the bytes as stored, so its LF count matches the file's lines.
  std::ifstream in(script_path, std::ios::binary);
  if (!in) RaiseAt(script_path, 0, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return CheckSqlText(vocab, script_path, text.str());
}

}  // namespace lumora::vocab
