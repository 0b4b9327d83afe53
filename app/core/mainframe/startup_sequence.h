#pragma once
// The desktop program's start, in this order:
//  1. the single-instance decision (single_instance.h); a later start that
//     does not go on ends here with exit status 0;
//  2. the application title "Lumora" and the random generator seeded from
//     the clock (LUMORA_RANDOM_SEED fixes the seed for tests);
//  3. the data module, created before any window; when it cannot be
//     created (no global database, no password) its message has been
//     shown and the run ends with status 1, since no window can work
//     without the settings table;
//  4. the splash window, shown and painted at once;
//  5. the main frame (its FormCreate runs);
//  6. the splash window hidden and freed;
//  7. the event loop; showing the frame opens the database; when the frame
//     closes the loop ends, and the data module is destroyed last.
// The steps are functions so that the window program fills them and a test
// records their order.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/core/mainframe/single_instance.h"

namespace lumora::core {

inline constexpr const char* kApplicationTitle = "Lumora";
inline constexpr const char* kRandomSeedVariable = "LUMORA_RANDOM_SEED";

struct TStartupSteps {
  std::function<void(const std::string& title)> SetApplicationTitle;
  std::function<bool()> CreateDataModule;
  std::function<void()> ShowSplash;
  std::function<void()> CreateMainFrame;
  std::function<void()> FreeSplash;
  std::function<int()> RunEventLoop;
  std::function<void()> DestroyDataModule;
};

struct TStartupOptions {
  SingleInstanceOptions Instance;
  // The registry value "dbReOpen", asked only by a later start.
  std::function<std::string()> ReadDbReOpen;
  // Where a later start says why it ends (one line); nullptr: nowhere.
  std::ostream* Err = nullptr;
};

// The seed: the decimal value of seedText when it is one, else the clock's.
unsigned StartupRandomSeed(const char* seedText, unsigned long long clockValue);

class StartupSequence {
 public:
  StartupSequence(TStartupSteps steps, TStartupOptions options);

  // The exit status: the event loop's, or 0 for a later start that ends.
  int Run(const std::vector<std::string>& args);
  // The single-instance outcome (the first instance's guard lives here for
  // the whole run).
  SingleInstanceOutcome& Instance() { return instance_; }
  unsigned Seed() const { return seed_; }

 private:
  TStartupSteps steps_;
  TStartupOptions options_;
  SingleInstanceOutcome instance_;
  unsigned seed_ = 0;
};

}  // namespace lumora::core
