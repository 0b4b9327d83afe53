#pragma once
// The vocabulary source (data/vocab) read into memory and checked.
//
//   bib_fields.tsv          one row per field of bib, in the table's field order
//   reftypes.tsv            reference types and their numbers
//   labels/<Type>.tsv       a type's labels, one row per label-scheme field
//   lists/<table>/<name>.txt  field lists of the other tables, one field a line
//
// LoadVocab refuses an inconsistent source with a VocabError naming the file
// and line, before anything is generated. The checks and the reasons behind
// each limit are listed in data/vocab/README.md.

#include <string>
#include <vector>

#include "tools/lumora-datagen/sql_types.h"

namespace lumora::vocab {

// The label grid of the Options dialog has 70 rows (one header) and 60
// columns (field names, generic labels and one column per other type).
inline constexpr size_t kMaxSchemeFields = 69;
inline constexpr size_t kMaxTypesBesidesGeneric = 58;
// Previews and editors relabel only from a label file of at least 35 lines.
inline constexpr size_t kMinSchemeFields = 35;

// The import posts the type into this name ahead of the generic labels.
inline constexpr const char* kReferenceTypeImportName = "Reference Type";
inline constexpr const char* kGenericType = "Generic";
// The record's own number: in the label scheme, but never imported.
inline constexpr const char* kRecordIdField = "Ref_ID";
// The preview entry that stands for a record's links.
inline constexpr const char* kLinksEntry = "Links";

struct BibField {
  std::string name;
  SqlType type;
  int scheme = 0;  // 1-based position in the label scheme, 0 = not in it
  std::string generic_label;
  std::string display_label;  // empty: not in fields.txt
  std::string tag;            // tag of the own tag file, empty for none
  bool text_index = false;
  int grid = 0;  // 1-based column of the shipped grid list, 0 = none
  bool spell = false;
  bool dup = false;
  int line = 0;  // line in bib_fields.tsv
};

struct RefType {
  std::string name;
  int id = 0;
  int line = 0;
};

struct TypeLabels {
  std::string type;
  std::string file;
  std::vector<std::string> labels;         // parallel to the label scheme
  std::vector<std::string> import_labels;  // parallel to the label scheme
};

struct FieldList {
  std::string table;  // the table whose fields it names
  std::string name;   // the generated file is Global/<name>.txt
  std::string file;
  std::vector<std::string> entries;
  std::vector<int> lines;
};

struct Vocab {
  std::string dir;
  std::vector<BibField> fields;     // table order
  std::vector<size_t> scheme;       // indexes into fields, in label-scheme order
  std::vector<RefType> types;       // as listed, Generic included
  std::vector<TypeLabels> labels;   // one per type other than Generic, in type order
  std::vector<FieldList> lists;     // sorted by table, then name

  std::string FieldsFile() const { return dir + "/bib_fields.tsv"; }
};

// Reads and checks the source folder; raises VocabError.
Vocab LoadVocab(const std::string& dir);

// The columns that every reference list carries besides its grid columns;
// a grid field may not be one of them.
const std::vector<std::string>& ListKeyColumns();

// Whether the import posts into the field (every scheme field but the
// record's own number).
bool IsImportField(const BibField& field);

// Whether a list of `table` may hold the "Links" entry (the preview rows of
// tasks, charts and categories).
bool ListTakesLinksEntry(const std::string& table);

}  // namespace lumora::vocab
