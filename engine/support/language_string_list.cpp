#include "engine/support/language_string_list.h"

#include <algorithm>
#include <stdexcept>

#include "engine/support/collation.h"

namespace molvex {

int TLanguageStringList::CompareTexts(std::string_view a, std::string_view b,
                                      std::size_t length) const {
  return LocaleCompareStrings(LanguageId, SortId, a, b, length, true);
}

// low..high is the window still open (high one past the last candidate).
// On a match high moves below it; unless the first of the equals is wanted,
// low stops there too, which ends the loop at that match. Otherwise the loop
// goes on to the first of the equals.
bool TLanguageStringList::Search(std::string_view text, std::size_t& position, std::size_t low,
                                 std::size_t length, bool firstOfEquals) const {
  bool found = false;
  std::size_t high = items_.size();
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    int c = CompareTexts(items_[mid].Text, text, length);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid;
      if (c == 0) {
        found = true;
        if (!firstOfEquals) low = mid;
      }
    }
  }
  position = low;
  return found;
}

bool TLanguageStringList::Find(std::string_view text, std::size_t& position) const {
  return Search(text, position, 0, 0, duplicates_ == TDuplicates::Accept);
}

// Many items share a prefix even in a list without duplicates, so the
// search always goes on to the first of them: stopping at whichever match
// the halving meets first would skip the words before it.
bool TLanguageStringList::FindPrefix(std::string_view text, std::size_t& position,
                                     std::size_t length) const {
  return Search(text, position, std::min(position, items_.size()), length, true);
}

void TLanguageStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const TItem& a, const TItem& b) {
    return CompareTexts(a.Text, b.Text, 0) < 0;
  });
}

void TLanguageStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

std::size_t TLanguageStringList::Add(std::string_view text, std::uint32_t number) {
  if (!sorted_) {
    items_.push_back({std::string(text), number});
    return items_.size() - 1;
  }
  std::size_t position;
  if (Find(text, position) && duplicates_ == TDuplicates::Ignore) return position;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position),
                {std::string(text), number});
  return position;
}

void TLanguageStringList::Insert(std::size_t index, std::string_view text, std::uint32_t number) {
  if (index > items_.size()) throw std::out_of_range("TLanguageStringList::Insert");
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), {std::string(text), number});
}

void TLanguageStringList::Delete(std::size_t index) {
  if (index >= items_.size()) throw std::out_of_range("TLanguageStringList::Delete");
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

long TLanguageStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    std::size_t position;
    return Find(text, position) ? static_cast<long>(position) : -1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (CompareTexts(items_[i].Text, text, 0) == 0) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace molvex
