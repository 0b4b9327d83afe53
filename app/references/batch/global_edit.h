#pragma once
// Global Edit and Move or Copy Field without their windows: one field of
// many references changed at once, each reference located by Ref_ID (a
// reference that is gone is skipped) and every change posted.
//
// Case conversions touch only the letters A-Z and a-z; accented letters
// keep their case and count as boundaries.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::references {

class BatchRows;
class BatchFeedback;
class EditableSettings;

inline constexpr std::string_view kGlobalEditFieldKey = "global edit field";
inline constexpr std::string_view kSelectSourceField = "Please select the source field.";
inline constexpr std::string_view kSelectDestinationField = "Please select the destination field.";
inline constexpr std::string_view kSelectEditField = "Please select the field to edit.";
inline constexpr std::string_view kKeyNotWritable = "The record number Ref_ID cannot be changed.";

// The eight operations of Global Edit, in the order of its radio group.
enum class TGlobalEditOp {
  InsertBefore = 0,
  InsertAfter = 1,
  Replace = 2,
  Clear = 3,
  TitleCase = 4,
  SentenceCase = 5,
  LowerCase = 6,
  UpperCase = 7,
};

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
// Title case with the case-word list (compared exactly, first entry that
// applies decides).
std::string TitleCase(std::string_view text, const std::vector<std::string>& caseWords);
// Sentence case; every text starts afresh.
std::string SentenceCase(std::string_view text);
// The new value of one field by the operation; text is the text box.
std::string GlobalEditValue(TGlobalEditOp op, const std::string& value, const std::string& text,
                            const std::vector<std::string>& caseWords);

// Change is enabled: always for the case operations, for the others while
// the text box is not empty.
bool GlobalEditChangeEnabled(TGlobalEditOp op, std::string_view text);

// Change: every row of the list written, also when unchanged. Refused with
// a message when no field is chosen or the field is Ref_ID. Returns the
// number of rows written.
int GlobalEditChange(BatchRows& rows, BatchFeedback& feedback, const std::string& field, TGlobalEditOp op,
                     const std::string& text, const std::vector<std::string>& caseWords);

// The field display name to select when Global Edit opens: the setting's
// value; a missing setting is created as "Title".
std::string GlobalEditField(EditableSettings& settings);

enum class TMoveOption { InsertAfter = 0, InsertBefore = 1, ReplaceEntire = 2 };

struct TMoveRequest {
  // Field names; empty when nothing was chosen.
  std::string Source;
  std::string Destination;
  TMoveOption Option = TMoveOption::InsertAfter;
  bool Move = true;
  bool DontMoveEmpty = false;
};

// The new destination text by the option.
std::string MovedValue(TMoveOption option, const std::string& source, const std::string& destination,
                       bool dontMoveEmpty);

// Start: over the selected rows (all rows when fewer than two are
// selected). Ref_ID as source only copies; as destination it is refused.
// Returns the number of rows written.
int MoveOrCopyField(BatchRows& rows, BatchFeedback& feedback, TMoveRequest request);

}  // namespace lumora::references
