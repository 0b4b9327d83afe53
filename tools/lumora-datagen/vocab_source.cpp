/*
 * Reads the vocabulary source folder into a Vocab and raises VocabError, naming the file and the
 * line where there is one, at the first inconsistency. LoadVocab runs four loaders on one shared
 * Vocab: fields from bib_fields.tsv, which also fix the label scheme; types from reftypes.tsv; one
 * label file per type, checked against that scheme and type list; and the optional field lists.
 * UniqueTexts does the case-insensitive duplicate checks of each column. It remembers the first
 * line of each text, so a duplicate error names both lines.
 */
#include "tools/lumora-datagen/vocab_source.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>

#include "tools/lumora-datagen/source_text.h"
#include "tools/lumora-datagen/vocab_error.h"

namespace lumora::vocab {

namespace fs = std::filesystem;

const std::vector<std::string>& ListKeyColumns() {
  // Grid fields may not be one of these columns; the match ignores case.
  static const std::vector<std::string> kColumns = {
      "Ref_ID",   "Priority", "Ref_type", "Ref_type_ID", "Ref_mark", "Date_created",
      "Ref_read", "Categories", "Deleted", "Ref_order",  "Parent",   "Parent_order"};
  return kColumns;
}

// Every field except the record-ID field takes part in the import files.
bool IsImportField(const BibField& field) { return !SameText(field.name, kRecordIdField); }

bool ListTakesLinksEntry(const std::string& table) {
  // Table names match without regard to case, so "Task" passes too.
  return SameText(table, "task") || SameText(table, "chart") || SameText(table, "category");
}

namespace {

// A field or table name the SQL scanner reads as a plain name.
bool IsPlainName(std::string_view name) {
  // Must be 1 to 31 characters, beginning with an ASCII letter or underscore and followed by
  // letters, digits or underscores. "Year_pub" passes; "2nd" and "Ref-ID" do not.
  if (name.empty() || name.size() > 31) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

std::optional<int> ParseCount(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts only plain decimal digits filling the whole text. "12" gives 12, while "", "-1", "+1",
  // "12a" and values past int all give nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

void RequireHeader(const std::string& path, const std::vector<SourceRow>& rows,
                   const std::vector<std::string>& header) {
  // A file with no rows is refused before the first row is touched.
  if (rows.empty()) RaiseAt(path, 0, "no header row");
  const SourceRow& first = rows.front();
  RequireColumns(path, first, header.size());
  for (size_t i = 0; i < header.size(); ++i) {
    // Header cells must match exactly, case included.
    if (first.cells[i] != header[i]) {
      RaiseAt(path, first.line, "header column " + std::to_string(i + 1) + " must read \"" + header[i] + "\"");
    }
  }
}

// Keeps the first line of each text seen (without regard to case) and
// raises on a second one.
class UniqueTexts {
 public:
  explicit UniqueTexts(std::string what) : what_(std::move(what)) {}
  void Add(const std::string& path, int line, const std::string& text) {
    const auto [it, added] = seen_.emplace(FoldCase(text), line);
    if (added) return;
    // A stored line of 0 can only come from Reserve, so this case means a reserved text rather
    // than a duplicate.
    if (it->second == 0) RaiseAt(path, line, what_ + " \"" + text + "\" is reserved for the import's reference type");
    RaiseAt(path, line, "duplicate " + what_ + " \"" + text + "\" (first on line " + std::to_string(it->second) + ")");
  }
  // A text no entry may use; line 0 marks it reserved.
  void Reserve(const std::string& text) { seen_.emplace(FoldCase(text), 0); }

 private:
  std::string what_;
  // Maps the case-folded text to the line where it first appeared, or to 0 when the text is
  // reserved.
  std::map<std::string, int> seen_;
};

// The flags are a comma-separated list. "grid:2,dup" sets grid to 2 and dup to true. An empty
// piece, as in "dup,", is refused as the unknown flag "", and grid:0 is refused.
void ReadFlags(const std::string& path, int line, const std::string& text, BibField& field) {
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // When no comma is left, comma - start wraps around and substr takes the rest of the text.
    const std::string flag = text.substr(start, comma - start);
    if (flag == "text") {
      field.text_index = true;
    } else if (flag == "spell") {
      field.spell = true;
    } else if (flag == "dup") {
      field.dup = true;
    } else if (flag.starts_with("grid:")) {
      const auto n = ParseCount(std::string_view(flag).substr(5));
      if (!n || *n == 0) RaiseAt(path, line, "grid flag needs a column number: \"" + flag + "\"");
      field.grid = *n;
    } else {
      RaiseAt(path, line, "unknown flag \"" + flag + "\"");
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void LoadFields(Vocab& vocab) {
  const std::string path = vocab.FieldsFile();
  const std::vector<SourceRow> rows = ReadSourceRows(path);
  RequireHeader(path, rows, {"name", "type", "scheme", "generic label", "display label", "tag", "flags"});
  UniqueTexts names("field"), generic("generic label"), display("display label"), tags("tag"),
      scheme("scheme position"), grid("grid column");
  // The first line of import/Generic.txt is kReferenceTypeImportName, so no generic label may use
  // that text.
  generic.Reserve(kReferenceTypeImportName);
  for (size_t r = 1; r < rows.size(); ++r) {
    const SourceRow& row = rows[r];
    RequireColumns(path, row, 7);
    BibField f;
    f.line = row.line;
    f.name = row.cells[0];
    if (!IsPlainName(f.name)) RaiseAt(path, row.line, "\"" + f.name + "\" is not a field name");
    names.Add(path, row.line, f.name);
    const auto type = ParseSqlType(row.cells[1]);
    if (!type) RaiseAt(path, row.line, "unknown SQL type \"" + row.cells[1] + "\"");
    f.type = *type;
    if (!row.cells[2].empty()) {
      const auto pos = ParseCount(row.cells[2]);
      if (!pos || *pos == 0) RaiseAt(path, row.line, "scheme position must be a number from 1: \"" + row.cells[2] + "\"");
      f.scheme = *pos;
      // Uniqueness is checked on the parsed number, so "09" and "9" collide.
      scheme.Add(path, row.line, std::to_string(*pos));
    }
    f.generic_label = row.cells[3];
    // A scheme position and a generic label must come together, or both be absent.
    if ((f.scheme != 0) != !f.generic_label.empty()) {
      RaiseAt(path, row.line, "a field of the label scheme needs a generic label, and only such a field has one");
    }
    if (!f.generic_label.empty()) generic.Add(path, row.line, f.generic_label);
    f.display_label = row.cells[4];
    if (!f.display_label.empty()) display.Add(path, row.line, f.display_label);
    f.tag = row.cells[5];
    if (!f.tag.empty()) {
      // A tag is exactly two characters from A–Z or 0–9, for example "VL".
      const bool two = f.tag.size() == 2 && std::all_of(f.tag.begin(), f.tag.end(), [](char c) {
                         return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                       });
      if (!two) RaiseAt(path, row.line, "a tag is two capital letters or digits: \"" + f.tag + "\"");
      tags.Add(path, row.line, f.tag);
    }
    ReadFlags(path, row.line, row.cells[6], f);
    if (f.grid != 0) {
      grid.Add(path, row.line, std::to_string(f.grid));
      for (const std::string& key : ListKeyColumns()) {
        if (SameText(key, f.name)) RaiseAt(path, row.line, f.name + " is a key column of the reference list, not a grid field");
      }
    }
    if (f.spell && f.generic_label.empty()) RaiseAt(path, row.line, "the spelling list names generic labels; " + f.name + " has none");
    if (f.dup && f.display_label.empty()) RaiseAt(path, row.line, "the duplicate list names display labels; " + f.name + " has none");
    // Checked only after all flags are read, since the flags may come in any order.
    if (f.text_index && !IsTextType(f.type)) RaiseAt(path, row.line, "the text index takes text fields; " + f.name + " is " + SqlTypeText(f.type));
    vocab.fields.push_back(std::move(f));
  }
  if (vocab.fields.empty()) RaiseAt(path, 0, "no fields");

  // With the positions sorted, each one must equal its index plus one. For positions {1, 2, 4},
  // the check at k = 2 finds 4 and reports position 3 as missing, at the line of the field holding
  // 4.
  std::vector<size_t> order;
  for (size_t i = 0; i < vocab.fields.size(); ++i) {
    if (vocab.fields[i].scheme != 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return vocab.fields[a].scheme < vocab.fields[b].scheme; });
  for (size_t k = 0; k < order.size(); ++k) {
    const BibField& f = vocab.fields[order[k]];
    if (f.scheme != static_cast<int>(k + 1)) {
      RaiseAt(path, f.line, "scheme positions must run 1, 2, 3 ... without a gap; position " + std::to_string(k + 1) + " is missing");
    }
  }
  // Only reached with no gaps, so order[kMaxSchemeFields] is the field at position
  // kMaxSchemeFields + 1, and its line is named.
  if (order.size() > kMaxSchemeFields) {
    RaiseAt(path, vocab.fields[order[kMaxSchemeFields]].line,
            "more than " + std::to_string(kMaxSchemeFields) + " fields in the label scheme");
  }
  if (order.size() < kMinSchemeFields) {
    RaiseAt(path, 0, "the label scheme needs at least " + std::to_string(kMinSchemeFields) + " fields, it has " + std::to_string(order.size()));
  }
  std::vector<int> grid_columns;
  for (const BibField& f : vocab.fields) {
    if (f.grid != 0) grid_columns.push_back(f.grid);
  }
  std::sort(grid_columns.begin(), grid_columns.end());
  // A duplicate grid column was already refused by UniqueTexts, so here only gaps remain to catch;
  // they are reported without a line.
  for (size_t k = 0; k < grid_columns.size(); ++k) {
    if (grid_columns[k] != static_cast<int>(k + 1)) RaiseAt(path, 0, "grid columns must run 1, 2, 3 ... without a gap");
  }
  // Holds indices into vocab.fields in scheme order; the later loaders and BuildOutputFiles rely
  // on that order.
  vocab.scheme = std::move(order);
}

// A type name becomes a file name; it may not hold what a file name cannot,
// nor clash with the other files of the reference-type folder.
void CheckTypeName(const std::string& path, int line, const std::string& name) {
  // Only space characters count as outer blanks.
  if (name.empty()) RaiseAt(path, line, "empty type name");
  if (name.front() == ' ' || name.back() == ' ') RaiseAt(path, line, "type name \"" + name + "\" has outer blanks");
  if (name.find_first_of("/\\:*?\"<>|") != std::string::npos) {
    RaiseAt(path, line, "type name \"" + name + "\" holds a character a file name cannot hold (/ \\ : * ? \" < > |)");
  }
  // "." and ".." are compared exactly, the two folder file names without regard to case.
  if (name == "." || name == ".." || SameText(name, "genFldName") || SameText(name, "refTypes")) {
    RaiseAt(path, line, "type name \"" + name + "\" is taken by a file of the reference-type folder");
  }
}

void LoadTypes(Vocab& vocab) {
  const std::string path = vocab.dir + "/reftypes.tsv";
  const std::vector<SourceRow> rows = ReadSourceRows(path);
  RequireHeader(path, rows, {"name", "id"});
  // IDs are checked for duplicates as the cell text, which is also what the error quotes.
  UniqueTexts names("type"), ids("type ID");
  bool generic = false;
  for (size_t r = 1; r < rows.size(); ++r) {
    const SourceRow& row = rows[r];
    RequireColumns(path, row, 2);
    RefType t;
    t.line = row.line;
    t.name = row.cells[0];
    CheckTypeName(path, row.line, t.name);
    names.Add(path, row.line, t.name);
    const auto id = ParseCount(row.cells[1]);
    if (!id) RaiseAt(path, row.line, "type ID must be a number from 0: \"" + row.cells[1] + "\"");
    t.id = *id;
    ids.Add(path, row.line, row.cells[1]);
    if (t.name == kGenericType) generic = true;
    vocab.types.push_back(std::move(t));
    // Checked as each row is added, so the error names the first row past kMaxTypesBesidesGeneric
    // plus Generic.
    if (vocab.types.size() > kMaxTypesBesidesGeneric + 1) {
      RaiseAt(path, row.line, "more than " + std::to_string(kMaxTypesBesidesGeneric) + " types besides Generic");
    }
  }
  // Generic must be spelled exactly, although the duplicate check on type names ignores case.
  if (!generic) RaiseAt(path, 0, "the type \"Generic\" is missing");
}

// Reads vocab.types and vocab.scheme, so it must run after LoadFields and LoadTypes.
void LoadLabels(Vocab& vocab) {
  const std::string dir = vocab.dir + "/labels";
  std::set<std::string> expected;
  for (const RefType& t : vocab.types) {
    if (t.name == kGenericType) continue;
    expected.insert(t.name + ".tsv");
    TypeLabels labels;
    labels.type = t.name;
    labels.file = dir + "/" + t.name + ".tsv";
    // Types are checked in reftypes.tsv order before the stray scan below, so a missing file is
    // reported ahead of any stray one.
    if (!fs::is_regular_file(labels.file)) RaiseAt(labels.file, 0, "missing: every type but Generic needs its labels");
    const std::vector<SourceRow> rows = ReadSourceRows(labels.file);
    if (rows.empty()) RaiseAt(labels.file, 0, "no header row");
    // The header's column count decides whether the optional import-label column is present; every
    // row must then have that many columns.
    const bool with_import = rows.front().cells.size() == 3;
    RequireHeader(labels.file, rows,
                  with_import ? std::vector<std::string>{"field", "label", "import label"}
                              : std::vector<std::string>{"field", "label"});
    const size_t columns = with_import ? 3 : 2;
    UniqueTexts seen("label"), imports("import label");
    imports.Reserve(kReferenceTypeImportName);
    for (size_t r = 1; r < rows.size(); ++r) {
      const SourceRow& row = rows[r];
      RequireColumns(labels.file, row, columns);
      // Data row r holds scheme position r, so the rows must follow the scheme's order.
      const size_t k = r - 1;
      if (k >= vocab.scheme.size()) {
        RaiseAt(labels.file, row.line, "more rows than the " + std::to_string(vocab.scheme.size()) + " fields of the label scheme");
      }
      const BibField& field = vocab.fields[vocab.scheme[k]];
      if (!SameText(row.cells[0], field.name)) {
        RaiseAt(labels.file, row.line, "row for \"" + row.cells[0] + "\" where the label scheme has " + field.name);
      }
      const std::string& label = row.cells[1];
      // Without a third column, the import label is the same as the label.
      const std::string& import_label = with_import ? row.cells[2] : label;
      // An empty label marks an unused field and is left out of the duplicate check.
      if (!label.empty()) seen.Add(labels.file, row.line, label);
      // The record-ID field's import label is not written to any import file, so it is not
      // checked.
      if (!import_label.empty() && IsImportField(field)) {
        imports.Add(labels.file, row.line, import_label);
      }
      labels.labels.push_back(label);
      labels.import_labels.push_back(import_label);
    }
    if (labels.labels.size() != vocab.scheme.size()) {
      // A short file is reported at its last row, which is the header line when there are no data
      // rows.
      const int last = rows.back().line;
      RaiseAt(labels.file, last, std::to_string(labels.labels.size()) + " label rows, the label scheme has " +
                                     std::to_string(vocab.scheme.size()) + " fields");
    }
    vocab.labels.push_back(std::move(labels));
  }
  // The labels folder can only be absent when Generic is the only type, since any other type's
  // missing file is refused above.
  if (!fs::is_directory(dir)) return;
  std::vector<std::string> stray;
  // Any entry not expected is stray, subfolders and Generic.tsv included. Sorting makes the
  // reported name independent of directory order.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!expected.contains(name)) stray.push_back(name);
  }
  if (!stray.empty()) {
    std::sort(stray.begin(), stray.end());
    RaiseAt(dir + "/" + stray.front(), 0, "no type of reftypes.tsv has this file (Generic's labels are in bib_fields.tsv)");
  }
}

void LoadLists(Vocab& vocab) {
  const fs::path dir = fs::path(vocab.dir) / "lists";
  // The lists folder is optional; without it the Vocab has no lists.
  if (!fs::is_directory(dir)) return;
  std::vector<fs::path> files;
  for (const auto& table : fs::directory_iterator(dir)) {
    if (!table.is_directory()) RaiseAt(table.path().string(), 0, "lists/ holds one folder per table");
    for (const auto& file : fs::directory_iterator(table.path())) files.push_back(file.path());
  }
  // Sorting the paths makes both the list order and the first error independent of directory
  // order.
  std::sort(files.begin(), files.end());
  // Names the generator writes from bib_fields.tsv and reftypes.tsv.
  std::set<std::string> taken = {"fields", "fldfldname", "bibgridflds", "spell_fields", "dupcheckfields", "ref_type"};
  for (const fs::path& p : files) {
    FieldList list;
    list.file = p.string();
    list.table = p.parent_path().filename().string();
    list.name = p.stem().string();
    // The file name, without .txt, becomes the output name Global/<name>.txt.
    if (p.extension() != ".txt" || !IsPlainName(list.name)) RaiseAt(list.file, 0, "a list file is named <name>.txt");
    if (!IsPlainName(list.table)) RaiseAt(list.file, 0, "\"" + list.table + "\" is not a table name");
    if (!taken.insert(FoldCase(list.name)).second) RaiseAt(list.file, 0, "another list or generated file has the name " + list.name);
    UniqueTexts seen("entry");
    for (const SourceRow& row : ReadSourceRows(list.file)) {
      // Each list row holds one column: a plain field name or kLinksEntry.
      RequireColumns(list.file, row, 1);
      const std::string& entry = row.cells[0];
      if (entry == kLinksEntry && !ListTakesLinksEntry(list.table)) {
        RaiseAt(list.file, row.line, "only the preview lists of tasks, charts and categories have a \"Links\" row");
      }
      if (entry != kLinksEntry && !IsPlainName(entry)) RaiseAt(list.file, row.line, "\"" + entry + "\" is not a field name");
      seen.Add(list.file, row.line, entry);
      list.entries.push_back(entry);
      list.lines.push_back(row.line);
    }
    // A file with no rows is refused.
    if (list.entries.empty()) RaiseAt(list.file, 0, "empty list");
    vocab.lists.push_back(std::move(list));
  }
}

}  // namespace

Vocab LoadVocab(const std::string& dir) {
  Vocab vocab;
  vocab.dir = dir;
  if (!fs::is_directory(dir)) RaiseAt(dir, 0, "not a folder");
  // The order is required: each loader reads what the earlier ones stored in vocab.
  LoadFields(vocab);
  LoadTypes(vocab);
  LoadLabels(vocab);
  LoadLists(vocab);
  return vocab;
}

}  // namespace lumora::vocab
