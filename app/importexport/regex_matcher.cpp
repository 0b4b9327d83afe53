#include "app/importexport/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace lumora::importexport {

struct RegexMatcher::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
};

RegexMatcher::RegexMatcher() : impl_(new Impl) {
  impl_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl_->context, kRegexMatchLimit);
  pcre2_set_depth_limit(impl_->context, kRegexDepthLimit);
}

RegexMatcher::~RegexMatcher() {
  pcre2_match_data_free(impl_->data);
  pcre2_code_free(impl_->code);
  pcre2_match_context_free(impl_->context);
  delete impl_;
}

bool RegexMatcher::Prepare(std::string_view expression) {
  if (haveLast_ && expression == last_) return impl_->code != nullptr;
  pcre2_match_data_free(impl_->data);
  pcre2_code_free(impl_->code);
  impl_->data = nullptr;
  impl_->code = nullptr;
  last_.assign(expression);
  haveLast_ = true;
  ++compilations_;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL, &error, &errorOffset, nullptr);
  if (!impl_->code) return false;
  impl_->data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  return impl_->data != nullptr;
}

RegexMatcher::Result RegexMatcher::Find(std::string_view expression, std::string_view text) {
  Result result;
  if (!Prepare(expression)) {
    result.status = Status::kBadPattern;
    return result;
  }
  const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, impl_->data,
                             impl_->context);
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
    result.status = Status::kLimit;
    return result;
  }
  if (rc < 0) return result;  // no match, or an error of the search: nothing found
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(impl_->data);
  if (ovector[1] < ovector[0]) return result;  // \K past the end: treat as no match
  result.status = Status::kMatch;
  result.offset = ovector[0];
  result.length = ovector[1] - ovector[0];
  return result;
}

}  // namespace lumora::importexport
