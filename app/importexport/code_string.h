#pragma once
// Code strings: the settings of import filters and output styles packed into
// one text field.
//
//   code      two lower-case letters; its value stands between the code
//             followed by "(" and ")" followed by the code: "sr(0)sr"
//   list      every item followed by "; ", the last one included:
//             "rs(TI; Title; )rs"; an empty list is "rs()rs"
//   section   "repDetail[ " entries "]repDetail", each entry
//             key "{ " body "}" key "; "
//
// A code is read by the first occurrence of its markers anywhere in the
// string, so codes may stand in any order and a missing one reads as empty.
// Section entries are read one after the other, each from where the
// previous one ended, so two entries with the same key, or a key that
// begins a later key, each read back their own body. An entry that is not
// found there is looked for from the start of the section, as older strings
// are read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::importexport {

// The value of code in s: the text between the first code + "(" and the
// first ")" + code; empty when either is missing or they stand the wrong way
// round.
std::string ReadCode(std::string_view s, std::string_view code);

// code + "(" + value + ")" + code.
std::string CodeText(std::string_view code, std::string_view value);

// The items of a list value: each text before a "; ", up to the last "; "
// (a rest without "; " is not an item).
std::vector<std::string> ReadList(std::string_view value);

// Every item followed by "; ".
std::string ListText(const std::vector<std::string>& items);

// Walks the entries of one section ("repDetail", "comDetail") of a code
// string, entry by entry in the order of the key list.
class SectionReader {
 public:
  // The section of s between word + "[" and the first "]" + word after it
  // (to the end of s when the closing word is missing); no section when the
  // opening word is missing.
  SectionReader(std::string_view s, std::string_view word);

  // The body of the next entry with this key: the text after key + "{ " up
  // to "}" + key. The entry is consumed with its "; ". Empty when the key has
  // no entry.
  std::string Next(std::string_view key);

 private:
  std::string section_;
  std::size_t pos_ = 0;
};

// key + "{ " + body + "}" + key + "; ".
std::string SectionEntryText(std::string_view key, std::string_view body);

// word + "[ " + entries + "]" + word.
std::string SectionText(std::string_view word, std::string_view entries);

// Reads the items of a parse sequence body one after the other:
//   item "( bp(" before ")bp ap(" after ")ap )" item "; "
// so an item named twice keeps its own texts.
class SequenceItemReader {
 public:
  // The body after its "sq(...)sq" part.
  explicit SequenceItemReader(std::string_view body);
  // The texts of the next entry of item: before and after.
  void Next(std::string_view item, std::string& before, std::string& after);

 private:
  std::string body_;
  std::size_t pos_ = 0;
};

}  // namespace lumora::importexport
