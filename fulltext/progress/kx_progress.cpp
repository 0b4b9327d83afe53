/*
 * Drives the progress window's state from an engine's state changes without drawing anything.
 * TkxProgressDialog takes over the engine's OnStateChange. On the first change it makes a
 * TkxProgressDlg, copies its settings into it and hooks the text and words links, so each
 * processed record and each posted row calls the window's throttled refresh. TkxProgressDlg turns
 * each change into captions, button states, gauge ranges and figures, read from the engine's
 * cache, words link and omit list. When the window closes, its link hooks are taken back and the
 * window is parked in closed_ until the next state change makes a new one.
 */
#include "fulltext/progress/kx_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"

namespace lumora::fulltext {

std::int64_t KxSteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A range of 0 to 200 with Progress 50 gives 50 * 100 / 200 = 25. Progress outside the range is
// clamped to 0 or 100.
int TkxGauge::PercentDone() const {
  const std::int64_t span = MaxValue - MinValue;
  if (span <= 0) return 0;
  const std::int64_t p = (Progress - MinValue) * 100 / span;
  return static_cast<int>(std::clamp<std::int64_t>(p, 0, 100));
}

// A max below min collapses the range to one point, which PercentDone reports as 0. Progress
// restarts at the bottom of the new range.
void TkxGauge::SetRange(std::int64_t minValue, std::int64_t maxValue) {
  MinValue = minValue;
  MaxValue = std::max(minValue, maxValue);
  Progress = MinValue;
}

void TkxGauge::SetProgress(std::int64_t value) { Progress = std::clamp(value, MinValue, MaxValue); }

// Negative spans show as 00:00:00. For 3723456 ms: 3723 s, so 1 hour, 2 minutes and 3 seconds,
// giving 01:02:03.
std::string KxElapsedText(std::int64_t milliseconds) {
  const std::int64_t s = std::max<std::int64_t>(0, milliseconds) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

std::string KxWholeNumberText(std::int64_t value) {
  const bool negative = value < 0;
  // The negation is done in unsigned arithmetic, so the most negative int64 still yields its
  // digits without signed overflow.
  std::string digits = std::to_string(negative ? 0ull - static_cast<unsigned long long>(value)
                                               : static_cast<unsigned long long>(value));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it. For "1234567",
    // that is before the 2 and before the 5, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// --- TkxProgressDlg -----------------------------------------------------------

TkxProgressDlg::TkxProgressDlg(TkxEngine* engine) : engine_(engine) {}

void TkxProgressDlg::SetCanExpand(bool value) {
  // The window shrinks while expanding is still allowed. SetExpanded ignores a shrink only when
  // the window is already shrunk.
  if (!value) SetExpanded(false);
  canExpand_ = value;
}

void TkxProgressDlg::SetExpanded(bool value) {
  // No-op calls return early, so Height only ever moves between kShrunkHeight and kShrunkHeight +
  // kStatsPanelHeight.
  if (value == expanded_ || (value && !canExpand_)) return;
  expanded_ = value;
  StatsPanelVisible = value;
  Height += value ? kStatsPanelHeight : -kStatsPanelHeight;
  if (value) ShowFigures(true);
}

bool TkxProgressDlg::IsBuilder() const { return dynamic_cast<TkxCustomMake*>(engine_) != nullptr; }

// The highest segment number the reading can reach. With indexes 1 to 4500 and a segment size of
// 1000, it is 4499 / 1000 = 4, lowered to the builder's LastSegment when that is smaller.
std::int32_t TkxProgressDlg::LastSegmentToBuild() const {
  TkxTextLink* link = engine_->TextLink();
  const std::int64_t span = link ? std::int64_t{link->HighestIndex()} - link->LowestIndex() : 0;
  std::int64_t last = span < 0 ? 0 : span / engine_->SegmentSize();
  if (auto* make = dynamic_cast<TkxCustomMake*>(engine_)) last = std::min<std::int64_t>(last, make->LastSegment());
  return static_cast<std::int32_t>(last);
}

void TkxProgressDlg::EngineStateChange(TkxEngine*, TEngineStates NewState) {
  if (engine_ == nullptr) return;
  // The engine's current State is taken as the state being left, so this handler must run before
  // the engine takes on NewState. StartRun comes first and FinishRun last, so figures updated by
  // the same change land inside the run.
  const TEngineStates old = engine_->State();
  auto entered = [&](int s) { return NewState.Contains(s) && !old.Contains(s); };
  auto left = [&](int s) { return old.Contains(s) && !NewState.Contains(s); };
  const bool wasRunning = old.Contains(esMake) || old.Contains(esUpdate);
  const bool running = NewState.Contains(esMake) || NewState.Contains(esUpdate);
  if (running && !wasRunning) StartRun(NewState);
  if (left(esBuild)) UpdateReading();
  if (entered(esWrite)) WriteEntered();
  if (left(esWrite)) UpdateWriting();
  if (entered(esIndex)) Caption = "Indexing ...";
  if (left(esIndex)) Caption = "Building";
  if (wasRunning && !running) FinishRun();
}

// Figures and gauges are cleared so a second run shows nothing of the first.
void TkxProgressDlg::StartRun(TEngineStates) {
  WordCount.clear();
  MemUsage.clear();
  MaxMem.clear();
  ElapsedTime.clear();
  ReadingGauge = TkxGauge{};
  WritingGauge = TkxGauge{};
  CancelVisible = true;
  CloseVisible = false;
  DefaultButton = TkxDefaultButton::Cancel;
  auto* make = dynamic_cast<TkxCustomMake*>(engine_);
  Caption = make ? "Building" : "Appending";
  TkxTextLink* link = engine_->TextLink();
  const std::int64_t lowest = link ? link->LowestIndex() : 0;
  const std::int64_t highest = link ? link->HighestIndex() : -1;
  std::int64_t from = lowest - 1;
  std::int64_t to = highest;
  if (make) {
    const std::int64_t size = engine_->SegmentSize();
    if (make->CounterLimit() > 0) {
      from = 0;
      to = make->CounterLimit();
    } else if (size < 1000000) {
      // Reading starts just before the builder's first segment. With lowest 1, size 1000 and
      // FirstSegment 2, from is 2000. With LastSegment 3, to is min(highest, 1 + 1000 + 3000 - 1)
      // = 4000. A LastSegment of 32767 leaves to at the highest index.
      from = lowest + make->FirstSegment() * size - 1;
      if (make->LastSegment() != 32767) to = std::min(highest, lowest + size + size * make->LastSegment() - 1);
    }
  } else {
    // An updater's range starts at the current record's offset rounded down to a multiple of 8.
    // With lowest 1 and current 20: (19 & ~7) + 1 = 17.
    from = ((std::int64_t{engine_->CurrentRecord()} - lowest) & ~std::int64_t{7}) + lowest;
  }
  ReadingGauge.SetRange(from, to);
  // Taking the start time as the last refresh delays the first throttled refresh by one
  // RefreshInterval.
  startTime_ = Clock();
  lastRefresh_ = startTime_;
  refreshed_ = true;
  Visible = true;
  Focused = true;
}

void TkxProgressDlg::FinishRun() {
  if (AutoClose) {
    Close();
    return;
  }
  // Without AutoClose, the final reading and writing positions are shown. The word count taken
  // when writing began is kept, because false does not recount it.
  UpdateReading();
  UpdateWriting();
  ShowFigures(false);
  CancelVisible = false;
  CloseVisible = true;
  DefaultButton = TkxDefaultButton::Close;
  Caption = "Done";
}

void TkxProgressDlg::WriteEntered() {
  // Only at the last segment, or when unsegmented, is the reading gauge filled; earlier segments
  // keep their partial progress.
  const bool lastSegment = !engine_->Segmented() || engine_->CurrentSegment() >= LastSegmentToBuild();
  if (lastSegment) ReadingGauge.SetProgress(ReadingGauge.MaxValue);
  // The writing estimate is cache entries less stop words, plus rows already inserted or edited.
  // Mid-build it is scaled up by the share read so far: 3000 at 25 percent becomes 3000 * 100 / 25
  // = 12000.
  std::int64_t sum = -engine_->OmitList().Count();
  if (auto* cache = dynamic_cast<TkxCustomCache*>(engine_->Cache())) sum += cache->EntryCount();
  if (auto* words = dynamic_cast<TkxWordsDataSetLink*>(engine_->WordsLink()))
    sum += words->Statistics().Inserted + words->Statistics().Edited;
  const int percent = ReadingGauge.PercentDone();
  if (engine_->Segmented() && !lastSegment && percent > 0) sum = sum * 100 / percent;
  WritingGauge.SetRange(0, std::max<std::int64_t>(0, sum));
  // The cache holds every word of the segment now; a build empties it
  // after writing, so the count shown at the end is this one.
  ShowFigures(true);
}

bool TkxProgressDlg::RefreshDue() {
  const std::int64_t now = Clock();
  // Before any run has started, refreshed_ is false, so the first call is always due.
  if (refreshed_ && now - lastRefresh_ < RefreshInterval) return false;
  lastRefresh_ = now;
  refreshed_ = true;
  return true;
}

void TkxProgressDlg::ShowFigures(bool wordCount) {
  if (engine_ == nullptr) return;
  ElapsedTime = KxElapsedText(Clock() - startTime_);
  auto* cache = dynamic_cast<TkxCustomCache*>(engine_->Cache());
  // Memory figures are shown in kilobytes. With no custom cache, they show 0.
  MemUsage = KxWholeNumberText(cache ? cache->MemoryInUse() / 1024 : 0);
  MaxMem = KxWholeNumberText(cache ? cache->PeakMemory() / 1024 : 0);
  // The word count is recomputed only on request or when blank. A build empties the cache after
  // writing, so later refreshes would otherwise show a lower count.
  if (wordCount || WordCount.empty()) {
    const std::int64_t words = cache ? cache->EntryCount() - engine_->OmitList().Count() : 0;
    WordCount = KxWholeNumberText(std::max<std::int64_t>(0, words));
  }
}

void TkxProgressDlg::UpdateReading() {
  auto* make = dynamic_cast<TkxCustomMake*>(engine_);
  // With a CounterLimit, the reading range is 0 to that limit, so progress is measured in
  // processed records rather than the current record index.
  ReadingGauge.SetProgress(make && make->CounterLimit() > 0 ? make->ProcessedRecords() : engine_->CurrentRecord());
  if (StatsPanelVisible) ShowFigures(false);
}

void TkxProgressDlg::UpdateWriting() {
  if (auto* words = dynamic_cast<TkxWordsDataSetLink*>(engine_->WordsLink()))
    WritingGauge.SetProgress(words->Statistics().Inserted + words->Statistics().Edited);
  if (StatsPanelVisible) ShowFigures(false);
}

void TkxProgressDlg::ReadingRefresh() {
  if (engine_ == nullptr || Minimised || !RefreshDue()) return;
  UpdateReading();
  ++Refreshes;
  // Pumping pending events lets the window repaint and a Cancel click reach CancelClick while the
  // engine is still running.
  KxPumpEvents();
}

void TkxProgressDlg::WritingRefresh() {
  if (engine_ == nullptr || Minimised || !RefreshDue()) return;
  UpdateWriting();
  ++Refreshes;
  KxPumpEvents();
}

void TkxProgressDlg::CancelClick() {
  // The first click asks the engine to cancel. A click once it has cancelled, or with no engine,
  // just swaps Cancel for Close.
  if (engine_ == nullptr || engine_->Cancelled()) {
    CancelVisible = false;
    CloseVisible = true;
    DefaultButton = TkxDefaultButton::Close;
    return;
  }
  engine_->Cancel();
}

void TkxProgressDlg::Close() {
  Visible = false;
  Focused = false;
  // OnClose can release this window. This call comes last, so nothing here touches the window
  // after it.
  if (OnClose) OnClose();
}

// --- TkxProgressDialog --------------------------------------------------------

TkxProgressDialog::TkxProgressDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Hooks and the free notification are only taken back while the engine is known to be alive;
// Notification clears engine_ when it is freed.
TkxProgressDialog::~TkxProgressDialog() {
  if (engine_ != nullptr) {
    Unhook();
    engine_->RemoveFreeNotification(this);
  }
}

double TkxProgressDialog::Version() const { return kKestrixVersion; }

void TkxProgressDialog::SetEngine(TkxEngine* engine) {
  if (engine == engine_) return;
  if (engine_ != nullptr) {
    Unhook();
    engine_->RemoveFreeNotification(this);
    // The old engine's window is parked rather than destroyed, because this call can come from
    // inside that window's own handler.
    if (form_) closed_ = std::move(form_);
  }
  engine_ = engine;
  if (engine_ == nullptr) return;
  engine_->FreeNotification(this);
  engine_->OnStateChange = [this](TkxEngine* sender, TEngineStates state) { StateChange(sender, state); };
}

void TkxProgressDialog::StateChange(TkxEngine* Sender, TEngineStates NewState) {
  // A window is made lazily at the first state change after none is open. Making it releases the
  // parked one and copies the component's settings into it.
  if (!form_) {
    closed_.reset();
    form_ = std::make_unique<TkxProgressDlg>(engine_);
    form_->AutoClose = AutoClose;
    form_->SetExpanded(Expanded);
    form_->RefreshInterval = RefreshInterval;
    form_->Clock = Clock;
    form_->OnClose = [this] { FormClosed(); };
    HookLinks(true);
    if (OnFormCreate) OnFormCreate(this);
  }
  TkxProgressDlg* form = form_.get();
  form->EngineStateChange(Sender, NewState);
}

void TkxProgressDialog::FormClosed() {
  HookLinks(false);
  // The window's own Close calls this through OnClose, so it is moved to closed_ rather than
  // destroyed while its code is still running.
  closed_ = std::move(form_);
}

void TkxProgressDialog::HookLinks(bool on) {
  if (engine_ == nullptr) return;
  // Only data-set links get hooks. The callbacks check form_ because the window can close while
  // the links stay hooked.
  if (auto* text = dynamic_cast<TkxTextDataSetLink*>(engine_->TextLink())) {
    if (on)
      text->AfterProcess = [this](TkxTextDataSetLink*) {
        if (form_) form_->ReadingRefresh();
      };
    else
      text->AfterProcess = nullptr;
  }
  if (auto* words = dynamic_cast<TkxWordsDataSetLink*>(engine_->WordsLink())) {
    if (on)
      words->AfterPost = [this](TkxWordsDataSetLink*) {
        if (form_) form_->WritingRefresh();
      };
    else
      words->AfterPost = nullptr;
  }
}

void TkxProgressDialog::Unhook() {
  if (form_) HookLinks(false);
  // Callers check engine_ first; this dereferences it unconditionally.
  engine_->OnStateChange = nullptr;
}

void TkxProgressDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Once the engine is being freed, its hooks are not taken back; both windows go, since they
  // point at it.
  if (Operation == TOperation::opRemove && AComponent == engine_) {
    engine_ = nullptr;
    form_.reset();
    closed_.reset();
  }
}

}  // namespace lumora::fulltext
