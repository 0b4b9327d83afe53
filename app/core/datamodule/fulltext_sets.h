#pragma once
// What the data module's two full-text sets index and how: the table, its
// index field, the field list file, the words table's prefix, the rich-text
// field and the word delimiters. The data module builds its sets from these,
// and `kx-tool build` reads the same values, so an index made at
// installation time is the one the desktop program would make.
//
// | set        | table | index field | field list               | words | rich text | delimiters             |
// |------------|-------|-------------|--------------------------|-------|-----------|------------------------|
// | references | bib   | Ref_ID      | Global\fldFldName.txt    | wb_   | Ref_doc   | default, "<<<" ">>>"   |
// | notes      | note  | Note_ID     | Global\n_fldFldName.txt  | wn_   | Note      | default                |

#include <string>
#include <string_view>

namespace lumora {
class TField;
}  // namespace lumora
namespace lumora::fulltext {
class TkxEngine;
}  // namespace lumora::fulltext

namespace lumora::core {

struct FullTextSet {
  std::string TableName;
  std::string IndexFieldName;
  // Installation-relative, as InstallPaths::resolve takes it.
  std::string FieldListFile;
  // The words table is this prefix and the database name, in index/.
  std::string WordsPrefix;
  // The field that holds rich text: indexed by its text, not its codes.
  std::string RichTextFieldName;
  // In caret notation, as the engines' WordDelims take them.
  std::string WordDelims;
};

const FullTextSet& ReferencesFullText();
const FullTextSet& NotesFullText();
// The set whose table is tableName (compared without case); nullptr for
// any other table.
const FullTextSet* FullTextSetOfTable(std::string_view tableName);

// The OnProcessField feed of a set's text links: the rich-text field, when
// not null, goes to the engine as the lines of its text (RtfFieldToLines);
// every other field takes the engine's standard processing.
void FeedFullTextField(const FullTextSet& set, fulltext::TkxEngine& engine, TField& field);

// The OnMinIndex answer of a set's text links: the lowest record index is
// 0, so the engine never reads the first key to learn it.
inline constexpr int kFullTextMinIndex = 0;

}  // namespace lumora::core
