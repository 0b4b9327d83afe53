#pragma once
// Ordered lists of text lines: TStrings is the interface every list of lines
// offers (lines by position, the whole Text, name=value lines, change
// notification), TStringList the list kept in memory. Loading and saving
// files is left to the system layer above.
//
// Text is UTF-8. Names and IndexOf compare without regard to case through
// the simple case mapping, never through a locale.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/object.h"

namespace lumora {

// A position outside the list: "List index out of bounds (%d)".
class EStringListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class TStrings : public TObject {
 public:
  ~TStrings() override;

  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int index) const { return Get(index); }
  // Appends a line; the result is its position.
  virtual int Add(const std::string& s);
  void AddStrings(const TStrings& other);
  // Replaces the lines with the other list's (one change notification).
  void Assign(const TStrings& other);
  // The first line equal to s without regard to case, or -1.
  virtual int IndexOf(std::string_view s) const;
  bool Equals(const TStrings& other) const;

  // Every line followed by LineBreak. Setting it splits at CR LF, LF or CR;
  // a break at the very end adds no empty line.
  std::string Text() const;
  void SetText(std::string_view text);
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

  // Name=value lines: the name is the text before the first '=' (empty for
  // a line without one).
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  // The value of the first line whose name equals name without regard to
  // case, "" when there is none.
  std::string Values(std::string_view name) const;
  // Sets the value of that line, appending "name=value" when there is none;
  // an empty value deletes the line.
  void SetValue(std::string_view name, const std::string& value);
  int IndexOfName(std::string_view name) const;

  // The outermost BeginUpdate sends OnChanging and the matching EndUpdate
  // one OnChange; changes in between notify nobody.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  // Descendants call these around every change.
  void Changing();
  void Changed();

 private:
  std::string lineBreak_ = "\n";
  int updateCount_ = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;

 private:
  void CheckIndex(int index, int limit) const;

  std::vector<std::string> lines_;
};

}  // namespace lumora
