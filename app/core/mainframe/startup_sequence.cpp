/*
 * Runs the desktop start as a fixed chain of optional steps, and skips any step whose function is
 * empty. The single-instance outcome is kept in instance_, so the first instance's guard lives as
 * long as the StartupSequence. A start that must not go on returns before any step runs. A data
 * module that fails ends the run before any window exists. After the event loop returns,
 * DestroyDataModule runs last.
 */
#include "app/core/mainframe/startup_sequence.h"

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "app/core/mainframe/url_params.h"

namespace lumora::core {

// A seed text counts only when strtoull consumes it to the end and it does not begin with "-":
// "42" gives 42, while "42x", "-1" and "" fall back to the clock.
unsigned StartupRandomSeed(const char* seedText, unsigned long long clockValue) {
  if (seedText && *seedText) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(seedText, &end, 10);
    if (end && *end == '\0' && seedText[0] != '-') return static_cast<unsigned>(value);
  }
  // Folds the high half of the clock into the low half before truncation; with a 32-bit unsigned,
  // clock 0x100000005 gives 0x100000005 ^ 0x1 = 0x100000004, which truncates to 4.
  return static_cast<unsigned>(clockValue ^ (clockValue >> 32));
}

StartupSequence::StartupSequence(TStartupSteps steps, TStartupOptions options)
    : steps_(std::move(steps)), options_(std::move(options)) {}

int StartupSequence::Run(const std::vector<std::string>& args) {
  // 1.
  instance_ = RunSingleInstance(args, options_.ReadDbReOpen, options_.Instance);
  // The guard error is only reported; the run still goes on as a first instance.
  if (!instance_.GuardError.empty() && options_.Err)
    *options_.Err << "lumora: single-instance check unavailable (" << instance_.GuardError << ")\n";
  // Every later start that does not go on exits with 0. Only kExitOpen and an undelivered
  // hand-over print a line, and kExit stays silent.
  if (!instance_.GoOn()) {
    if (options_.Err) {
      if (instance_.Decision == InstanceDecision::kExitOpen)
        *options_.Err << "lumora: " << UrlParamStr(args, 1) << " is already open in the running Lumora.\n";
      else if (instance_.Decision == InstanceDecision::kHandOverAndExit &&
               instance_.HandOver != sys::HandOverResult::kDelivered)
        *options_.Err << "lumora: the running Lumora did not answer; the arguments were dropped.\n";
    }
    return 0;
  }
  // 2.
  if (steps_.SetApplicationTitle) steps_.SetApplicationTitle(kApplicationTitle);
  seed_ = StartupRandomSeed(std::getenv(kRandomSeedVariable),
                            static_cast<unsigned long long>(
                                std::chrono::system_clock::now().time_since_epoch().count()));
  // The generator is seeded before the data module and every window are created, so anything they
  // draw from rand follows seed_.
  std::srand(seed_);
  // 3. Without its settings table and databases no window can work: a data
  // module that could not be created (its message shown) ends the run.
  if (steps_.CreateDataModule && !steps_.CreateDataModule()) {
    // DestroyDataModule also runs after a failed creation, so it must cope with a module that was
    // only partly built.
    if (steps_.DestroyDataModule) steps_.DestroyDataModule();
    return 1;
  }
  // 4 to 6.
  if (steps_.ShowSplash) steps_.ShowSplash();
  if (steps_.CreateMainFrame) steps_.CreateMainFrame();
  if (steps_.FreeSplash) steps_.FreeSplash();
  // 7.
  const int status = steps_.RunEventLoop ? steps_.RunEventLoop() : 0;
  // Runs after the event loop has returned, whatever status the loop gave.
  if (steps_.DestroyDataModule) steps_.DestroyDataModule();
  return status;
}

}  // namespace lumora::core
