#pragma once
// Reading the tab-separated source files of data/vocab.
//
// A source file is UTF-8 (a leading byte-order mark is skipped), with LF or
// CR LF line ends. Lines starting with "#" are comments and empty lines are
// skipped; every other line is a row of cells separated by TAB. A cell may
// hold no control character: a CR inside a line or any other byte below
// 0x20 is refused, so no label can carry a line break into the generated
// files.

#include <string>
#include <vector>

namespace lumora::vocab {

struct SourceRow {
  int line = 0;                    // 1-based line number in the file
  std::vector<std::string> cells;  // split at TAB
};

// Reads and splits a whole file; raises VocabError ("path: cannot be read",
// "path:line: ...") for an unreadable file, invalid UTF-8 or a control
// character.
std::vector<SourceRow> ReadSourceRows(const std::string& path);

// Splits text the same way (for tests and for files already in memory).
std::vector<SourceRow> SplitSourceText(const std::string& path, const std::string& text);

// Raises "path:line: expected N columns, found M" unless the row has exactly
// `count` cells.
void RequireColumns(const std::string& path, const SourceRow& row, size_t count);

// ASCII case folding: field names, type names and labels compare without
// regard to case the way the programs look them up.
std::string FoldCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

}  // namespace lumora::vocab
