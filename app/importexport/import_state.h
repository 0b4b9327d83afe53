#pragma once
// What lives as long as the Import/Export dialog: the regular-expression
// object with the last compiled expression and the last input, page-count
// mode, the case-word list and the field-label and column-name lists; and
// what one run of an import keeps: its log, its flags and the warnings it
// has given once.
//
// The pattern operations are here because they share the expression and
// the last input:
//   checkRemoveInstTxt  the pattern without its annotations: "<[" ... "]>",
//                       then "[<" ... ">]", each pair only when both markers
//                       stand in this order
//   posRE               the position (characters, from 1) of the first match
//                       of a pattern in a text, 0 for none: a plain pattern
//                       is searched for literally and exactly; "RE(x)RE" at
//                       the pattern's start is the expression x; "RE(" any
//                       other place gives 0. The text searched with an
//                       expression becomes the last input.
//   lengthRE            the length (characters) of the match of a pattern:
//                       a plain pattern's own length, an expression's first
//                       match in the last input, 0 otherwise.
//   matchRE             posRE and then lengthRE of one pattern and text in
//                       one search, with the pattern made ready beforehand
//                       (PreparePattern): what a filter's tags need, tested
//                       against every line of a file.
// An expression that does not compile never matches; one that reaches the
// match or depth limit counts as no match and writes one warning line per
// pattern and run.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/importexport/regex_matcher.h"
#include "platform/sys/format_settings.h"

namespace lumora::sys {
class Clock;
}

namespace lumora::importexport {

struct ImportLog {
  std::vector<std::string> lines;
  int errorCount = 0;
  int duplicateCount = 0;
};

struct ImportRunFlags {
  bool taggedPage = true;     // run from the "Tagged Plain Text" page
  bool delimitedRun = false;  // a delimited-text import
};

// The pattern without its annotations.
std::string checkRemoveInstTxt(std::string_view pattern);

// A pattern made ready for many texts: its annotations removed, its kind
// known and its expression compiled.
struct PreparedPattern {
  enum class Kind { kNever, kPlain, kExpression };
  Kind kind = Kind::kNever;
  std::string pattern;        // without annotations
  int plainLength = 0;        // characters of a plain pattern (its lengthRE)
  RegexMatcher::Handle compiled;  // of an expression
};

// What posRE and lengthRE give for one pattern and text.
struct PatternMatch {
  int position = 0;  // characters from 1; 0 for none
  int length = 0;
};

class ImportState {
 public:
  // A date text in the user's short date format that converts (the check of
  // normalised dates); the default reads it with the format settings.
  using DateCheck = std::function<bool(std::string_view)>;

  explicit ImportState(sys::FormatSettings settings = {}, sys::Clock* clock = nullptr);

  // A new run: empty log, the flags, no warnings given yet, the case-word
  // list to be read again.
  void StartRun(ImportRunFlags flags);
  const ImportRunFlags& Flags() const { return flags_; }
  ImportLog& Log() { return log_; }
  const ImportLog& Log() const { return log_; }

  // A record warning: the line on the tagged page only, then an empty line,
  // and the error counter raised.
  void RecordWarning(const std::string& line);
  // A warning line of the run, once per key.
  void WarnOnce(const std::string& key, const std::string& line);

  int posRE(std::string_view pattern, std::string_view text);
  int lengthRE(std::string_view pattern);
  PreparedPattern PreparePattern(std::string_view pattern);
  PatternMatch matchRE(const PreparedPattern& pattern, std::string_view text);
  const std::string& LastInput() const { return lastInput_; }
  RegexMatcher& Regex() { return regex_; }

  // Page-count mode: cleared when the dialog is created, never afterwards.
  bool PageCountMode = false;

  // The case-word list: from a file, read once per run (a missing file is
  // an empty list and one warning line), or given directly; empty until
  // one of the two is set.
  void SetCaseWordFile(std::string path);
  void SetCaseWords(std::vector<std::string> words);
  const std::vector<std::string>& CaseWords();

  // The data field labels and their columns, line for line.
  void SetFieldLists(std::vector<std::string> labels, std::vector<std::string> columns);
  // Reads both lists from files; false when one cannot be read.
  bool LoadFieldLists(const std::string& labelsPath, const std::string& columnsPath);
  // The column of a label (without regard to case); empty when unknown.
  std::string ColumnOfLabel(std::string_view label) const;
  const std::vector<std::string>& FieldLabels() const { return labels_; }
  const std::vector<std::string>& FieldColumns() const { return columns_; }

  // The generic field names and their bib columns, line for line: the
  // generic label file and the generic column-name file of the
  // reference-type folder, given directly or read from the folder
  // ("generic.txt", "genFldName.txt") at the first look-up, once for the
  // state's life (a list that cannot be read is empty, with one warning
  // line).
  void SetGenericFieldLists(std::vector<std::string> labels, std::vector<std::string> columns);
  void SetRefTypesDir(std::string dir);
  // The bib column (lower case) that receives a generic field name:
  // "Reference Type" gives ref_type, a name of the generic list (without
  // regard to case) its column, any other name custom_1. Web mode applies
  // the web server's fixed table first.
  std::string returnTabFldName(std::string_view genericName, bool webMode = false);

  const sys::FormatSettings& Settings() const { return settings_; }
  sys::Clock* Clock() const { return clock_; }
  void SetDateCheck(DateCheck check) { dateCheck_ = std::move(check); }
  bool CheckDate(std::string_view text) const;

 private:
  RegexMatcher regex_;
  std::string lastInput_;
  ImportRunFlags flags_;
  ImportLog log_;
  std::set<std::string> warned_;
  std::string caseWordFile_;
  bool caseWordsFromFile_ = false;
  bool caseWordsRead_ = false;
  std::vector<std::string> caseWords_;
  // Look-ups without regard to case, run for every field of every record:
  // each list's lower-cased names lead to their first line.
  using LowerCaseIndex = std::unordered_map<std::string, std::size_t>;
  static LowerCaseIndex IndexOf(const std::vector<std::string>& names);
  std::vector<std::string> labels_, columns_;
  LowerCaseIndex labelIndex_;
  std::string refTypesDir_;
  bool genericRead_ = false;
  std::vector<std::string> genericLabels_, genericColumns_;
  LowerCaseIndex genericIndex_;
  sys::FormatSettings settings_;
  sys::Clock* clock_;
  DateCheck dateCheck_;
};

}  // namespace lumora::importexport
