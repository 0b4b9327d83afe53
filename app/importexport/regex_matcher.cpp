/*
 * Runs filter patterns through PCRE2. Compile looks an expression up in a most-recently-used list
 * and moves a hit to the front. Otherwise it compiles with UTF, invalid-UTF tolerance and dot-all,
 * pushes the result to the front, and drops the tail past kRegexCacheSize. Each compiled form owns
 * its match data. Every search passes the matcher's one match context, which carries the match and
 * depth limits. Find reports the whole match as byte offset and length.
 */
#include "app/importexport/regex_matcher.h"

#include <list>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace lumora::importexport {

struct RegexMatcher::Compiled {
  Compiled() = default;
  ~Compiled() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  std::string expression;
  pcre2_code* code = nullptr;  // null: the pattern does not compile
  pcre2_match_data* data = nullptr;
};

struct RegexMatcher::Impl {
  // Entries are shared pointers, so a handle dropped from the list stays valid for whoever still
  // holds it.
  std::list<Handle> kept;  // used last first
  pcre2_match_context* context = nullptr;
};

RegexMatcher::RegexMatcher() : impl_(new Impl) {
  impl_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl_->context, kRegexMatchLimit);
  pcre2_set_depth_limit(impl_->context, kRegexDepthLimit);
}

RegexMatcher::~RegexMatcher() {
  pcre2_match_context_free(impl_->context);
  delete impl_;
}

RegexMatcher::Handle RegexMatcher::Compile(std::string_view expression) {
  std::list<Handle>& kept = impl_->kept;
  auto it = kept.begin();
  while (it != kept.end() && (*it)->expression != expression) ++it;
  if (it != kept.end()) {
    // splice moves the node to the front without copying, so existing handles are unaffected.
    kept.splice(kept.begin(), kept, it);
    return kept.front();
  }
  auto c = std::make_shared<Compiled>();
  c->expression.assign(expression);
  // Patterns that fail to compile are counted as well.
  ++compilations_;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  c->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL, &error, &errorOffset, nullptr);
  if (c->code) c->data = pcre2_match_data_create_from_pattern(c->code, nullptr);
  // If match data cannot be created, the code is freed, so the entry behaves as a bad pattern
  // while still being kept.
  if (c->code && !c->data) {
    pcre2_code_free(c->code);
    c->code = nullptr;
  }
  kept.push_front(c);
  // With 64 kept, compiling a 65th drops the one used longest ago.
  if (kept.size() > kRegexCacheSize) kept.pop_back();
  return c;
}

RegexMatcher::Result RegexMatcher::Find(std::string_view expression, std::string_view text) {
  return Find(*Compile(expression), text);
}

RegexMatcher::Result RegexMatcher::Find(Compiled& c, std::string_view text) {
  Result result;
  if (!c.code) {
    result.status = Status::kBadPattern;
    return result;
  }
  const int rc =
      pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, c.data, impl_->context);
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
    result.status = Status::kLimit;
    return result;
  }
  if (rc < 0) return result;  // no match, or an error of the search: nothing found
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c.data);
  if (ovector[1] < ovector[0]) return result;  // \K past the end: treat as no match
  result.status = Status::kMatch;
  // The offset and length are in bytes, not characters.
  result.offset = ovector[0];
  result.length = ovector[1] - ovector[0];
  return result;
}

}  // namespace lumora::importexport
