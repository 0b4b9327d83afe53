#pragma once
// A list of UTF-8 texts kept in the case-insensitive collation order of a
// language and sort: the word lists of full-text indexing and the stop words
// of a table. Each item carries a 32-bit number (a count or a position).
//
// While Sorted is set, Add places a text where Find says it belongs, so the
// list stays in collation order. LanguageId and SortId are set by the owner
// before use; changing them does not re-sort the list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace molvex {

// What Add does with a text that compares equal to an item already there.
enum class TDuplicates {
  Ignore,  // keep the list as it is and answer the item's position
  Accept,  // add it next to its equals
};

class TLanguageStringList {
 public:
  struct TItem {
    std::string Text;
    std::uint32_t Number = 0;
  };

  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;

  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const std::string& Strings(std::size_t index) const { return items_.at(index).Text; }
  std::uint32_t Numbers(std::size_t index) const { return items_.at(index).Number; }
  void SetNumber(std::size_t index, std::uint32_t number) { items_.at(index).Number = number; }
  const TItem& operator[](std::size_t index) const { return items_.at(index); }

  bool Sorted() const { return sorted_; }
  // Setting Sorted sorts the list.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  void SetCapacity(std::size_t capacity) { items_.reserve(capacity); }

  // Sorted: inserts at the Find position (or, for an ignored duplicate,
  // changes nothing) and returns the item's position. Unsorted: appends.
  std::size_t Add(std::string_view text, std::uint32_t number = 0);
  // Inserts at index (at most Count()). On a sorted list, index must be the
  // position Find gave for this text, or the order breaks. Insert and
  // Delete throw std::out_of_range for an index past the list, as the
  // accessors do.
  void Insert(std::size_t index, std::string_view text, std::uint32_t number = 0);
  void Delete(std::size_t index);
  void Clear() { items_.clear(); }

  // Sorts the items by case-insensitive collation; equal items keep their
  // relative order.
  void Sort();

  // Binary search for text by case-insensitive collation. True when found;
  // position is then the match (the first of equal items when duplicates
  // are accepted), otherwise where the text would be inserted. Meaningful
  // only while the list is in order.
  bool Find(std::string_view text, std::size_t& position) const;

  // The same search over the items from position on, comparing only the
  // first `length` characters of item and text: finds the first item that
  // begins with the prefix, whatever the duplicates setting. The final
  // position is written back (where the prefix would go when not found).
  bool FindPrefix(std::string_view text, std::size_t& position, std::size_t length) const;

  // Position of the first item equal to text by the list's collation; -1
  // when none. Searches by Find when sorted, item by item otherwise.
  long IndexOf(std::string_view text) const;

 private:
  int CompareTexts(std::string_view a, std::string_view b, std::size_t length) const;
  bool Search(std::string_view text, std::size_t& position, std::size_t low,
              std::size_t length, bool firstOfEquals) const;

  std::vector<TItem> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::Ignore;
};

}  // namespace molvex
