#pragma once
// A prompter for tests: it answers from a queue, records every question,
// and fails the running test on a question it has no answer for.

#include <deque>
#include <string>
#include <vector>

#include "app/citation/stores.h"

namespace lumora::citation::testing {

class ScriptedPrompter : public Prompter {
 public:
  void QueueYesNoYesToAll(PromptAnswer answer) { threeWay_.push_back(answer); }
  void QueueYesNo(bool answer) { yesNo_.push_back(answer); }

  PromptAnswer AskYesNoYesToAll(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;

  // Every question asked, in order.
  const std::vector<std::string>& Questions() const { return questions_; }
  // Whether every queued answer was used.
  bool Exhausted() const { return threeWay_.empty() && yesNo_.empty(); }

 private:
  std::deque<PromptAnswer> threeWay_;
  std::deque<bool> yesNo_;
  std::vector<std::string> questions_;
};

}  // namespace lumora::citation::testing
