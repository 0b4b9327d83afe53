/*
 * Runs expression and smart searches as byte code. The query, with its operator tokens (user ones
 * or and, or, not, like, near), is compiled by TkxQueryCompiler and executed on a stack whose
 * items are plain text, the live result (MatchBits), a saved copy (StackBits) or no condition
 * (Ignored). Only one operand can live in result_ at a time, so SaveValue copies earlier live
 * items before result_ is reused. Other logics go to SearchText; slSmart falls back to a plain AND
 * search when the query has a syntax error and no written operator.
 */
#include "fulltext/search/logic_search.h"

#include <utility>

#include "fulltext/kx_error.h"
#include "fulltext/search/query_compiler.h"
#include "fulltext/word_text.h"
#include "platform/data/utf8_text.h"

namespace lumora::fulltext {

namespace {

// Token indexes this list by the TkxToken value, so the order here is the one those values refer
// to.
void DefaultTokens(TStringList& tokens) {
  tokens.Clear();
  for (const char* t : {"and", "or", "not", "like", "near"}) tokens.Add(t);
}

// Trims bytes up to the space (control characters and spaces) at both ends; bytes of multi-byte
// UTF-8 characters are above that and stay.
std::string Trimmed(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

}  // namespace

TkxLogicSearch::TkxLogicSearch(TComponent* AOwner) : TkxProximitySearch(AOwner) { DefaultTokens(tokens_); }

void TkxLogicSearch::SetTokens(const TStrings& tokens) {
  // An empty list restores the defaults.
  if (tokens.Count() == 0)
    DefaultTokens(tokens_);
  else
    tokens_.Assign(tokens);
}

std::string TkxLogicSearch::Token(TkxToken token) const {
  const int i = static_cast<int>(token);
  // A missing or empty user token falls back to the default at the same index, e.g. a two-item
  // list gives user and and or tokens and default not, like and near.
  if (i < tokens_.Count() && !tokens_[i].empty()) return NormalizedText(tokens_[i]);
  TStringList defaults;
  DefaultTokens(defaults);
  return NormalizedText(defaults[i]);
}

std::vector<std::uint8_t> TkxLogicSearch::Compile(const std::string& query) {
  TkxQueryCompiler compiler(
      {Token(tkAnd), Token(tkOr), Token(tkNot), Token(tkLike), Token(tkNear)});
  // The error position and the operator flag are cleared first and, on failure, copied from the
  // compiler for RunSearch and callers.
  errorPosition_ = 0;
  operatorWritten_ = false;
  try {
    return compiler.Compile(NormalizedText(Trimmed(query)));
  } catch (...) {
    errorPosition_ = compiler.Position();
    operatorWritten_ = compiler.OperatorWritten();
    throw;
  }
}

void TkxLogicSearch::RunSearch() {
  if (logic_ != slExpression && logic_ != slSmart) {
    SearchText(SearchFor());
    return;
  }
  // A blank query finds nothing without being compiled.
  if (Trimmed(SearchFor()).empty()) {
    result_.Clear();
    return;
  }
  std::vector<std::uint8_t> code;
  try {
    code = Compile(SearchFor());
  } catch (const EExpression& e) {
    // Smart logic: a query that fails to compile and holds no operator is searched as a plain AND
    // of its words.
    if (logic_ == slSmart && e.Code() == kxeSyntaxError && !operatorWritten_) {
      logic_ = slAnd;
      SearchText(SearchFor());
      return;
    }
    // A query that does not compile finds nothing.
    result_.Clear();
    throw;
  }
  Run(code);
}

void TkxLogicSearch::AllRecords() {
  result_.Clear();
  InvertResult();
}

void TkxLogicSearch::SaveValue(std::vector<TItem>& stack) {
  // Every live item below the top becomes a saved copy; the top is left alone because it is the
  // operand the current step works on.
  for (std::size_t i = 0; i + 1 < stack.size(); ++i)
    if (stack[i].kind == TItem::TKind::MatchBits) {
      stack[i].kind = TItem::TKind::StackBits;
      stack[i].saved = result_;
    }
}

bool TkxLogicSearch::SearchAs(TSearchLogic logic, const std::string& text) {
  logic_ = logic;
  SearchText(text);
  // False when every word was ignored, so the item imposes no condition.
  return wordsSearched_ > 0;
}

bool TkxLogicSearch::SearchInto(TSearchLogic logic, const std::string& text) {
  TgnBits before = result_;
  if (SearchAs(logic, text)) return true;
  // Restoring matters because SearchText clears the result when no word was searched; e.g. x AND
  // an omit word would otherwise empty x.
  result_ = std::move(before);
  return false;
}

void TkxLogicSearch::Run(const std::vector<std::uint8_t>& code) {
  using TKind = TItem::TKind;
  std::vector<TItem> stack;
  auto need = [&](std::size_t n) {
    // Too few operands on the stack is a syntax error.
    if (stack.size() < n) RaiseKestrix(kxeSyntaxError);
  };
  // Execution stops as soon as the search is cancelled.
  for (std::size_t p = 0; p < code.size() && !Cancelled();) {
    const std::uint8_t op = code[p++];
    switch (op) {
      case qcWord: {
        std::string text;
        while (p < code.size() && code[p] != 0) text += static_cast<char>(code[p++]);
        ++p;
        stack.push_back({TKind::Text, NormalizedText(text), std::nullopt});
        break;
      }
      case qcPhrase:
      case qcNear: {
        need(op == qcNear ? 2 : 1);
        std::string text = stack.back().text;
        if (op == qcNear) {
          stack.pop_back();
          if (stack.back().kind != TKind::Text) RaiseKestrix(kxeSyntaxError);
          // NEAR joins the two texts into one search, e.g. "cat" and "dog" become "cat dog"
          // searched with slNear.
          text = stack.back().text + " " + text;
        }
        if (stack.back().kind != TKind::Text) RaiseKestrix(kxeSyntaxError);
        SaveValue(stack);
        // Phrase and near searches narrow, so they start from every bit.
        result_.SetAll();
        stack.back().kind = SearchAs(op == qcNear ? slNear : slPhrase, text) ? TKind::MatchBits : TKind::Ignored;
        break;
      }
      case qcLike:
      case qcNot: {
        need(1);
        TItem& top = stack.back();
        if (top.kind == TKind::Text) {
          SaveValue(stack);
          // LIKE narrows from every bit; NOT gathers from empty and inverts.
          if (op == qcLike)
            result_.SetAll();
          else
            result_.Clear();
          const bool searched = SearchAs(op == qcLike ? slLike : slNot, top.text);
          // NOT always yields bits: with no word searched, its empty result inverts to every
          // existing record.
          top.kind = searched || op == qcNot ? TKind::MatchBits : TKind::Ignored;
        } else if (op == qcNot) {
          // NOT of an operand that imposes no condition gives every record.
          if (top.kind == TKind::Ignored) {
            SaveValue(stack);
            AllRecords();
          } else {
            // A saved operand is brought back into result_ before inverting, after the live item
            // below is saved.
            if (top.kind == TKind::StackBits) {
              SaveValue(stack);
              result_ = *top.saved;
            }
            InvertResult();
          }
          top.kind = TKind::MatchBits;
          top.saved.reset();
        }
        break;
      }
      case qcAnd:
      case qcOr: {
        need(2);
        const bool isAnd = op == qcAnd;
        const TSearchLogic logic = isAnd ? slAnd : slOr;
        TItem y = std::move(stack.back());
        stack.pop_back();
        TItem& x = stack.back();
        // A saved left operand is restored, then the right one is searched into it or combined
        // with it bit by bit.
        if (x.kind == TKind::StackBits) {
          const TgnBits saved = std::move(*x.saved);
          if (y.kind == TKind::Ignored) {
            result_ = saved;
          } else if (y.kind == TKind::Text) {
            result_ = saved;
            SearchInto(logic, y.text);
          } else {
            if (y.kind == TKind::StackBits) result_ = *y.saved;
            if (isAnd)
              result_.AndWith(saved);
            else
              result_.OrWith(saved);
          }
          x.kind = TKind::MatchBits;
          x.saved.reset();
          break;
        }
        // Puts the live or ignored operand in x so one branch below handles both orders.
        if (x.kind != TKind::MatchBits && (y.kind == TKind::MatchBits || y.kind == TKind::Ignored)) std::swap(x, y);
        if (x.kind == TKind::MatchBits) {
          // y joins the current result; an ignored y changes nothing.
          if (y.kind == TKind::Text) SearchInto(logic, y.text);
          break;
        }
        const std::string text = x.kind == TKind::Ignored ? std::string() : x.text;
        SaveValue(stack);
        if (isAnd)
          result_.SetAll();
        else
          result_.Clear();
        if (y.kind == TKind::Ignored) {
          // Both operands impose nothing.
          x.kind = TKind::Ignored;
          break;
        }
        // Two text operands run as one search, e.g. cat AND dog becomes an slAnd search of "cat
        // dog".
        const bool searched = SearchAs(logic, text.empty() ? y.text : text + " " + y.text);
        x.kind = searched ? TKind::MatchBits : TKind::Ignored;
        break;
      }
      // Grouping adds nothing at run time; the end code stops the loop.
      case qcGroup: break;
      case qcEnd: p = code.size(); break;
      default: RaiseKestrix(kxeSyntaxError);
    }
  }
  if (stack.empty()) return;
  // A query of one text item, such as a single word, is searched as AND; one that imposes nothing
  // finds no records.
  if (stack.front().kind == TKind::Text) {
    result_.SetAll();
    SearchAs(slAnd, stack.front().text);
  } else if (stack.front().kind == TKind::Ignored) {
    result_.Clear();
  }
}

}  // namespace lumora::fulltext
