#include "fulltext/update/kx_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/molvex_session_list.h"
#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_error.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace update_test {

int KestrixCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

using TWordSets = std::map<std::string, std::set<int>>;

// bib (a TkxMolvexTable: Ref_ID primary, Title) indexed into wb_bib with
// "the" a stop word; an updater over it with its own links and a cache.
struct UpdateFixture : ::testing::Test {
  void Build(const std::map<int, std::string>& records) {
    tables = std::make_unique<TkxIndexTables>(dir.path().string(),
                                              std::vector<TkxTextField>{{"Title", TFieldType::ftString, 120}});
    for (const auto& [id, title] : records) tables->Append(id, {title});
    tables->Build({"the"}, [](TkxMake&, TkxMakeWordsMolvexLink& words) { words.SetBytesFieldSize(0); });
    tables->Attach(updater);
    text = &tables->Text();
    text->SetUpdater(&updater);
  }
  void TearDown() override { tables.reset(); }
  TkxCache& Cache() { return tables->CacheOf(updater); }
  TkxTextMolvexLink& TextLink() { return tables->TextLinkOf(updater); }
  TkxWordsMolvexLink& WordsLink() { return tables->WordsLinkOf(updater); }
  void Insert(int id, const std::string& title) { tables->Append(id, {title}); }
  void Edit(int id, const std::string& title, bool post = true) { ASSERT_TRUE(tables->Edit(id, {title}, post)); }
  void Delete(int id) { ASSERT_TRUE(tables->Delete(id)); }
  // Every word row of the words table with its records (lowest index 1).
  TWordSets Stored() {
    TWordSets sets;
    TkxWordsMolvexLink reader;
    molvex::TMolvexTable table;
    table.SetDatabaseName(dir.path().string());
    table.SetTableName("wb_bib");
    reader.SetMolvexTable(&table);
    reader.Open();
    for (reader.First(); !reader.Eof(); reader.Next()) {
      TgnBits bits(16383);
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(StoredRecordCapacity(bits.ByteCount())));
      const std::int32_t n = reader.ReadBitmap(buffer.data(), buffer.size());
      DecodeBits(buffer.data(), static_cast<std::size_t>(n), bits);
      std::set<int>& ids = sets[reader.CurrentWord()];
      for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) ids.insert(b + 1);
      EXPECT_EQ(reader.CurrentCount(), static_cast<int>(ids.size()));
    }
    reader.SetMolvexTable(nullptr);
    return sets;
  }
  // The same by brute force from the text table.
  TWordSets Expected() {
    TWordSets sets;
    molvex::TMolvexTable table;
    table.SetDatabaseName(dir.path().string());
    table.SetTableName("bib");
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      std::istringstream in(table.FieldByName("Title")->AsString());
      for (std::string w; in >> w;) {
        for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (w != "THE") sets[w].insert(table.FieldByName("Ref_ID")->AsInteger());
      }
    }
    return sets;
  }

  testing::TempDir dir;
  TkxUpdate updater;
  std::unique_ptr<TkxIndexTables> tables;  // after updater: detaches it first
  TkxMolvexTable* text = nullptr;
};

TEST_F(UpdateFixture, WordsFollowEditsAndDeletes) {
  Build({{1, "alpha gamma"}, {2, "gamma delta"}, {3, "delta"}});
  EXPECT_EQ(Stored(), Expected());
  // Unchanged text: no row is written.
  Edit(2, "gamma delta");
  const auto& statistics = WordsLink().Statistics();
  EXPECT_EQ(statistics.Inserted + statistics.Edited + statistics.Deleted, 0);
  Edit(1, "beta gamma the");
  TWordSets stored = Stored();
  EXPECT_EQ(stored.count("ALPHA"), 0u);
  EXPECT_EQ(stored["BETA"], (std::set<int>{1}));
  EXPECT_EQ(stored["GAMMA"], (std::set<int>{1, 2}));
  EXPECT_EQ(stored.count("THE"), 0u);
  // The first delete after start, and a delete after a cancelled edit of
  // another record, clear the deleted record's own words.
  TkxUpdate fresh;
  fresh.SetCache(&Cache());
  fresh.SetTextLink(&TextLink());
  fresh.SetWordsLink(&WordsLink());
  text->SetUpdater(&fresh);
  Delete(3);
  EXPECT_EQ(Stored(), Expected());
  Edit(1, "zeta", false);
  Delete(2);
  EXPECT_EQ(Stored(), Expected());
  text->SetUpdater(&updater);
  fresh.SetCache(nullptr);
  fresh.SetTextLink(nullptr);
  fresh.SetWordsLink(nullptr);
}

TEST_F(UpdateFixture, RandomChangesKeepEveryBitmapEqualToAFreshBuild) {
  const std::vector<std::string> vocab = {"alpha", "beta", "gamma", "delta", "the", "zeta", "eta", "theta", "iota"};
  std::mt19937 rng(12345);
  auto title = [&] {
    std::string t;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) t += vocab[rng() % vocab.size()] + " ";
    return t;
  };
  std::map<int, std::string> initial;
  for (int id = 1; id <= 30; ++id) initial[id] = title();
  Build(initial);
  std::vector<int> ids;
  for (const auto& [id, t] : initial) ids.push_back(id);
  int next = 31;
  Delete(17);  // the first delete after the updater was created
  std::erase(ids, 17);
  // 600 changes by default; LUMORA_KX_UPDATE_STEPS asks for more.
  int steps = 600;
  if (const char* env = std::getenv("LUMORA_KX_UPDATE_STEPS")) steps = std::max(1, std::atoi(env));
  for (int op = 0; op < steps; ++op) {
    const unsigned r = rng() % 100;
    if (r < 30) {
      Insert(next, title());
      ids.push_back(next++);
    } else if (r < 75) {
      const int id = ids[rng() % ids.size()];
      const bool post = rng() % 5 != 0;
      Edit(id, rng() % 10 == 0 ? text->FieldByName("Title")->AsString() : title(), post);
    } else if (ids.size() > 2) {
      // Record 1 stays: deleting the lowest record invalidates the index.
      const std::size_t at = 1 + rng() % (ids.size() - 1);
      Delete(ids[at]);
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (op % 200 == 199) ASSERT_EQ(Stored(), Expected()) << "after " << op + 1 << " changes";
  }
  EXPECT_EQ(Stored(), Expected());
}

TEST_F(UpdateFixture, DelayedWritesWaitInTheCache) {
  Build({{1, "alpha"}, {2, "beta"}});
  updater.SetDelayedWrites(true);
  Insert(3, "omega");
  // A searcher through the same cache sees the new word at once ...
  TkxSearch search;
  tables->Attach(search, &Cache());
  search.SetSearchFor("omega");
  search.Execute();
  EXPECT_EQ(search.HitCount(), 1);
  // ... a reader of the words table only after FlushCache.
  EXPECT_EQ(Stored().count("OMEGA"), 0u);
  EXPECT_EQ(Cache().DirtyCount(), 1);
  updater.FlushCache();
  EXPECT_EQ(Cache().DirtyCount(), 0);
  EXPECT_EQ(Stored()["OMEGA"], (std::set<int>{3}));

  // A record above every indexed one enlarges the bit set.
  updater.SetDelayedWrites(false);
  Insert(9000, "alpha");
  EXPECT_EQ(Stored()["ALPHA"], (std::set<int>{1, 9000}));
  search.SetSearchFor("alpha");
  search.Execute();
  EXPECT_EQ(search.HitCount(), 2);
  tables->Detach(search);

  // Below the lowest indexed record: posted, then refused.
  EXPECT_EQ(KestrixCode([&] { Insert(0, "alpha"); }), kxeDictionaryInvalidated);
  EXPECT_TRUE(text->Locate("Ref_ID", Variant(0), 0));
}

}  // namespace update_test
}  // namespace lumora::fulltext
