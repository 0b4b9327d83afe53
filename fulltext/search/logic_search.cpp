#include "fulltext/search/logic_search.h"

#include "fulltext/word_text.h"

namespace lumora::fulltext {

namespace {

void DefaultTokens(TStringList& tokens) {
  tokens.Clear();
  for (const char* t : {"and", "or", "not", "like", "near"}) tokens.Add(t);
}

}  // namespace

TkxLogicSearch::TkxLogicSearch(TComponent* AOwner) : TkxProximitySearch(AOwner) { DefaultTokens(tokens_); }

void TkxLogicSearch::SetTokens(const TStrings& tokens) {
  if (tokens.Count() == 0)
    DefaultTokens(tokens_);
  else
    tokens_.Assign(tokens);
}

std::string TkxLogicSearch::Token(TkxToken token) const {
  const int i = static_cast<int>(token);
  if (i < tokens_.Count() && !tokens_[i].empty()) return NormalizedText(tokens_[i]);
  TStringList defaults;
  DefaultTokens(defaults);
  return NormalizedText(defaults[i]);
}

void TkxLogicSearch::RunSearch() {
  if (logic_ == slExpression || logic_ == slSmart) logic_ = slAnd;
  SearchText(SearchFor());
}

}  // namespace lumora::fulltext
