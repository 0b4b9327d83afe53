#pragma once
// What a manuscript run tells its caller. A caller that formats a document
// in place (the word-processor bridge, the note editor, the dialog) replaces
// the document by the output only when the run completed: a stopped,
// declined or failed run may leave a partial or empty output behind.

#include <string>

#include "platform/data/database_error.h"

namespace lumora::citation {

enum class RunOutcome {
  Completed,
  // The user pressed Stop.
  Stopped,
  // The user answered No to the missing-reference or the sub-style
  // question; the output holds the input with its citations turned back.
  Declined,
  // A file could not be opened, read or written, or input and output are
  // one file; or a table the engine reads raised a database error; message
  // says which.
  Failed,
};

struct RunStatus {
  RunOutcome outcome = RunOutcome::Completed;
  std::string message;

  bool Completed() const { return outcome == RunOutcome::Completed; }
  static RunStatus Failure(std::string message) { return {RunOutcome::Failed, std::move(message)}; }
};

// The outcome of a run's body; a database error raised on the way (a table
// of a store that cannot be read) ends the run as failed with the error's
// message. The run's clean-up and its files' closing have happened by then.
template <typename Body>
RunStatus GuardedRun(Body&& body) {
  try {
    return body();
  } catch (const EDatabaseError& e) {
    return RunStatus::Failure(e.what());
  }
}

// "completed", "stopped", "declined", "failed".
const char* OutcomeName(RunOutcome outcome);

}  // namespace lumora::citation
