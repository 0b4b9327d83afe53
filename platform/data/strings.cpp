/*
 * Builds every TStrings operation out of six primitives (Count, Get, Put, Insert, Delete, Clear),
 * so TStringList only stores lines in a vector and checks indexes. Bulk operations wrap their work
 * in BeginUpdate/EndUpdate, so listeners get one OnChanging before and one OnChange after. A
 * catch-and-rethrow keeps the update count balanced when a primitive throws. The name=value
 * helpers split each line at its first '=' and match names through SameNameText.
 */
#include "platform/data/strings.h"

#include "platform/data/utf8_text.h"

namespace lumora {

TStrings::~TStrings() = default;

int TStrings::Add(const std::string& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  try {
    for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
  // Without this guard, Clear would empty the source before it is copied and leave both empty.
  if (&other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameNameText(Get(i), s)) return i;
  return -1;
}

// Unlike IndexOf, this compares lines exactly, case included.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    // A break follows every line, the last included: lines "a" and "b" give "a\nb\n".
    text += lineBreak_;
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        Add(std::string(text.substr(start)));
        break;
      }
      Add(std::string(text.substr(start, end - start)));
      start = end + 1;
      // A CR directly followed by LF counts as one break, so "a\r\nb" gives two lines while
      // "a\n\nb" gives three with an empty middle one. A break at the very end leaves start equal
      // to the size, which ends the loop with no empty line.
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::Names(int index) const {
  std::string line = Get(index);
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string line = Get(index);
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string line = Get(i);
    std::size_t eq = line.find('=');
    // Lines without '=' have no name and are skipped, so a line "Key" alone never matches the name
    // "Key".
    if (eq != std::string::npos && SameNameText(std::string_view(line).substr(0, eq), name))
      return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, const std::string& value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line(name);
  line += '=';
  line += value;
  if (i < 0)
    Add(line);
  else
    Put(i, line);
}

void TStrings::BeginUpdate() {
  // Changing runs while the count is still 0, the only state in which it fires OnChanging. Changed
  // likewise fires only when EndUpdate brings the count back to 0.
  if (updateCount_ == 0) Changing();
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate is ignored rather than driving the count negative.
  if (updateCount_ == 0) return;
  --updateCount_;
  if (updateCount_ == 0) Changed();
}

void TStrings::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

void TStrings::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

TStringList::~TStringList() = default;

void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return lines_[index];
}

void TStringList::Put(int index, const std::string& s) {
  // The index is checked before Changing, so a bad index throws without sending any notification.
  CheckIndex(index, Count());
  Changing();
  lines_[index] = s;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) {
  // The limit Count()+1 allows inserting at Count(), which is how Add appends.
  CheckIndex(index, Count() + 1);
  Changing();
  lines_.insert(lines_.begin() + index, s);
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  lines_.erase(lines_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list sends no notification.
  if (lines_.empty()) return;
  Changing();
  lines_.clear();
  Changed();
}

}  // namespace lumora
