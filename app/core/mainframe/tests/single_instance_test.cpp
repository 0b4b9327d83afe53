/*
 * Exercises the single-instance start-up. DecideInstance picks one of five outcomes from three
 * inputs: whether this is the first start, the arguments, and the database the running instance
 * has open. RunSingleInstance acts on that outcome, using a guard in a runtime folder and a
 * hand-over socket the first instance listens on. StartupSequence wraps it, then runs the injected
 * start-up steps in a fixed order or none at all. The fixture records hand-over retry pauses
 * instead of sleeping, so the retries cost no time.
 */
#include "app/core/mainframe/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/core/mainframe/startup_sequence.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

TEST(InstanceDecision, FirstArgumentDecidesForALaterStart) {
  const std::string open = "/home/u/Lumora/Sample/sample.lsl";
  struct Case {
    const char* Name;
    bool First;
    std::vector<std::string> Args;
    InstanceDecision Expected;
  } cases[] = {
      {"first instance", true, {"x.ris"}, InstanceDecision::kFirst},
      {"the open database", false, {open}, InstanceDecision::kExitOpen},
      {"the open database in other case and slashes", false, {"\\HOME\\u\\lumora\\Sample\\SAMPLE.LSL"},
       InstanceDecision::kExitOpen},
      {"another database", false, {"/d/other.lsl"}, InstanceDecision::kRunFull},
      {"a remote description", false, {"/d/r.lsr", "x.ris"}, InstanceDecision::kRunFull},
      {"import file and address", false, {"x.ris", "lumora://refid=1"}, InstanceDecision::kHandOverAndExit},
      {"a database later in the list is handed over", false, {"x.ris", "/d/other.lsl"},
       InstanceDecision::kHandOverAndExit},
      {"an address whose first part is a database", false, {"lumora://" + open + "&refid=1"},
       InstanceDecision::kExitOpen},
      {"an empty address is still an argument", false, {"lumora://"}, InstanceDecision::kHandOverAndExit},
      {"no arguments", false, {}, InstanceDecision::kExit},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideInstance(c.First, c.Args, open), c.Expected) << c.Name;
}

// The first instance is a guard held in the test; a later start takes its
// own guard, which finds the name owned (the lock is per open file).
class SingleInstanceTest : public ::testing::Test {
 protected:
  // The runtime folder is created with mode 0700 before each test and holds the guard and its
  // socket. Pause is the wait between hand-over attempts, which Sleep records.
  void SetUp() override {
    runtime_ = dir_.file("run");
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    options_.RuntimeDir = runtime_;
    options_.HandOver.Pause = std::chrono::milliseconds(1000);
    options_.HandOver.Sleep = [this](std::chrono::milliseconds pause) { slept_.push_back(pause); };
  }
  lumora::testing::TempDir dir_;
  std::string runtime_;
  SingleInstanceOptions options_;
  std::vector<std::chrono::milliseconds> slept_;
};

TEST_F(SingleInstanceTest, TwoStartsOnePerDecision) {
  const std::string open = dir_.file("open.lsl");
  auto dbReOpen = [&open] { return open; };
  // A start with no arguments while nothing runs becomes the first instance and keeps the guard,
  // whose listener the receiver serves.
  SingleInstanceOutcome first = RunSingleInstance({}, dbReOpen, options_);
  ASSERT_EQ(first.Decision, InstanceDecision::kFirst);
  ASSERT_TRUE(first.Guard);
  std::vector<std::pair<std::uint32_t, std::string>> received;
  sys::HandOverReceiver receiver(first.Guard->Listener(), [&](std::uint32_t count, const std::string& text) {
    received.emplace_back(count, text);
  });

  // The database the first has open: exits, nothing sent.
  SingleInstanceOutcome same = RunSingleInstance({open}, dbReOpen, options_);
  EXPECT_EQ(same.Decision, InstanceDecision::kExitOpen);
  EXPECT_FALSE(same.GoOn());
  // serveOnce(0) returns 0 here because nothing was sent.
  EXPECT_EQ(receiver.serveOnce(0), 0);

  // Another marker: a full instance of its own, holding no guard.
  SingleInstanceOutcome other = RunSingleInstance({dir_.file("other.lsl")}, dbReOpen, options_);
  EXPECT_EQ(other.Decision, InstanceDecision::kRunFull);
  EXPECT_TRUE(other.GoOn());
  EXPECT_FALSE(other.Guard);

  // An import file and a command: handed over, count 2 and both lines.
  std::thread serve([&] { receiver.serveOnce(10'000); });
  SingleInstanceOutcome handed = RunSingleInstance({"x.ris", "lumora://refid=1"}, dbReOpen, options_);
  serve.join();
  EXPECT_EQ(handed.Decision, InstanceDecision::kHandOverAndExit);
  EXPECT_EQ(handed.HandOver, sys::HandOverResult::kDelivered);
  ASSERT_EQ(received.size(), 1u);
  // The count is the number of arguments sent, 2, and HandOverCommands splits the text back into
  // them.
  EXPECT_EQ(received[0].first, 2u);
  EXPECT_EQ(sys::HandOverCommands(received[0].first, received[0].second),
            (std::vector<std::string>{"x.ris", "lumora://refid=1"}));

  // No arguments: exits at once.
  SingleInstanceOutcome bare = RunSingleInstance({}, dbReOpen, options_);
  EXPECT_EQ(bare.Decision, InstanceDecision::kExit);
  EXPECT_EQ(receiver.serveOnce(0), 0);
  // No pause was recorded, so every hand-over in this test got through on its first attempt.
  EXPECT_TRUE(slept_.empty());
}

// With the socket unlinked the name stays owned but no one answers, so the hand-over of "x.ris"
// fails. Run still returns 0 and never creates the data module, the result is kNotFound, and a
// warning goes to Err.
TEST_F(SingleInstanceTest, AFirstInstanceThatNeverAnswersLosesTheArguments) {
  SingleInstanceOutcome first = RunSingleInstance({}, {}, options_);
  ASSERT_TRUE(first.Guard);
  // The owner holds the name but nobody listens on its socket any more.
  ASSERT_EQ(::unlink(first.Guard->SocketPath().c_str()), 0);
  std::ostringstream err;
  TStartupOptions startup;
  startup.Instance = options_;
  startup.Err = &err;
  bool ran = false;
  // Only CreateDataModule is set, to show whether a step ran at all.
  TStartupSteps steps;
  steps.CreateDataModule = [&] { return ran = true; };
  StartupSequence second(steps, startup);
  EXPECT_EQ(second.Run({"x.ris"}), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(second.Instance().HandOver, sys::HandOverResult::kNotFound);
  // Eleven attempts: a pause of a second after each failed one but the last.
  EXPECT_EQ(slept_, std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(1000)));
  EXPECT_NE(err.str().find("arguments were dropped"), std::string::npos);
}

TEST_F(SingleInstanceTest, StartupRunsItsStepsInOrderAndDestroysTheDataModuleLast) {
  std::vector<std::string> order;
  TStartupSteps steps;
  steps.SetApplicationTitle = [&](const std::string& title) { order.push_back("title " + title); };
  steps.CreateDataModule = [&] { order.push_back("data module"); return true; };
  steps.ShowSplash = [&] { order.push_back("splash"); };
  steps.CreateMainFrame = [&] { order.push_back("main frame"); };
  steps.FreeSplash = [&] { order.push_back("splash freed"); };
  steps.RunEventLoop = [&] { order.push_back("loop"); return 3; };
  steps.DestroyDataModule = [&] { order.push_back("data module destroyed"); };
  TStartupOptions startup;
  startup.Instance = options_;
  StartupSequence sequence(steps, startup);
  // Run returns the event loop's value, 3, and the data module is destroyed after the loop.
  EXPECT_EQ(sequence.Run({}), 3);
  EXPECT_EQ(order, (std::vector<std::string>{"title Lumora", "data module", "splash", "main frame", "splash freed",
                                             "loop", "data module destroyed"}));

  // A later start with the open database: one line, status 0, no step.
  std::ostringstream err;
  startup.Err = &err;
  // ReadDbReOpen gives the open database, and "/d/OPEN.lsl" matches it without regard to case: one
  // line on Err, status 0, and no step runs.
  startup.ReadDbReOpen = [] { return std::string("/d/open.lsl"); };
  order.clear();
  StartupSequence second(steps, startup);
  EXPECT_EQ(second.Run({"/d/OPEN.lsl"}), 0);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(err.str(), "lumora: /d/OPEN.lsl is already open in the running Lumora.\n");
}

// When CreateDataModule returns false, Run returns 1, skips splash, main frame and loop, and still
// destroys the data module.
TEST_F(SingleInstanceTest, ADataModuleThatCannotBeCreatedEndsTheRunWithoutAWindow) {
  std::vector<std::string> order;
  TStartupSteps steps;
  steps.CreateDataModule = [&] { order.push_back("data module"); return false; };
  steps.ShowSplash = [&] { order.push_back("splash"); };
  steps.CreateMainFrame = [&] { order.push_back("main frame"); };
  steps.RunEventLoop = [&] { order.push_back("loop"); return 0; };
  steps.DestroyDataModule = [&] { order.push_back("data module destroyed"); };
  TStartupOptions startup;
  startup.Instance = options_;
  StartupSequence sequence(steps, startup);
  EXPECT_EQ(sequence.Run({}), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"data module", "data module destroyed"}));
}

// Only a plain non-negative decimal text is taken as the seed; an empty, partly numeric, negative
// or null text falls back to the second argument.
TEST(StartupRandomSeed, FixedByTheVariableElseTheClock) {
  EXPECT_EQ(StartupRandomSeed("42", 7), 42u);
  EXPECT_EQ(StartupRandomSeed("", 7), 7u);
  EXPECT_EQ(StartupRandomSeed("4x", 7), 7u);
  EXPECT_EQ(StartupRandomSeed("-1", 7), 7u);
  EXPECT_EQ(StartupRandomSeed(nullptr, 7), 7u);
}

}  // namespace
}  // namespace lumora::core
