#pragma once
// The sort and filter windows without their windows: the sort items and
// the sort text they give, the return to the current reference after a
// sort, the filter conditions, Apply, the filter history and the go-to
// searches.
//
// Filter values go into the expression through sql_text.h.

#include <string>
#include <string_view>
#include <vector>

namespace lumora {
class TDataSet;
}

namespace lumora::references {

class FieldMap;

// The display names of the grid fields (and "Priority", "Ref_mark"),
// sorted, "None" first. A name without a line in the field map is left out.
std::vector<std::string> sortItems(const std::vector<std::string>& gridFields, const FieldMap& fields);
// The direction a level takes when chosen: descending for "Year" and any
// display name containing "Date".
bool sortDefaultAscending(std::string_view displayName);

struct TSortLevel {
  std::string DisplayName = "None";
  bool Ascending = true;
};
// The sort text of the three levels: the first chosen level is field +
// " ASC " or " DESC", every later chosen level ", " + field + " ASC " or
// " DESC ". All "None" keeps current.
std::string sortText(const std::vector<TSortLevel>& levels, const FieldMap& fields, std::string_view current);

// The list the sort window re-runs.
class TSortList {
 public:
  virtual ~TSortList() = default;
  virtual std::string CurrentRefId() = 0;
  virtual int RowCount() = 0;
  virtual void Reopen() = 0;
  virtual void SetFilterText(const std::string& text) = 0;
  virtual bool FindFirst() = 0;
};
// OK's run: reopen the list, return to the reference that was current
// when the list has fewer than 1000 rows. Returns whether the sort
// toggle shows (the sort text is not empty).
bool applySort(TSortList& list, std::string_view refSortField);

// Fields whose filter takes the range page.
bool filterUsesRange(std::string_view displayName);

struct TFilterAddition {
  std::string Text;     // the new filter box text
  std::string Message;  // shown instead, Text then unchanged
};
struct TFilterInput {
  bool Range = false;
  std::string Value, Start, End;
  bool Partial = true;
};
TFilterAddition filterAdd(std::string_view filterText, std::string_view field, const TFilterInput& input);
inline constexpr const char* kFilterYearMessage = "Please enter a whole number for Year.";

// Apply: the options of the list's filter and the text set on it; the
// history gains the text at the top. Does nothing for an empty text.
// Returns whether it applied.
bool applyFilter(TDataSet& list, std::string_view text, bool caseSensitive, std::vector<std::string>& history,
                 std::string& refFilterText);
// OK in filter mode: the history trimmed to 20 entries by its last one.
void trimFilterHistory(std::vector<std::string>& history);
inline constexpr const char* kSavedFilterFile = "global\\savedFilter.txt";
// Clear: filter off and emptied.
void clearFilter(TDataSet& list, std::string& refFilterText);

enum class TFilterFind { First, Next, Prior, Last };
// A go-to search: "" when found, else the message, and the list's filter
// text back to refFilterText.
std::string filterFind(TDataSet& list, std::string_view text, bool caseSensitive, TFilterFind kind,
                       const std::string& refFilterText);
inline constexpr const char* kNoRecordMessage = "No record found.";
inline constexpr const char* kNoPreviousRecordMessage = "No previous record found.";

}  // namespace lumora::references
