#pragma once
// What a manuscript run tells its caller. A caller that formats a document
// in place (the word-processor bridge, the note editor, the dialog) replaces
// the document by the output only when the run completed: a stopped,
// declined or failed run may leave a partial or empty output behind.

#include <string>

namespace lumora::citation {

enum class RunOutcome {
  Completed,
  // The user pressed Stop.
  Stopped,
  // The user answered No to the missing-reference or the sub-style
  // question; the output holds the input with its citations turned back.
  Declined,
  // A file could not be opened, read or written, or input and output are
  // one file; message says which.
  Failed,
};

struct RunStatus {
  RunOutcome outcome = RunOutcome::Completed;
  std::string message;

  bool Completed() const { return outcome == RunOutcome::Completed; }
  static RunStatus Failure(std::string message) { return {RunOutcome::Failed, std::move(message)}; }
};

// "completed", "stopped", "declined", "failed".
const char* OutcomeName(RunOutcome outcome);

}  // namespace lumora::citation
