/*
 * Gathers an updater's statistics from its cache and words link into TkxUpdateCounters. Attach
 * obtains the updater from a TkxMolvexTable and makes the table's update callback call Refresh.
 * Refresh throttles reads to one per RefreshInterval, and RefreshNow reads everything. Running
 * counts are shown relative to base_, which ResetStatistics sets to the current raw values, so
 * those counts restart from zero while state figures such as memory and thresholds stay absolute.
 */
#include "fulltext/progress/kx_update_stats.h"

#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_engine.h"
#include "fulltext/links/words_links.h"
#include "fulltext/update/kx_molvex_table.h"
#include "fulltext/update/kx_update.h"

namespace lumora::fulltext {

int TkxUpdateDlg::Attach(TkxMolvexTable& table) {
  TkxBaseUpdate* updater = nullptr;
  const int answer = table.RequestUpdater(updater, [this](TObject*) { Refresh(); });
  // Only answer 1 takes the updater; any other answer leaves Engine as it was and is passed to the
  // caller.
  if (answer == 1) Engine = updater;
  return answer;
}

TkxUpdateCounters TkxUpdateDlg::Raw() const {
  TkxUpdateCounters c;
  if (Engine == nullptr) return c;
  if (auto* cache = dynamic_cast<TkxCustomCache*>(Engine->Cache())) {
    c.CacheReads = cache->Reads();
    c.MemoryCurrent = cache->MemoryInUse();
    c.MemoryMaximum = cache->PeakMemory();
    c.MemoryLimit = cache->MemoryLimitBytes();
    cache->Dictionary().ForEach([&](TgnDictionary::Node& node) {
      if (node.record == nullptr) return false;
      // Each dictionary node holding a record counts once, as compressed when IsStoredRecord says
      // so and otherwise as plain; nodes without a record are skipped.
      ++(IsStoredRecord(node.record) ? c.Compressed : c.Normal);
      return false;
    });
    c.Unwritten = cache->DirtyCount();
    c.Counter = cache->Counter();
    c.CompressThreshold = cache->CompressThreshold();
    c.PurgeThreshold = cache->PurgeThreshold();
  }
  if (auto* words = dynamic_cast<TkxWordsDataSetLink*>(Engine->WordsLink())) {
    const TkxWordsStatistics& s = words->Statistics();
    c.DiskReads = s.BitmapsRead;
    c.Inserts = s.Inserted;
    c.Edits = s.Edited;
    c.Deletes = s.Deleted;
    c.BlobReads = s.BytesRead;
    c.BlobWrites = s.BytesWritten;
  }
  return c;
}

void TkxUpdateDlg::RefreshNow() {
  Counters = Raw();
  // Only running counts are offset by base_. Memory, entry counts, the counter and thresholds are
  // states and stay as read.
  Counters.CacheReads -= base_.CacheReads;
  Counters.DiskReads -= base_.DiskReads;
  Counters.Inserts -= base_.Inserts;
  Counters.Edits -= base_.Edits;
  Counters.Deletes -= base_.Deletes;
  Counters.BlobReads -= base_.BlobReads;
  Counters.BlobWrites -= base_.BlobWrites;
}

void TkxUpdateDlg::Refresh() {
  if (Minimised) return;
  const std::int64_t now = Clock();
  // The first call is always due. After that, calls within RefreshInterval of the last refresh are
  // dropped, not deferred.
  if (refreshed_ && now - lastRefresh_ < RefreshInterval) return;
  lastRefresh_ = now;
  refreshed_ = true;
  RefreshNow();
}

void TkxUpdateDlg::ResetStatistics() {
  // The current raw values become the base, so the running counts read as zero right after this.
  base_ = Raw();
  RefreshNow();
}

}  // namespace lumora::fulltext
