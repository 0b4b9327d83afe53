#pragma once
// FindReplaceEngine: the find and replace tool of the references window
// without its window. It walks the rows of the list first to last,
// locating each reference by Ref_ID (a reference that is gone is skipped),
// and tests one named field or, for "Any Field", every field in table
// order. Find Next is a new search when the find text differs from the last
// successful one (from row 0), else a continuation: the same field after
// the last hit, then later fields (Any Field), then later rows; it never
// wraps. Replace writes the hit's replacement and continues; Replace All
// replaces every occurrence and reports the count.
//
// In replace mode "Any Field" leaves out the key Ref_ID, the stamps and the
// rich text Ref_doc: a replacement there would break links, the record's
// history or the document's control words. Ref_doc can still be named.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/references/batch/text_match.h"

namespace lumora::references {

class BatchRows;
class BatchFeedback;
class EditableSettings;

inline constexpr std::string_view kFinishedSearching = "Lumora has finished searching the database";
inline constexpr int kFindHistoryLimit = 20;

// A hit for the memo: list row, field (name and table index), and the
// selection in characters.
struct TFindHit {
  int Row = 0;
  std::string Field;
  int FieldIndex = 0;
  int Start = 0;
  int Length = 0;
};

// The history rule of both boxes: a known text (found without regard to
// case) moves to the top; a new one is inserted at the top and, when the
// list then holds more than 20 entries, the eleventh is removed. Empty
// texts are not kept.
void RememberFindText(std::vector<std::string>& history, const std::string& text);

// The label of the hit field: the reference type's label of the field, else
// its generic label, followed by "   (Editable)"; none when the field is not
// a generic field (the label then stays as it was).
std::optional<std::string> FieldNameLabel(std::string_view field, const std::vector<std::string>& genericFieldNames,
                                          const std::vector<std::string>& refTypeLabels,
                                          const std::vector<std::string>& genericLabels);

class FindReplaceEngine {
 public:
  static constexpr std::string_view kWholeWordKey = "form_findRep match whole word";
  static constexpr std::string_view kMatchCaseKey = "form_findRep match case";
  static constexpr std::string_view kRegExprKey = "form_findRep regexpr";

  FindReplaceEngine(BatchRows& rows, BatchFeedback& feedback, bool replaceMode);

  // The window's inputs.
  std::string FindText;
  std::string ReplaceText;
  // The field of the "Limit find operation to field" box; empty for "Any
  // Field".
  std::string FieldName;
  TMatchOptions Options;
  // The two boxes' histories, newest first.
  std::vector<std::string> FindHistory;
  std::vector<std::string> ReplaceHistory;

  bool ReplaceMode() const { return replaceMode_; }

  // Find Next; the hit, or none when the search ended (the finished message
  // was shown and the list is back on the row it was on).
  std::optional<TFindHit> FindNext();
  // Replace: the current hit replaced, then Find Next.
  std::optional<TFindHit> Replace();
  // Replace All; the number of replacements. A failing post still shows the
  // count message, then travels on.
  int ReplaceAll();
  // History update of the find box, and of the replace box in replace mode.
  void remFindRepl();

  // The three check boxes from the settings: a present key checks its box
  // when "yes"; a missing key leaves it unchecked and is not created.
  void ReadSettings(const EditableSettings& settings);
  // On close: "yes" or "no" written for each key that exists.
  void WriteSettings(EditableSettings& settings) const;

  // The search state.
  const std::string& findLastText() const { return findLastText_; }
  int findHitRow() const { return findHitRow_; }
  int findHitField() const { return findHitField_; }
  const std::string& findFieldText() const { return findFieldText_; }
  const std::string& findPattern() const { return findPattern_; }
  // findFieldText with the occurrences found so far masked by "|".
  const std::string& findRestText() const { return findRestText_; }

 private:
  bool Searchable(std::string_view field) const;
  std::optional<TFindHit> SearchRows(const TTextMatcher& matcher, int row, int firstField);
  TFindHit Hit(int row, const std::string& field, int fieldIndex, const TOccurrence& occurrence);
  void Finished(int rememberedRow);

  BatchRows& rows_;
  BatchFeedback& feedback_;
  bool replaceMode_;
  std::string findLastText_;
  int findHitRow_ = 0;
  int findHitField_ = 0;
  std::string findFieldText_;
  std::string findPattern_;
  std::string findRestText_;
  // The current hit in findFieldText (bytes) and where the next search in
  // that field starts.
  std::optional<TOccurrence> hit_;
  std::string hitField_;
  std::size_t nextFrom_ = 0;
};

}  // namespace lumora::references
