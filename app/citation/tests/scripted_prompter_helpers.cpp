/*
 * Records each question, then answers it from the front of its own queue, three-way or yes/no. An
 * empty queue marks the running test failed and answers No or false.
 */
#include "app/citation/tests/scripted_prompter_helpers.h"

#include <gtest/gtest.h>

namespace lumora::citation::testing {

PromptAnswer ScriptedPrompter::AskYesNoYesToAll(const std::string& text) {
  questions_.push_back(text);
  if (threeWay_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return PromptAnswer::No;
  }
  const PromptAnswer answer = threeWay_.front();
  threeWay_.pop_front();
  return answer;
}

bool ScriptedPrompter::AskYesNo(const std::string& text) {
  questions_.push_back(text);
  if (yesNo_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  const bool answer = yesNo_.front();
  yesNo_.pop_front();
  return answer;
}

}  // namespace lumora::citation::testing
