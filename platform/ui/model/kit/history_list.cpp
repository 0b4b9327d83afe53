/*
 * Keeps a newest-first list of strings capped at cap_, where Same compares texts either exactly or
 * after UTF-8 upper-casing. Add moves a match, or inserts the new text, at index 0 and trims the
 * tail. Load and Save pass the items through a string-list file as they are, without applying the
 * cap.
 */
#include "platform/ui/model/kit/history_list.h"

#include <algorithm>

#include "platform/data/strings.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/string_list_file.h"

namespace lumora::ui {

namespace {

std::string Upper(std::string s) {
  Utf8UpperCaseInPlace(s.data(), s.size());
  return s;
}

}  // namespace

HistoryList::HistoryList(int cap, bool caseSensitive) : cap_(std::max(1, cap)), caseSensitive_(caseSensitive) {}

bool HistoryList::Same(const std::string& a, const std::string& b) const {
  if (caseSensitive_) return a == b;
  // Texts of different byte lengths are never the same, and the length check runs before either
  // text is upper-cased.
  return a.size() == b.size() && Upper(a) == Upper(b);
}

int HistoryList::IndexOf(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (Same(items_[i], text)) return i;
  return -1;
}

bool HistoryList::Add(const std::string& text) {
  if (text.empty()) return false;
  int at = IndexOf(text);
  // Only an exact match already on top leaves the list alone. With "foo" on top, Add("FOO") erases
  // it, inserts "FOO" and returns true.
  if (at == 0 && items_[0] == text) return false;
  if (at >= 0) items_.erase(items_.begin() + at);
  items_.insert(items_.begin(), text);
  // resize drops every entry past cap_, which can be more than one after Load; the constructor
  // keeps cap_ at 1 or more.
  if (Count() > cap_) items_.resize(cap_);
  return true;
}

void HistoryList::Remove(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void HistoryList::Load(const std::string& path) {
  TStringList lines;
  sys::LoadStringList(path, lines);
  items_.clear();
  for (int i = 0; i < lines.Count(); ++i) items_.push_back(lines[i]);
}

void HistoryList::Save(const std::string& path) const {
  TStringList lines;
  for (const auto& item : items_) lines.Add(item);
  sys::SaveStringList(path, lines);
}

}  // namespace lumora::ui
