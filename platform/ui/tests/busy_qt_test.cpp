// The busy rule on Qt: status label, cursors, swallowed input during a
// pumped run, and a hand-over that waits for the run to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <atomic>
#include <thread>

#include "platform/sys/clock.h"
#include "platform/sys/hand_over.h"
#include "platform/sys/instance_guard.h"
#include "platform/ui/busy_input_filter.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/qt_event_pump.h"
#include "platform/ui/socket_watch.h"
#include "platform/ui/status_bar_busy_ui.h"
#include "platform/ui/testing/ui_test.h"
#include "testing/temp_dir.h"

namespace lumora::ui {
namespace {

// The events are posted, not sent, so they arrive only when an event loop or pump runs.
void PostClick(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

TEST(StatusBarBusyUi, LabelShowsCaptionsAndCursorsNest) {
  QStatusBar bar;
  StatusBarBusyUi ui(bar);
  ui.SetStatusText("Import C:\\a&&b.ris");
  // A doubled ampersand shows as one in the label.
  EXPECT_EQ(ui.Label()->text(), "Import C:\\a&b.ris");
  EXPECT_EQ(ui.Label()->objectName(), "Label_statusBar");

  BusyState state;
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    // The first scope pushes the hourglass, which maps to Qt's wait cursor.
    BusyScope outer(state, &ui, "Importing...");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      // A nested scope may start inside a running one and shows its own cursor and text until it
      // ends.
      BusyScope inner(state, &ui, "Indexing...", BusyScope::TKind::kNested, TCursorKind::crAppStart);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
      EXPECT_EQ(ui.Label()->text(), "Indexing...");
    }
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(ui.Label()->text(), "Importing...");
    BusyScope second(state, &ui, "Exporting...");
    // A second non-nested scope is refused while the outer one runs.
    EXPECT_TRUE(second.refused());
  }
  // With every scope closed, no override cursor is left and the label shows the earlier text
  // again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(ui.Label()->text(), "Import C:\\a&b.ris");
  ui.SetProgressMax(10);
  ui.SetProgressPosition(4);
  ui.SetProgressVisible(true);
  EXPECT_EQ(ui.Progress()->value(), 4);
}

TEST(BusyRule, DuringAPumpedRunOnlyAllowedWidgetsTakeInput) {
  BusyState state;
  BusyInputFilter filter(state);
  QWidget window;
  auto* other = new QPushButton("Other", &window);
  auto* stop = new QPushButton("Stop", &window);
  other->setGeometry(0, 0, 80, 30);
  stop->setGeometry(100, 0, 80, 30);
  int otherClicks = 0;
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  QObject::connect(stop, &QPushButton::clicked, [&] { state.requestStop(); });
  filter.Allow(stop);
  window.show();
  QApplication::processEvents();

  // The pump's throttle reads this stepping clock rather than real time.
  sys::SteppingClock clock(45000.0, 200);
  QtEventPump pump(clock);
  {
    BusyScope run(state, nullptr, "");
    PostClick(other);
    PostClick(stop);
    // Each pump delivers the posted clicks through the filter; the loop stops once Stop has asked
    // to end the run, and gives up after 20 pumps.
    for (int i = 0; i < 20 && !run.stopRequested(); ++i) pump.pump();
    EXPECT_TRUE(run.stopRequested());
    EXPECT_EQ(otherClicks, 0);
    // At least the press and release on Other were dropped by the filter.
    EXPECT_GE(filter.Dropped(), 2);
  }
  // Idle again: the same click goes through.
  PostClick(other);
  // With no scope running, the filter lets the click through.
  QApplication::processEvents();
  EXPECT_EQ(otherClicks, 1);
}

TEST(BusyRule, ClosingTheMainWindowDuringARunWaitsForIt) {
  BusyState state;
  BusyInputFilter filter(state);
  QWidget main;
  filter.SetMainWindow(&main);
  main.show();
  {
    BusyScope run(state, nullptr, "");
    main.close();
    // Closing the main window during a run is held back: the window stays up and the run is asked
    // to stop.
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(run.stopRequested());
  }
  // The held close happens once the run has ended.
  EXPECT_FALSE(main.isVisible());
}

TEST(BusyRule, AHandOverDuringARunIsHandledAfterIt) {
  lumora::testing::TempDir dir;
  const std::string runtime = dir.file("run");
  // The guard's socket lives in this owner-only folder.
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  sys::InstanceGuard guard(sys::kDesktopInstanceName, runtime);
  ASSERT_EQ(guard.tryAcquire(), sys::InstanceGuard::TResult::kAcquired);
  BusyState state;
  std::vector<std::string> handled;
  // The receiver passes each frame to PostWhileBusy, so during a run the text is queued rather
  // than handled.
  sys::HandOverReceiver receiver(guard.Listener(), PostWhileBusy(state, [&](std::uint32_t, const std::string& text) {
                                   handled.push_back(text);
                                 }));
  // When the listening socket is readable the event loop calls serveReady, which reads the frame
  // and acknowledges it.
  SocketWatch watch(guard.Listener().Handle(), [&] { receiver.serveReady(); });

  sys::SteppingClock clock(45000.0, 200);
  QtEventPump pump(clock);
  std::atomic<int> result{-1};
  {
    BusyScope run(state, nullptr, "");
    // The sender runs on its own thread because send waits for the acknowledgement, which comes
    // only when this thread pumps.
    std::thread sender([&] {
      sys::HandOverOptions options;
      options.Attempts = 1;
      result = static_cast<int>(sys::HandOverSender(guard.SocketPath(), options).send({"lumora://refid=7"}));
    });
    // The pump does not wait for events: keep pumping until the sender has
    // its answer (bounded, so a fault cannot hang the test).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result < 0 && std::chrono::steady_clock::now() < until) pump.pump();
    sender.join();
    // The frame was delivered and acknowledged even though the run is still going.
    EXPECT_EQ(result, static_cast<int>(sys::HandOverResult::kDelivered));
    EXPECT_TRUE(handled.empty());
    // The request waits in the busy state's queue while the run lasts.
    EXPECT_EQ(state.Queued(), 1u);
  }
  // Ending the scope runs the queued post, and the text reaches the handler.
  EXPECT_EQ(handled, std::vector<std::string>{"lumora://refid=7"});
}

}  // namespace
}  // namespace lumora::ui
