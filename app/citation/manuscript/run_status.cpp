/*
 * Gives each run outcome its lower-case name; any value outside the four named outcomes also reads
 * as "failed".
 */
#include "app/citation/manuscript/run_status.h"

namespace lumora::citation {

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed:
      return "completed";
    case RunOutcome::Stopped:
      return "stopped";
    case RunOutcome::Declined:
      return "declined";
    case RunOutcome::Failed:
      return "failed";
  }
  return "failed";
}

}  // namespace lumora::citation
