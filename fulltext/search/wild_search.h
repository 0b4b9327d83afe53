#pragma once
// TkxWildSearch: words with wildcards, sound-alike (like) searches and
// international searches, by scanning the words table.
//
// A scan positions the words table on the first row not below the
// pattern's literal prefix (the part before the first AnyChar or OneChar)
// and reads rows until one no longer begins with the prefix. A pattern that
// starts with a wildcard scans from the first row, or, when the words table
// has the reverse field and the pattern ends with literal text, the reverse
// index from that reversed suffix on. A like search scans the like index
// for the word's sound-alike key.
//
// International: words are compared folded (accents dropped, word_text.h).
// Words are stored upper-cased in byte order, where an accented letter
// sorts after every unaccented one, so a prefix scan would stop long before
// MÜLLER when looking for MULLER. An international scan therefore reads the
// whole words table and keeps every row whose folded word the folded
// pattern matches.

#include <string>

#include "fulltext/search/basic_search.h"

namespace lumora::fulltext {

enum class TkxWordsIndex : int;

class TkxWildSearch : public TkxModeSearch {
 public:
  using TkxModeSearch::TkxModeSearch;

 protected:
  // slLike: like search; a word with AnyChar or OneChar, or any word under
  // International: wildcard search; else exact.
  void SearchWord(const std::string& word) override;
  void WildcardSearch(const std::string& pattern);
  void LikeSearch(const std::string& word);
  bool HasWildcard(const std::string& word) const;

 private:
  // Scans the words table for the pattern on the index in use (the word
  // index, or the like index for a like key).
  void Scan(const std::string& pattern, bool likeKeys);
};

}  // namespace lumora::fulltext
