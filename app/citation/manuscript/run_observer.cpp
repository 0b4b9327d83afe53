/*
 * Records the pass, maximum and position a run reports, and raises the scripted stop once the
 * chosen pass reaches the chosen line.
 */
#include "app/citation/manuscript/run_observer.h"

namespace lumora::citation {

RunObserver::~RunObserver() = default;

void ScriptedObserver::SetMaximum(int passNumber, long long value) {
  maximum = value;
  pass = passNumber;
}

void ScriptedObserver::SetPosition(long long value) {
  position = value;
  if (stopPass_ != 0 && pass == stopPass_ && value >= stopLine_) stop_ = true;
}

}  // namespace lumora::citation
