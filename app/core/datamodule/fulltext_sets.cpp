/*
 * Each set is a function-local static, so it is built on the first call and the same object is
 * returned afterwards. FullTextSetOfTable picks one of the two by table name, and
 * FeedFullTextField sends a record's fields to the indexing engine.
 */
#include "app/core/datamodule/fulltext_sets.h"

#include "fulltext/kx_engine.h"
#include "fulltext/rtf_field_lines.h"
#include "fulltext/word_delims.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"

namespace lumora::core {

const FullTextSet& ReferencesFullText() {
  // The references set adds the control-character and high-character markers to the default
  // delimiters; the notes set uses the defaults alone.
  static const FullTextSet set{"bib",
                               "Ref_ID",
                               "Global\\fldFldName.txt",
                               "wb_",
                               "Ref_doc",
                               std::string(fulltext::kDefaultWordDelims) + std::string(fulltext::kControlCharsMarker) +
                                   std::string(fulltext::kHighCharsMarker)};
  return set;
}

const FullTextSet& NotesFullText() {
  static const FullTextSet set{"note", "Note_ID", "Global\\n_fldFldName.txt", "wn_", "Note",
                               std::string(fulltext::kDefaultWordDelims)};
  return set;
}

const FullTextSet* FullTextSetOfTable(std::string_view tableName) {
  // References are checked before notes; a name that matches neither gives nullptr.
  for (const FullTextSet* set : {&ReferencesFullText(), &NotesFullText()})
    if (SameNameText(set->TableName, tableName)) return set;
  return nullptr;
}

void FeedFullTextField(const FullTextSet& set, fulltext::TkxEngine& engine, TField& field) {
  // A null rich-text field is not converted; it falls through to the engine's standard
  // ProcessField.
  if (SameNameText(field.FieldName(), set.RichTextFieldName) && !field.IsNull()) {
    TStringList lines;
    fulltext::RtfFieldToLines(&field, &lines);
    engine.ProcessStrings(lines, true);
    return;
  }
  engine.ProcessField(&field);
}

}  // namespace lumora::core
