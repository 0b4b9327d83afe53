#pragma once
// TkxLogicSearch: the query language of slExpression and slSmart, and the
// operator words (Tokens). Other logics pass through to the word searches.

#include <string>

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

 protected:
  void RunSearch() override;

 private:
  TStringList tokens_;
};

}  // namespace lumora::fulltext
