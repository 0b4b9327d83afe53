#pragma once
// TkxLogicSearch: the query language of slExpression and slSmart (words,
// quoted phrases, AND, OR, NOT, LIKE, NEAR and parentheses), compiled by
// TkxQueryCompiler and run on a stack against the word searches. Other
// logics pass through to the word searches.
//
// Stack items are tagged: a word text waiting to be searched; the match
// bits (the result bits hold this operand's value; at most one item);
// stack bits (an earlier value saved with the item); ignored (the operand
// was made only of words searches ignore, and imposes no condition). An
// operand that imposes no condition leaves the other operand's value as it
// is; NOT over one gives every record, as NOT over a stop word does.
//
// slSmart: a text that fails with "Syntax error" before any operator code
// was written (plain words, "cats dogs") is searched as slAnd instead.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fulltext/search/proximity_search.h"
#include "platform/data/strings.h"

namespace lumora::fulltext {

// The operator words by position.
enum TkxToken : int { tkAnd = 0, tkOr = 1, tkNot = 2, tkLike = 3, tkNear = 4 };

class TkxLogicSearch : public TkxProximitySearch {
 public:
  explicit TkxLogicSearch(TComponent* AOwner = nullptr);

  // "and", "or", "not", "like", "near" unless a list is assigned; an empty
  // list restores them.
  const TStringList& Tokens() const { return tokens_; }
  void SetTokens(const TStrings& tokens);
  // The operator word at a position, upper-cased.
  std::string Token(TkxToken token) const;

  // The code of a query text (trimmed and normalised first).
  std::vector<std::uint8_t> Compile(const std::string& query);
  // After a failed compilation: where it stopped, and whether an operator
  // code had been written.
  std::size_t ErrorPosition() const { return errorPosition_; }
  bool OperatorWritten() const { return operatorWritten_; }

 protected:
  void RunSearch() override;

 private:
  struct TItem {
    enum class TKind { Text, MatchBits, StackBits, Ignored };
    TKind kind = TKind::Text;
    std::string text;
    std::optional<TgnBits> saved;
  };
  void Run(const std::vector<std::uint8_t>& code);
  // The match bits item below the top gets a copy of the result.
  void SaveValue(std::vector<TItem>& stack);
  // Searches a text with a logic; false when no word of it was searched.
  bool SearchAs(TSearchLogic logic, const std::string& text);
  // The same, combining into the current result, which stays as it was when
  // no word was searched.
  bool SearchInto(TSearchLogic logic, const std::string& text);
  void AllRecords();

  TStringList tokens_;
  std::size_t errorPosition_ = 0;
  bool operatorWritten_ = false;
};

}  // namespace lumora::fulltext
