/*
 * Tests the busy model without widgets: status text fitting and ampersand handling, busy scopes
 * that nest, refuse a second operation, queue requests and honour a close, the event-pump
 * throttle, the in-memory clipboard, the open-form name list and window geometry. BusyScope works
 * against a shared BusyState and a RecordingBusyUi that keeps the last status text and cursor, so
 * each test reads the outcome from them. Queued requests and close callbacks run when the last
 * scope ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/clipboard.h"
#include "platform/ui/model/event_pump.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/window_geometry.h"

namespace lumora::ui {
namespace {

TEST(StatusText, CutAtOneHundredFiftyCharacters) {
  const std::string exact(150, 'a');
  EXPECT_EQ(FitStatusText(exact), exact);
  // 151 characters are cut to the first 150 with "..." appended.
  EXPECT_EQ(FitStatusText(exact + "b"), exact + "...");
  // Characters, not bytes: 150 two-byte letters stay whole.
  std::string umlauts;
  for (int i = 0; i < 151; ++i) umlauts += "\xC3\xA4";
  // The input is 302 bytes; the cut falls at byte 300, which is 150 characters.
  EXPECT_EQ(FitStatusText(umlauts), umlauts.substr(0, 300) + "...");
}

TEST(StatusText, DoubledAmpersandsShowLiterally) {
  EXPECT_EQ(DoubleAmpersands("Import C:\\a&b.ris"), "Import C:\\a&&b.ris");
  const struct {
    const char* caption;
    const char* shown;
  } cases[] = {
      {"Import C:\\a&&b.ris", "Import C:\\a&b.ris"}, {"&Yes", "Yes"}, {"Yes to &All", "Yes to All"},
      {"a&&&&b", "a&&b"}, {"trailing&", "trailing"}, {"", ""},
  };
  // A doubled ampersand shows as one, and a single ampersand, even a trailing one, is dropped.
  for (const auto& c : cases) EXPECT_EQ(CaptionDisplayText(c.caption), c.shown) << c.caption;
}

TEST(BusyScope, NestedScopesRestoreStatusAndCursor) {
  BusyState state;
  RecordingBusyUi ui;
  ui.SetStatusText("Ready");
  {
    BusyScope outer(state, &ui, "Importing...");
    EXPECT_TRUE(state.active());
    EXPECT_EQ(ui.Cursor(), TCursorKind::crHourGlass);
    {
      // The inner scope asks for its own cursor; leaving it restores the outer scope's status text
      // and cursor.
      BusyScope inner(state, &ui, "Indexing...", BusyScope::TKind::kNested, TCursorKind::crAppStart);
      EXPECT_FALSE(inner.refused());
      EXPECT_EQ(state.depth(), 2);
      EXPECT_EQ(ui.StatusText(), "Indexing...");
      EXPECT_EQ(ui.Cursor(), TCursorKind::crAppStart);
    }
    EXPECT_EQ(ui.StatusText(), "Importing...");
    EXPECT_EQ(ui.Cursor(), TCursorKind::crHourGlass);
  }
  EXPECT_FALSE(state.active());
  EXPECT_EQ(ui.StatusText(), "Ready");
  EXPECT_EQ(ui.Cursor(), TCursorKind::crDefault);
}

TEST(BusyScope, SecondOperationIsRefusedAndRequestsWait) {
  BusyState state;
  RecordingBusyUi ui;
  std::vector<std::string> ran;
  // With no operation running, a posted request runs inside Post itself.
  state.Post([&] { ran.push_back("idle"); });  // idle: at once
  EXPECT_EQ(ran, std::vector<std::string>{"idle"});
  {
    BusyScope run(state, &ui, "Formatting...");
    {
      // A second top-level scope while one runs is refused: depth stays 1 and the status text
      // shows kOperationRunningText.
      BusyScope second(state, &ui, "Importing...");
      EXPECT_TRUE(second.refused());
      EXPECT_EQ(ui.StatusText(), kOperationRunningText);
      EXPECT_EQ(state.depth(), 1);
    }
    state.Post([&] { ran.push_back("hand-over"); });
    state.Post([&] {
      ran.push_back("poke");
      // A request may run an operation of its own now.
      BusyScope own(state, &ui, "Poke");
      EXPECT_FALSE(own.refused());
    });
    // Requests posted during a run wait in the queue.
    EXPECT_EQ(state.Queued(), 2u);
    EXPECT_EQ(ran.size(), 1u);
  }
  // Queued requests run in posting order once the outer scope ends, and by then a request may open
  // a scope that is not refused.
  EXPECT_EQ(ran, (std::vector<std::string>{"idle", "hand-over", "poke"}));
  EXPECT_EQ(state.Queued(), 0u);
}

TEST(BusyScope, CloseDuringARunStopsItAndClosesAfter) {
  BusyState state;
  int closed = 0;
  {
    // A scope works with no UI and an empty status text.
    BusyScope run(state, nullptr, "");
    state.Post([] { FAIL() << "a queued request ran after the close"; });
    state.RequestClose([&] { ++closed; });
    // RequestClose during a run asks the running scope to stop but defers the close callback.
    EXPECT_TRUE(run.stopRequested());
    EXPECT_EQ(closed, 0);
  }
  // The close ran once when the scope ended, and the queued request was dropped; it would have
  // failed the test.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(state.stopRequested());
  state.RequestClose([&] { ++closed; });  // idle: at once
  EXPECT_EQ(closed, 2);
}

TEST(PumpThrottle, AtMostTenTimesASecond) {
  sys::SteppingClock clock(45000.0);
  PumpThrottle throttle(clock);
  int due = 0;
  for (int ms = 0; ms < 1000; ms += 10) {
    if (throttle.Due()) ++due;
    clock.Advance(10);
  }
  // 100 checks 10 ms apart cover one second; the throttle reports due once per 100 ms, 10 times in
  // all.
  EXPECT_EQ(due, 10);
}

TEST(MemoryClipboard, FlavoursTravelTogetherAndAWriteReplacesThem) {
  MemoryClipboard clip;
  clip.setRtf("{\\rtf1 a}", "a");
  EXPECT_TRUE(clip.hasFormat(TClipFormat::cfRtf));
  EXPECT_TRUE(clip.hasFormat(TClipFormat::cfText));
  EXPECT_EQ(clip.rtf(), "{\\rtf1 a}");
  EXPECT_EQ(clip.text(), "a");
  clip.setHtml("<b>b</b>", "b");
  // Each write replaces every stored flavour, so setHtml removes the RTF and setImage removes the
  // text.
  EXPECT_FALSE(clip.hasFormat(TClipFormat::cfRtf));
  EXPECT_EQ(clip.html(), "<b>b</b>");
  clip.setImage("\x89PNG");
  EXPECT_FALSE(clip.hasFormat(TClipFormat::cfText));
  EXPECT_TRUE(clip.hasFormat(TClipFormat::cfImage));
}

TEST(FormRegistry, NamesComeAndGo) {
  FormRegistry forms;
  forms.Add("form_main");
  forms.Add("form_import_export");
  EXPECT_TRUE(forms.Contains("form_import_export"));
  forms.Remove("form_import_export");
  // Removing a name that is not there is ignored.
  forms.Remove("form_missing");
  EXPECT_FALSE(forms.Contains("form_import_export"));
  EXPECT_EQ(forms.Names(), std::vector<std::string>{"form_main"});
}

TEST(WindowGeometry, SavedAndRestoredThroughTheRegistry) {
  sys::MemoryRegistryBackend registry;
  RegistryGeometryStore store("\\Software\\Harnwick Software\\Lumoaide 5", &registry);
  EXPECT_FALSE(LoadWindowGeometry(store, "form_aide").has_value());
  const TWindowGeometry g{202, 110, 640, 430, true};
  SaveWindowGeometry(store, "form_aide", g);
  EXPECT_EQ(LoadWindowGeometry(store, "form_aide"), g);
  store.Write("form_aide width", "wide");
  // One unreadable value makes the whole load fail rather than give a partial geometry.
  EXPECT_FALSE(LoadWindowGeometry(store, "form_aide").has_value());
}

TEST(WindowGeometry, RestoredOntoAVisibleScreen) {
  const std::vector<TScreenRect> screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  const struct {
    const char* name;
    TWindowGeometry in;
    TWindowGeometry out;
  } cases[] = {
      {"on the first", {100, 100, 640, 430}, {100, 100, 640, 430}},
      {"on the second", {2000, 500, 640, 430}, {2000, 500, 640, 430}},
      {"a screen that went", {4000, 100, 640, 430, true}, {0, 0, 640, 430, true}},
      {"only an edge shows", {1260, -420, 640, 430}, {0, 0, 640, 430}},
      {"larger than the screen", {-5000, 0, 3000, 2000}, {0, 0, 1280, 1024}},
  };
  // A window fully or partly off every screen moves to (0,0) with its size and flag kept; one
  // larger than the first screen is shrunk to 1280 by 1024.
  for (const auto& c : cases) EXPECT_EQ(FitOnScreens(c.in, screens), c.out) << c.name;
  // With no screens listed, the geometry is returned unchanged.
  EXPECT_EQ(FitOnScreens({4000, 0, 10, 10}, {}), (TWindowGeometry{4000, 0, 10, 10}));
}

}  // namespace
}  // namespace lumora::ui
