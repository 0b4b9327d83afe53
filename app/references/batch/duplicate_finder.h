#pragma once
// The duplicate finder without its window: references of the list that
// repeat another on the ticked fields, exactly (keys compared without
// regard to case) or by a similarity threshold (80 to 100 percent). Of
// every group the row nearest the end of the list survives. Duplicates are
// marked (Ref_mark "D") or removed through the soft delete, so a wrong
// fuzzy match can be undone from the recycle store.

#include <string>
#include <string_view>
#include <vector>

#include "app/references/batch/batch_rows.h"

namespace lumora::references {

inline constexpr std::string_view kDuplicateQuestion = "Do you want to examine duplicates before deletion?";
inline constexpr std::string_view kRetrieveAllFirst = "It is recommended to retrieve all records first.";
inline constexpr std::string_view kNoDuplicates = "No duplicate records were found in current list";
inline constexpr std::string_view kDuplicatesMarked = " duplicate records were marked in current list";

// For each ticked field in order, " " + its text with a-z upper-cased.
std::string duplicateKey(const std::vector<TFieldText>& fields, const std::vector<std::string>& tickedFields);

// Ratcliff/Obershelp similarity in percent, over characters; 0 when either
// text is empty or 256 characters or longer.
int similarity(std::string_view a, std::string_view b);
// The number of characters the two texts have in common by that method.
long long matchingCharacters(std::string_view a, std::string_view b);

struct TDuplicateRun {
  bool Fuzzy = false;
  int Threshold = 95;
  // Field names of the ticked items, in list order.
  std::vector<std::string> Fields;
};

struct TDuplicateResult {
  int Count = 0;
  bool Marked = false;
};

// Start: the advice when the list is not the whole table, the question
// (Yes marks, No deletes), the pass, then the closing message (none after a
// deletion with a count: the caller runs the list again; after marking the
// caller sorts the list by authors).
TDuplicateResult FindDuplicates(BatchRows& rows, BatchFeedback& feedback, citation::Prompter& prompter,
                                const TDuplicateRun& run);

}  // namespace lumora::references
