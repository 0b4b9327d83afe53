#pragma once
// HistoryList: the items of a history box (searches, folders), newest
// first. Adding an entry puts it on top; an entry already present moves
// there instead of appearing twice (compared without regard to case unless
// told otherwise); past the cap the oldest entries drop. Loading and saving
// go through the text-list files, one entry a line, and keep the file's
// lines as they are: the cap applies when an entry is added.

#include <string>
#include <vector>

namespace lumora::ui {

class HistoryList {
 public:
  // The caps the program uses: most histories keep 10 entries, the
  // toolbar searches 20.
  static constexpr int kShortCap = 10;
  static constexpr int kLongCap = 20;

  explicit HistoryList(int cap = kShortCap, bool caseSensitive = false);

  // Puts text on top; an empty text changes nothing. Answers whether the
  // list changed.
  bool Add(const std::string& text);
  // The index of an entry, -1 when absent.
  int IndexOf(const std::string& text) const;
  void Remove(int index);
  void Clear() { items_.clear(); }

  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  int Cap() const { return cap_; }

  // Replaces the entries by the file's lines (a missing file: none).
  void Load(const std::string& path);
  void Save(const std::string& path) const;

 private:
  bool Same(const std::string& a, const std::string& b) const;

  int cap_;
  bool caseSensitive_;
  std::vector<std::string> items_;
};

}  // namespace lumora::ui
