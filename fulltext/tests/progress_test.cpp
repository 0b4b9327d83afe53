/*
 * Exercises the progress dialog and the update-statistics window against real index builds and
 * edits. ProgressFixture fills a text table with n records and wires a TkxMake to it through text
 * and words links, a cache and a stop-word list. It then attaches the dialog to that engine, with
 * a clock the test controls. Each test installs a hook with SetKxEventPump that runs while the
 * build works; the hook advances the fixture's clock and samples the form. The ProgressDlg tests
 * drive a form directly through a StateEngine and check the formatting helpers.
 */
#include "fulltext/progress/kx_progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_session_list.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/progress/kx_update_stats.h"
#include "fulltext/update/kx_molvex_table.h"
#include "fulltext/update/kx_update.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace {

// An engine whose state the test sets directly.
struct StateEngine : TkxEngine {
  using TkxEngine::SetState;
};

// bib (Ref_ID 1..n, Title "wordN common the") and a builder over it into
// wb_bib with "the" a stop word, watched by a progress dialog on a test
// clock.
struct ProgressFixture : ::testing::Test {
  // Titles are "wordN common the" with N = i % 40, so n >= 40 gives 40 distinct wordN terms plus
  // "common". With "the" omitted that makes 41 index words, which is the writing-gauge figure the
  // first test expects.
  void MakeText(int n) {
    tables = std::make_unique<TkxIndexTables>(dir.path().string(),
                                              std::vector<TkxTextField>{{"Title", TFieldType::ftString, 80}});
    for (int i = 1; i <= n; ++i) tables->Append(i, {"word" + std::to_string(i % 40) + " common the"});
    text = &tables->Text();
    words = &tables->Words();
    textLink.SetMolvexTable(text);
    textLink.FieldNames().Add("Title");
    textLink.SetIndexFieldName("Ref_ID");
    wordsLink.SetMolvexTable(words);
    make.SetCache(&cache);
    make.SetTextLink(&textLink);
    make.SetWordsLink(&wordsLink);
    TStringList omit;
    omit.Add("the");
    make.SetOmitList(omit);
    // Elapsed times come from the fixture's now, which the pumps advance and TearDown leaves
    // alone.
    dialog.Clock = [this] { return now; };
    dialog.SetEngine(&make);
  }
  // The pump is cleared first, then the wiring is undone in reverse order of MakeText, and the
  // tables are released last.
  void TearDown() override {
    SetKxEventPump(nullptr);
    dialog.SetEngine(nullptr);
    make.SetCache(nullptr);
    make.SetTextLink(nullptr);
    make.SetWordsLink(nullptr);
    wordsLink.SetMolvexTable(nullptr);
    textLink.SetMolvexTable(nullptr);
    tables.reset();
  }

  testing::TempDir dir;
  std::unique_ptr<TkxIndexTables> tables;
  TkxMolvexTable* text = nullptr;
  molvex::TMolvexTable* words = nullptr;
  TkxCache cache;
  TkxMakeTextMolvexLink textLink;
  TkxMakeWordsMolvexLink wordsLink;
  TkxMake make;
  TkxProgressDialog dialog;
  // Start time of every run, so elapsed time can be checked as the form's Clock() minus 1000.
  std::int64_t now = 1000;
};

TEST_F(ProgressFixture, BuildWithoutAutoCloseEndsDoneWithOnlyClose) {
  MakeText(60);
  dialog.AutoClose = false;
  int formsCreated = 0;
  dialog.OnFormCreate = [&](TObject* sender) {
    ++formsCreated;
    EXPECT_EQ(sender, &dialog);
  };
  std::vector<std::string> captions;
  // Each pump call advances the clock 10 ms and records the caption only when it changes, so
  // captions ends up as the sequence of distinct captions seen during the build.
  SetKxEventPump([&] {
    now += 10;
    if (dialog.Form() && (captions.empty() || captions.back() != dialog.Form()->Caption))
      captions.push_back(dialog.Form()->Caption);
  });
  make.Execute();
  TkxProgressDlg* form = dialog.Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(formsCreated, 1);
  // No pump call saw "Done", so the final caption is set after the last pump during the run.
  EXPECT_EQ(captions, std::vector<std::string>{"Building"});
  EXPECT_EQ(form->Caption, "Done");
  EXPECT_TRUE(form->Visible);
  EXPECT_FALSE(form->CancelVisible);
  EXPECT_TRUE(form->CloseVisible);
  EXPECT_EQ(form->DefaultButton, TkxDefaultButton::Close);
  // Reading ran over the index values 0..60, writing over the 41 words.
  EXPECT_EQ(form->ReadingGauge.MinValue, 0);
  EXPECT_EQ(form->ReadingGauge.MaxValue, 60);
  EXPECT_EQ(form->ReadingGauge.PercentDone(), 100);
  EXPECT_EQ(form->WritingGauge.MaxValue, 41);
  EXPECT_EQ(form->WritingGauge.Progress, 41);
  EXPECT_EQ(form->WordCount, "41");
  EXPECT_FALSE(form->MemUsage.empty());
  // The elapsed text spans from the fixture's start at 1000 to the form's clock at the end of the
  // build.
  EXPECT_EQ(form->ElapsedTime, KxElapsedText(form->Clock() - 1000));
  // Close hides the window and hands the hooks back.
  EXPECT_TRUE(static_cast<bool>(textLink.AfterProcess));
  form->CloseClick();
  EXPECT_EQ(dialog.Form(), nullptr);
  EXPECT_FALSE(static_cast<bool>(textLink.AfterProcess));
  EXPECT_FALSE(static_cast<bool>(wordsLink.AfterPost));
  // The next build makes a new window.
  make.Execute();
  // A count of 2 shows that a new form is created for the second run once CloseClick dropped the
  // first one.
  EXPECT_EQ(formsCreated, 2);
  ASSERT_NE(dialog.Form(), nullptr);
  EXPECT_EQ(dialog.Form()->Caption, "Done");
}

TEST_F(ProgressFixture, AutoCloseClosesTheWindowAtTheEnd) {
  MakeText(20);
  bool seenOpen = false;
  // seenOpen latches true once any pump call sees a visible form, showing the window was up before
  // AutoClose removed it.
  SetKxEventPump([&] { seenOpen = seenOpen || (dialog.Form() && dialog.Form()->Visible); });
  make.Execute();
  EXPECT_TRUE(seenOpen);
  EXPECT_EQ(dialog.Form(), nullptr);
  EXPECT_FALSE(static_cast<bool>(textLink.AfterProcess));
  // Another engine: the first loses its hook.
  StateEngine other;
  dialog.SetEngine(&other);
  EXPECT_FALSE(static_cast<bool>(make.OnStateChange));
  EXPECT_TRUE(static_cast<bool>(other.OnStateChange));
  dialog.SetEngine(nullptr);
  EXPECT_FALSE(static_cast<bool>(other.OnStateChange));
}

TEST_F(ProgressFixture, CancelStopsAtTheNextRecordAndAgainSwapsTheButtons) {
  MakeText(50);
  dialog.AutoClose = false;
  std::int64_t cancelledAt = -1;
  // On the first pump with at least 10 processed records, Cancel is clicked twice. The first click
  // sets the engine's cancel flag but keeps Cancel showing; the second swaps it for Close.
  SetKxEventPump([&] {
    TkxProgressDlg* form = dialog.Form();
    if (form == nullptr || cancelledAt >= 0 || make.ProcessedRecords() < 10) return;
    cancelledAt = make.ProcessedRecords();
    form->CancelClick();
    EXPECT_TRUE(make.Cancelled());
    EXPECT_TRUE(form->CancelVisible);
    EXPECT_FALSE(form->CloseVisible);
    form->CancelClick();
    EXPECT_FALSE(form->CancelVisible);
    EXPECT_TRUE(form->CloseVisible);
    EXPECT_EQ(form->DefaultButton, TkxDefaultButton::Close);
  });
  make.Execute();
  ASSERT_GE(cancelledAt, 10);
  // The record under way may still be counted, so at most one record beyond the count at the
  // cancel is processed.
  EXPECT_LE(make.ProcessedRecords(), cancelledAt + 1);
  EXPECT_TRUE(make.Cancelled());
  ASSERT_NE(dialog.Form(), nullptr);
  EXPECT_EQ(dialog.Form()->Caption, "Done");
}

TEST_F(ProgressFixture, RefreshAtMostOncePerInterval) {
  MakeText(100);
  dialog.AutoClose = false;
  dialog.Expanded = true;
  // 100 ms per record: 10 simulated seconds.
  std::vector<std::int64_t> changes;
  std::string last;
  std::int64_t seen = 0;
  // The clock moves 100 ms only when a new record was processed. changes collects the clock value
  // each time the elapsed-time text differs from the last one seen.
  SetKxEventPump([&] {
    if (make.ProcessedRecords() != seen) now += 100;
    seen = make.ProcessedRecords();
    TkxProgressDlg* form = dialog.Form();
    if (form && form->ElapsedTime != last) {
      last = form->ElapsedTime;
      changes.push_back(now);
    }
  });
  make.Execute();
  ASSERT_NE(dialog.Form(), nullptr);
  EXPECT_TRUE(dialog.Form()->StatsPanelVisible);
  const int refreshes = dialog.Form()->Refreshes;
  // 15 to 21 refreshes over 10 simulated seconds is about two per second.
  EXPECT_GE(refreshes, 15);
  EXPECT_LE(refreshes, 21);
  // Any three consecutive elapsed-text changes span at least 1000 ms, so at most two of them fall
  // within one second.
  for (std::size_t i = 2; i < changes.size(); ++i) EXPECT_GE(changes[i] - changes[i - 2], 1000) << i;
}

TEST_F(ProgressFixture, ReadingGaugeRange) {
  struct Case {
    std::int32_t counterLimit, segmentSize, first, last;
    std::int64_t from, to, end;
  };
  // 100 records, index values 1..100.
  const Case cases[] = {
      {0, 0, 0, 32767, 0, 100, 100},       // whole table
      {100, 0, 0, 32767, 0, 100, 100},     // CounterLimit counts records
      {30, 0, 0, 32767, 0, 30, 30},        //
      {0, 16, 1, 2, 16, 48, 48},           // segments 1 and 2
      {0, 16, 2, 32767, 32, 100, 100},     // from segment 2 to the end
  };
  // With size 16, segment k starts at 16*k. Segments 1..2 give 16..48, and segment 2 onward gives
  // 32..100. A CounterLimit of 30 stops reading at 30, while a limit of 100 reaches the table's
  // end.
  MakeText(100);
  dialog.AutoClose = false;
  for (const Case& c : cases) {
    make.SetCounterLimit(c.counterLimit);
    make.SetSegmentSize(c.segmentSize);
    // LastSegment is widened before FirstSegment is set and narrowed after, so the first segment
    // never exceeds the last while the pair is changed.
    make.SetLastSegment(32767);
    make.SetFirstSegment(c.first);
    make.SetLastSegment(c.last);
    make.Execute();
    ASSERT_NE(dialog.Form(), nullptr);
    const TkxGauge& g = dialog.Form()->ReadingGauge;
    EXPECT_EQ(g.MinValue, c.from) << c.counterLimit << " " << c.first;
    EXPECT_EQ(g.MaxValue, c.to) << c.counterLimit << " " << c.first;
    EXPECT_EQ(g.Progress, c.end) << c.counterLimit << " " << c.first;
    // Closing the form between cases makes the next Execute create a fresh one.
    dialog.Form()->Close();
  }
}

TEST(ProgressDlg, CaptionsFollowTheStates) {
  StateEngine engine;
  TkxProgressDlg form(&engine);
  form.AutoClose = false;
  std::int64_t t = 0;
  form.Clock = [&] { return t; };
  // Forwards state changes straight to the form, in place of the OnStateChange hook that SetEngine
  // installs.
  engine.OnStateChange = [&](TkxEngine* sender, TEngineStates s) { form.EngineStateChange(sender, s); };
  const struct {
    TEngineStates state;
    const char* caption;
  } steps[] = {
      {{esUpdate}, "Appending"},  // not a builder
      {{esMake}, "Appending"},
      {{esMake, esIndex}, "Indexing ..."},
      {{esMake}, "Building"},
      {{}, "Done"},
  };
  // esUpdate alone and esMake alone both show Appending. Building appears on returning to esMake
  // after esIndex, and an empty state set shows Done.
  for (const auto& step : steps) {
    engine.SetState(step.state);
    EXPECT_EQ(form.Caption, step.caption);
  }
  // The final figures show the time since the run began.
  EXPECT_EQ(form.ElapsedTime, "00:00:00");
}

TEST(ProgressDlg, ExpandShrinkAndMenu) {
  TkxProgressDlg form(nullptr);
  const int small = form.Height;
  EXPECT_EQ(form.ExpandMenuCaption(), "Expand");
  form.ExpandMenuClick();
  EXPECT_TRUE(form.Expanded());
  EXPECT_TRUE(form.StatsPanelVisible);
  // Expanding adds exactly kStatsPanelHeight to the form height.
  EXPECT_EQ(form.Height, small + TkxProgressDlg::kStatsPanelHeight);
  EXPECT_EQ(form.ExpandMenuCaption(), "Shrink");
  form.SetCanExpand(false);  // shrinks first
  EXPECT_FALSE(form.Expanded());
  EXPECT_EQ(form.Height, small);
  form.DoubleClick();  // refused while it cannot expand
  EXPECT_FALSE(form.Expanded());
  // AutoClose starts checked; clicking the menu item clears it.
  EXPECT_TRUE(form.AutoCloseMenuChecked());
  form.AutoCloseMenuClick();
  EXPECT_FALSE(form.AutoClose);
  // Cancel without an engine only swaps the buttons.
  form.CancelClick();
  EXPECT_FALSE(form.CancelVisible);
  EXPECT_TRUE(form.CloseVisible);
}

TEST(ProgressDlg, FigureFormats) {
  EXPECT_EQ(KxElapsedText(0), "00:00:00");
  // 3723999 ms is 1 h 2 min 3.999 s, and the fraction is dropped.
  EXPECT_EQ(KxElapsedText(3723999), "01:02:03");
  // Hours are not limited to two digits.
  EXPECT_EQ(KxElapsedText(100 * 3600 * 1000LL), "100:00:00");
  EXPECT_EQ(KxWholeNumberText(0), "0");
  EXPECT_EQ(KxWholeNumberText(999), "999");
  EXPECT_EQ(KxWholeNumberText(1000), "1,000");
  EXPECT_EQ(KxWholeNumberText(1234567), "1,234,567");
  EXPECT_EQ(KxWholeNumberText(-1234), "-1,234");
  TkxGauge g;
  // The range -1..99 spans 100 steps, so progress 49 sits 50 steps from -1, which is 50%. A
  // progress past MaxValue is clamped to 99.
  g.SetRange(-1, 99);
  g.SetProgress(49);
  EXPECT_EQ(g.PercentDone(), 50);
  g.SetProgress(500);
  EXPECT_EQ(g.Progress, 99);
}

TEST_F(ProgressFixture, UpdateStatisticsFollowTheUpdaterAndRequest) {
  MakeText(10);
  make.Execute();
  TkxCache updateCache;
  TkxTextMolvexLink updText;
  TkxWordsMolvexLink updWords;
  TkxUpdate updater;
  updText.SetMolvexTable(text);
  updWords.SetMolvexTable(words);
  updater.SetCache(&updateCache);
  updater.SetTextLink(&updText);
  updater.SetWordsLink(&updWords);
  // Edits posted to the table go through this updater, and Attach reads it back as stats.Engine.
  text->SetUpdater(&updater);

  TkxUpdateDlg stats;
  std::int64_t t = 0;
  stats.Clock = [&] { return t; };
  // Attach returns 1 when it takes the table's AfterUpdate. A second dialog gets 0 and no engine.
  ASSERT_EQ(stats.Attach(*text), 1);
  EXPECT_EQ(stats.Engine, &updater);
  TkxUpdateDlg second;
  EXPECT_EQ(second.Attach(*text), 0);  // AfterUpdate is taken
  EXPECT_EQ(second.Engine, nullptr);

  // An edit goes through the updater; the table's AfterUpdate refreshes.
  ASSERT_TRUE(text->Locate("Ref_ID", Variant(3), 0));
  text->Edit();
  text->FieldByName("Title")->SetAsString("brandnew common");
  // This Post runs at clock 0, and its AfterUpdate refresh copies the updater's and cache's
  // counters.
  text->Post();
  EXPECT_EQ(stats.Counters.Inserts, updWords.Statistics().Inserted);
  EXPECT_GE(stats.Counters.Inserts, 1);
  EXPECT_EQ(stats.Counters.Edits, updWords.Statistics().Edited);
  EXPECT_EQ(stats.Counters.CacheReads, updateCache.Reads());
  EXPECT_EQ(stats.Counters.MemoryCurrent, updateCache.MemoryInUse());
  EXPECT_EQ(stats.Counters.MemoryLimit, updateCache.MemoryLimitBytes());
  EXPECT_GE(stats.Counters.Normal + stats.Counters.Compressed, 1);
  EXPECT_LE(stats.Counters.Normal + stats.Counters.Compressed, updateCache.EntryCount());
  EXPECT_EQ(stats.Counters.Unwritten, updateCache.DirtyCount());
  // Within the interval nothing changes; afterwards it does; Reset starts
  // the counts again.
  const std::int64_t inserts = stats.Counters.Inserts;
  ASSERT_TRUE(text->Locate("Ref_ID", Variant(4), 0));
  text->Edit();
  text->FieldByName("Title")->SetAsString("another fresh");
  text->Post();
  EXPECT_EQ(stats.Counters.Inserts, inserts);
  // At 500 ms an explicit Refresh takes the counts that the second edit's refresh at time 0 left
  // out.
  t = 500;
  stats.Refresh();
  EXPECT_GT(stats.Counters.Inserts, inserts);
  stats.ResetStatistics();
  EXPECT_EQ(stats.Counters.Inserts, 0);
  // Reset zeroes the event counters, but the memory figures are read from the cache again.
  EXPECT_EQ(stats.Counters.MemoryCurrent, updateCache.MemoryInUse());

  // Unhooks the table before the local updater, links and cache are destroyed at the end of the
  // scope.
  text->AfterUpdate = nullptr;
  text->SetUpdater(nullptr);
  updater.SetCache(nullptr);
  updater.SetTextLink(nullptr);
  updater.SetWordsLink(nullptr);
  updWords.SetMolvexTable(nullptr);
  updText.SetMolvexTable(nullptr);
}

}  // namespace
}  // namespace lumora::fulltext
