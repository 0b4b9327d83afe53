/*
 * Tests full-text search over an index built by TkxMake. It covers word logic, wildcards, accents,
 * phrases, nearness, sub-fields, time limits, navigation and ranking, query compilation and match
 * tables. SearchFixture::Build writes records with Title and Abstract, builds the word index with
 * "the" omitted, and attaches the fixture's TkxSearch with its own links and cache. Find sets the
 * query, logic and mode, runs Execute, and turns the result bits into record numbers. Visit walks
 * First/Next and reads Ref_ID from the text table, whose cursor navigation moves.
 */
#include "fulltext/search/rank_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_error.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/oracle/kx_index_tables.h"
#include "fulltext/properties_stream.h"
#include "fulltext/search/match_maker.h"
#include "fulltext/search/query_compiler.h"
#include "fulltext/update/kx_molvex_table.h"
#include "fulltext/word_text.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace lumora::fulltext {
namespace search_test {

// Returns the EKestrix code thrown by action, or 0 when action returns normally; other exception
// types pass through.
int KestrixCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

struct TRecord {
  int id;
  std::string title;
  std::string abstract;
};

// bib: Ref_ID (primary), Title and Abstract; the index over both fields
// built by TkxMake into wb_bib ("the" a stop word), then a TkxSearch over
// the same tables with its own links and a cache.
struct SearchFixture : ::testing::Test {
  void Build(const std::vector<TRecord>& records, bool reverseField = false) {
    tables = std::make_unique<TkxIndexTables>(
        dir.path().string(),
        std::vector<TkxTextField>{{"Title", TFieldType::ftString, 120}, {"Abstract", TFieldType::ftString, 120}});
    for (const TRecord& r : records) tables->Append(r.id, {r.title, r.abstract});
    // reverseField is set on the words link before the build; the leading-wildcard test depends on
    // it.
    tables->Build({"the"}, [&](TkxMake&, TkxMakeWordsMolvexLink& words) { words.ReverseField = reverseField; });
    tables->Attach(search);
    text = &tables->Text();
  }
  void TearDown() override { tables.reset(); }
  TkxCache& Cache() { return tables->CacheOf(search); }
  TkxTextMolvexLink& TextLink() { return tables->TextLinkOf(search); }
  TkxWordsMolvexLink& WordsLink() { return tables->WordsLinkOf(search); }
  // The record numbers of the hits after a search.
  std::set<int> Find(const std::string& what, TSearchLogic logic = slAnd, TSearchMode mode = smSearch) {
    search.SetSearchFor(what);
    search.SetSearchLogic(logic);
    search.SetSearchMode(mode);
    search.Execute();
    return Hits();
  }
  std::set<int> Hits() {
    std::set<int> hits;
    const TgnBits& bits = search.Result();
    // Bit b stands for record MinIndex()+b. The number of set bits must agree with HitCount.
    for (std::int32_t b = bits.FirstSet(); b >= 0; b = bits.NextSet(b)) hits.insert(search.MinIndex() + b);
    EXPECT_EQ(static_cast<int>(hits.size()), search.HitCount());
    return hits;
  }
  // Record numbers in navigation order.
  std::vector<int> Visit(int limit = 100000) {
    std::vector<int> order;
    // limit ends the walk even if Next keeps returning true.
    for (bool on = search.First(); on && static_cast<int>(order.size()) < limit; on = search.Next())
      order.push_back(text->FieldByName("Ref_ID")->AsInteger());
    return order;
  }

  testing::TempDir dir;
  TkxSearch search;
  std::unique_ptr<TkxIndexTables> tables;  // after search: detaches it first
  molvex::TMolvexTable* text = nullptr;
};

using Set = std::set<int>;

TEST_F(SearchFixture, WordsCombineByLogicAndStopWordsImposeNothing) {
  // Record 3 is missing: a NOT search never reports it.
  Build({{1, "alpha gamma"}, {2, "alpha delta"}, {4, "gamma the"}, {5, "epsilon"}});
  EXPECT_EQ(Find("alpha beta"), Set{});
  // NotFound reports the missing word in upper case.
  EXPECT_EQ(search.NotFound(), std::vector<std::string>{"BETA"});
  EXPECT_EQ(Find("alpha beta", slOr), (Set{1, 2}));
  EXPECT_EQ(Find("Alpha GAMMA"), (Set{1}));
  EXPECT_EQ(Find("the"), Set{});
  // A query of stop words alone finds nothing under AND and counts one ignored word. Under NOT it
  // excludes nothing, so every present record, 1, 2, 4 and 5, comes back.
  EXPECT_EQ(search.WordsIgnored(), 1);
  EXPECT_EQ(Find("the", slNot), (Set{1, 2, 4, 5}));
  // NOT keeps only the records with neither word, so record 5 alone.
  EXPECT_EQ(Find("gamma delta", slNot), (Set{5}));
  EXPECT_EQ(Find(""), Set{});
  EXPECT_EQ(search.SearchedWords().count("ALPHA"), 0u);
  Find("gamma alpha", slOr);
  ASSERT_EQ(search.SearchedWords().count("GAMMA"), 1u);
  // GAMMA is in records 1 and 4, and ALPHA was the second query word, hence Order 2.
  EXPECT_EQ(search.SearchedWords().at("GAMMA").Records, 2);
  EXPECT_EQ(search.SearchedWords().at("ALPHA").Order, 2);
  // A word searched again comes from the cache.
  const std::int64_t reads = Cache().Reads();
  EXPECT_EQ(Find("gamma"), (Set{1, 4}));
  EXPECT_EQ(Cache().Reads(), reads + 1);

  // Narrowing keeps what both searches found; widening what either did.
  Find("alpha");
  // Narrowing intersects with the previous hits {1,2}: gamma alone gives {1,4}, so {1}. The second
  // case shows that OR inside a one-word query changes nothing.
  EXPECT_EQ(Find("gamma", slAnd, smNarrow), (Set{1}));
  Find("alpha");
  EXPECT_EQ(Find("gamma", slOr, smNarrow), (Set{1}));
  Find("delta");
  // Widening unites the previous {2} with epsilon's {5}.
  EXPECT_EQ(Find("epsilon", slAnd, smWiden), (Set{2, 5}));
  // After a search the engine's state set is empty again.
  EXPECT_EQ(search.State(), TEngineStates{});
}

TEST_F(SearchFixture, PropertiesAndLinksAreChecked) {
  Build({{1, "alpha"}});
  TkxSearch bare;
  // Execute checks the text link before the words link.
  EXPECT_EQ(KestrixCode([&] { bare.Execute(); }), kxeTextLinkNotAssigned);
  bare.SetTextLink(&TextLink());
  EXPECT_EQ(KestrixCode([&] { bare.Execute(); }), kxeWordsLinkNotAssigned);
  bare.SetTextLink(nullptr);

  // AnyChar and OneChar cannot share a character: each setter keeps its old value when given the
  // other's current character.
  search.SetAnyChar('?');
  EXPECT_EQ(search.AnyChar(), '*');
  search.SetOneChar('*');
  EXPECT_EQ(search.OneChar(), '?');
  search.SetAnyChar('%');
  EXPECT_EQ(search.AnyChar(), '%');
  // A NearWord of 0 is not taken; the value stays at 8.
  search.SetNearWord(0);
  EXPECT_EQ(search.NearWord(), 8);
  // RankLimit is capped at 8000.
  search.SetRankLimit(536870912);
  EXPECT_EQ(search.RankLimit(), 8000);
  EXPECT_DOUBLE_EQ(search.Version(), 2.11);
  EXPECT_EQ(Find("alp%"), (Set{1}));

  // An index whose build did not finish is refused.
  TkxProperties props = ReadPropertiesStream(WordsLink().ReadPropertiesStream());
  // Sets the Incomplete mark in the stored properties. Refresh and a search both then throw
  // kxeIndexIncomplete and leave the state empty.
  props.Incomplete = true;
  WordsLink().WritePropertiesStream(WritePropertiesStream(props));
  EXPECT_EQ(KestrixCode([&] { search.Refresh(); }), kxeIndexIncomplete);
  EXPECT_EQ(KestrixCode([&] { Find("alpha"); }), kxeIndexIncomplete);
  EXPECT_EQ(search.State(), TEngineStates{});
}

// The words of the wildcard fixture: each record holds one word.
const std::vector<std::string> kWildWords = {
    "compact", "compare", "compass", "company", "comp",    "compute", "computation", "combat",  "comedy",
    "conduct", "nation",  "station", "motion",  "notion",  "action",  "cat",         "zebra",   "adoption",
    "comps",   "compo",   "coma",    "coal",    "actions", "potion",  "lotion",      "caution", "computer"};

TEST_F(SearchFixture, WildcardsScanFromThePrefixAndStopAfterIt) {
  std::vector<TRecord> records;
  for (std::size_t i = 0; i < kWildWords.size(); ++i)
    records.push_back({static_cast<int>(i + 1), kWildWords[i], ""});
  Build(records);
  auto oracle = [](const std::function<bool(const std::string&)>& keep) {
    Set ids;
    for (std::size_t i = 0; i < kWildWords.size(); ++i)
      if (keep(kWildWords[i])) ids.insert(static_cast<int>(i + 1));
    return ids;
  };
  const Set comp = oracle([](const std::string& w) { return w.rfind("comp", 0) == 0; });
  EXPECT_EQ(Find("COMP*"), comp);
  // Every COMP row, and the first row past them.
  EXPECT_EQ(search.RowsScanned(), static_cast<std::int64_t>(comp.size()) + 1);
  EXPECT_EQ(Find("comp?"), oracle([](const std::string& w) { return w.size() == 5 && w.rfind("comp", 0) == 0; }));
  // c*t needs a leading c and a trailing t; the letters between are free.
  EXPECT_EQ(Find("c*t"), oracle([](const std::string& w) { return w[0] == 'c' && w.back() == 't'; }));
  const Set tion = oracle([](const std::string& w) { return w.size() >= 4 && w.substr(w.size() - 4) == "tion"; });
  EXPECT_EQ(Find("*TION"), tion);
  // With no fixed prefix every row of the words table is read: 27, because each record's word is
  // distinct.
  EXPECT_EQ(search.RowsScanned(), static_cast<std::int64_t>(kWildWords.size()));
  EXPECT_EQ(Find("*tion compu*"), oracle([](const std::string& w) { return w == "computation"; }));
  // Under OR, record 16, "cat", joins the TION set.
  EXPECT_EQ(Find("*tion cat", slOr), [&] {
    Set s = tion;
    s.insert(16);
    return s;
  }());
  EXPECT_EQ(Find("xyz*"), Set{});
  // A wildcard with no match is listed in NotFound as typed, in upper case.
  EXPECT_EQ(search.NotFound(), std::vector<std::string>{"XYZ*"});
}

TEST_F(SearchFixture, AReverseFieldServesLeadingWildcards) {
  std::vector<TRecord> records;
  for (std::size_t i = 0; i < kWildWords.size(); ++i)
    records.push_back({static_cast<int>(i + 1), kWildWords[i], ""});
  Build(records, true);
  std::size_t tion = 0;
  for (const std::string& w : kWildWords) tion += w.size() >= 4 && w.substr(w.size() - 4) == "tion";
  EXPECT_EQ(static_cast<std::size_t>(Find("*tion").size()), tion);
  // With the reversed field, *tion is scanned as a prefix of the reversed words: the matching rows
  // plus one row past them.
  EXPECT_EQ(search.RowsScanned(), static_cast<std::int64_t>(tion) + 1);
}

TEST_F(SearchFixture, InternationalSearchesFindEveryAccentedForm) {
  // Byte order puts the accented forms far after MULLER: words in between
  // would stop a prefix scan.
  const std::vector<std::string> texts = {"Muller",   "Müller",  "MÜLLER",  "mullerz",  "mulberry", "München",
                                          "Mullers",  "École",   "ecole",   "écoles",   "zoo",      "mùller",
                                          "Möller",   "muller-x", "Mullér", "ecolé",   "ÉCOLE du", "Mull"};
  std::vector<TRecord> records;
  for (std::size_t i = 0; i < texts.size(); ++i) records.push_back({static_cast<int>(i + 1), texts[i], ""});
  Build(records);
  // Brute force: a record is found when one of its words folds to the
  // searched word.
  auto oracle = [&](const std::string& wanted) {
    Set ids;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string t = NormalizedText(texts[i]);
      // Spaces and hyphens both split words, which is why "muller-x" counts as containing MULLER.
      for (char& c : t)
        if (c == ' ' || c == '-') c = '\n';
      std::size_t start = 0;
      while (start <= t.size()) {
        const std::size_t end = std::min(t.find('\n', start), t.size());
        if (FoldText(t.substr(start, end - start)) == FoldText(NormalizedText(wanted))) ids.insert(static_cast<int>(i + 1));
        start = end + 1;
      }
    }
    return ids;
  };
  search.SetInternational(true);
  for (const char* wanted : {"MULLER", "Müller", "MÜLLER", "ECOLE", "école"}) {
    EXPECT_EQ(Find(wanted), oracle(wanted)) << wanted;
    EXPECT_GE(Find(wanted).size(), 3u) << wanted;
  }
  // With International on, the accented forms Müller (2), MÜLLER (3), mùller (12) and Mullér (15)
  // start with MUL like the plain ones. München and Möller do not.
  EXPECT_EQ(Find("mul*"), (Set{1, 2, 3, 4, 5, 7, 12, 14, 15, 18}));
  search.SetInternational(false);
  // Without International only the unaccented forms match. The two Müller spellings match each
  // other because they upper-case to the same word.
  EXPECT_EQ(Find("MULLER"), (Set{1, 14}));
  EXPECT_EQ(Find("Müller"), (Set{2, 3}));
}

TEST_F(SearchFixture, LikeSearchesMatchSoundAlikeWords) {
  Build({{1, "Robert"}, {2, "Rupert"}, {3, "Rubin"}, {4, "robbert x"}});
  // Sound-alike matching puts robbert (4) with ROBERT but leaves out Rupert (2).
  EXPECT_EQ(Find("ROBERT", slLike), (Set{1, 4}));
  EXPECT_EQ(Find("Rubin", slLike), (Set{3}));
  EXPECT_EQ(WordsLink().IndexInUse(), TkxWordsIndex::Word);
}

TEST_F(SearchFixture, PhrasesMatchEveryLiteralOccurrenceWithinOneField) {
  Build({{1, "new new york"},
         {2, "york new"},
         {3, "a a a b"},
         {4, "the city of new", "york state"},
         {5, "new york"},
         {6, "newer york new", "york"},
         {7, "a b a a"}});
  // Record 2 has the words in the wrong order. In records 4 and 6 the two words sit at the end of
  // Title and the start of Abstract, which is not a phrase within one field.
  EXPECT_EQ(Find("new york", slPhrase), (Set{1, 5}));
  // In record 3 the phrase matches at positions 2..4 after a failed start at position 1. Record
  // 7's "a b a a" has no such run.
  EXPECT_EQ(Find("a a b", slPhrase), (Set{3}));
  EXPECT_EQ(Find("new yor*", slPhrase), (Set{1, 5}));
  // A one-word phrase matches the word anywhere.
  EXPECT_EQ(Find("york", slPhrase), (Set{1, 2, 4, 5, 6}));
  search.SetInternational(true);
  EXPECT_EQ(Find("néw york", slPhrase), (Set{1, 5}));
  search.SetInternational(false);
  // Phrase words go into the dictionary also when no word search had them.
  Find("the city", slPhrase);
  EXPECT_EQ(Hits(), (Set{4}));
  EXPECT_EQ(search.SearchedWords().count("THE"), 1u);
}

TEST_F(SearchFixture, NearWordsLieWithinNearWordPositionsOfOneField) {
  // Positions 1 and 8 are 7 apart: near; 1 and 9 are 8 apart: not.
  Build({{1, "alpha b c d e f g beta"},
         {2, "alpha b c d e f g h beta"},
         {3, "beta b c d e f alpha"},
         {4, "title words", "alpha beta"},
         {5, "alpha", "beta"}});
  // Record 3 has beta six positions before alpha, and record 4 has the pair in Abstract. Record 5
  // splits them across fields, so it fails.
  EXPECT_EQ(Find("alpha beta", slNear), (Set{1, 3, 4}));
  // A NearWord of 9 admits record 2's distance of 8.
  search.SetNearWord(9);
  EXPECT_EQ(Find("alpha beta", slNear), (Set{1, 2, 3, 4}));
}

TEST_F(SearchFixture, SubFieldNamesLimitEveryLogic) {
  Build({{1, "alpha beta", "gamma"}, {2, "alpha", "beta"}, {3, "other", "alpha beta"}, {4, "none", "none"}});
  TextLink().SubFieldNames().Add("Title");
  EXPECT_EQ(Find("alpha beta"), (Set{1}));
  EXPECT_EQ(Find("alpha beta", slOr), (Set{1, 2}));
  // NOT keeps every record without beta in Title: 2, 3 and 4.
  EXPECT_EQ(Find("beta", slNot), (Set{2, 3, 4}));
  // "the" is a stop word, so the query is alpha within Title alone: records 1 and 2.
  EXPECT_EQ(Find("the alpha"), (Set{1, 2}));
  // gamma occurs only in Abstract, so nothing is found.
  EXPECT_EQ(Find("gamma"), Set{});
}

TEST_F(SearchFixture, TheTimeLimitCallsOnTimeoutOrCancels) {
  std::vector<TRecord> records;
  for (int i = 1; i <= 6; ++i) records.push_back({i, "new york", ""});
  Build(records);
  std::int64_t now = 0;
  search.SetClock([&] { return now; });
  search.SetTimeLimit(100);
  // The clock passes the limit while the second candidate is verified.
  int verified = 0;
  search.OnSearch = [&](TObject*) {
    if (++verified == 2) now = 500;
  };
  int timeouts = 0;
  search.OnTimeout = [&](TObject*) { ++timeouts; };
  EXPECT_EQ(Find("new york", slPhrase), (Set{1, 2, 3, 4, 5, 6}));
  // Once the clock passes the limit, OnTimeout is called five times over the six candidates, and
  // every hit survives.
  EXPECT_EQ(timeouts, 5);
  EXPECT_FALSE(search.Cancelled());

  // Without OnTimeout: cancelled; the next candidate (3) keeps its bit, the
  // ones after it go.
  search.OnTimeout = nullptr;
  now = 0;
  verified = 0;
  EXPECT_EQ(Find("new york", slPhrase), (Set{1, 2, 3}));
  EXPECT_TRUE(search.Cancelled());
  // In reverse order the early stop clears the bits before the next one.
  now = 0;
  verified = 0;
  search.SetSearchOptions(soNavReverse);
  // In reverse order 6 and 5 are verified, the cancel happens on 5, 4 keeps its bit, and 3, 2 and
  // 1 are cleared.
  EXPECT_EQ(Find("new york", slPhrase), (Set{4, 5, 6}));
  // Cancel goes with the next search.
  search.SetTimeLimit(0);
  EXPECT_EQ(Find("new york", slPhrase), (Set{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(search.Cancelled());
}

TEST_F(SearchFixture, NavigationAndScores) {
  // The record numbers skip 1, 4 and 6, so each bit maps back through MinIndex.
  Build({{2, "alpha alpha alpha"}, {3, "alpha beta"}, {5, "beta"}, {7, "alpha beta beta"}, {8, "gamma"}});
  Find("alpha beta", slOr);
  EXPECT_EQ(Visit(), (std::vector<int>{2, 3, 5, 7}));
  ASSERT_TRUE(search.Last());
  EXPECT_EQ(text->FieldByName("Ref_ID")->AsInteger(), 7);
  ASSERT_TRUE(search.Prior());
  EXPECT_EQ(text->FieldByName("Ref_ID")->AsInteger(), 5);
  EXPECT_TRUE(search.IsMatch());
  // Score counts the occurrences of the searched words: once in record 5, three times in record 2.
  EXPECT_EQ(search.Score(), 1);
  ASSERT_TRUE(text->Locate("Ref_ID", Variant(8), 0));
  EXPECT_FALSE(search.IsMatch());
  EXPECT_EQ(search.Score(), 0);
  ASSERT_TRUE(text->Locate("Ref_ID", Variant(2), 0));
  EXPECT_EQ(search.Score(), 3);

  search.SetSearchOptions(soNavReverse);
  EXPECT_EQ(Visit(), (std::vector<int>{7, 5, 3, 2}));

  // Ranked: by score, equal scores by record number.
  search.SetSearchOptions(0);
  search.SetRankMode(rmCount);
  // rmCount scores 2 and 7 at 3, 3 at 2 and 5 at 1. Percent is each score against the top score,
  // truncated: 2/3 gives 66.
  EXPECT_EQ(Visit(), (std::vector<int>{2, 7, 3, 5}));
  const std::vector<TkxRankEntry>& table = search.RankTable();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].Score, 3);
  EXPECT_EQ(table[0].Percent, 100);
  EXPECT_EQ(table[1].Percent, 100);
  EXPECT_EQ(table[2].Percent, 66);
  EXPECT_EQ(table[3].Percent, 33);
  ASSERT_TRUE(text->Locate("Ref_ID", Variant(3), 0));
  EXPECT_EQ(search.Score(), 2);
  search.SetRankMode(rmPresense);
  EXPECT_FALSE(search.HasRankTable());
  // rmPresense puts 3 and 7, which hold both words, before 2 and 5, which hold one each, and keeps
  // no rank table.
  EXPECT_EQ(Visit(), (std::vector<int>{3, 7, 2, 5}));
  // soNavNatural returns to record order even with a rank mode set.
  search.SetSearchOptions(soNavNatural);
  EXPECT_EQ(Visit(), (std::vector<int>{2, 3, 5, 7}));
  search.SetSearchOptions(0);
  // Each BETA weighs 10, giving record 7 a score of 21, record 3 11, record 5 10 and record 2 3.
  search.OnRankWord = [](TkxEngine*, const std::string& w) { return w == "BETA" ? 10 : 1; };
  search.SetRankMode(rmCount);
  Find("alpha beta", slOr);
  EXPECT_EQ(Visit(), (std::vector<int>{7, 3, 5, 2}));
  // A prior without a position goes to the last hit.
  Find("alpha beta", slOr);
  ASSERT_TRUE(search.Prior());
  EXPECT_EQ(text->FieldByName("Ref_ID")->AsInteger(), 2);
}

TEST_F(SearchFixture, OnlyTheFirstRankLimitHitsAreRanked) {
  std::vector<TRecord> records;
  for (int i = 1; i <= 12000; ++i) records.push_back({i, i % 2 ? "alpha" : "alpha alpha", ""});
  Build(records);
  search.SetRankMode(rmCount);
  search.SetRankLimit(20000);  // the table still stops at 8,000 entries
  Find("alpha");
  ASSERT_EQ(search.HitCount(), 12000);
  const std::vector<TkxRankEntry>& table = search.RankTable();
  ASSERT_EQ(table.size(), 8000u);
  // The first 8,000 records by number, the even ones (score 2) first.
  EXPECT_EQ(table[0].Record, 2);
  EXPECT_EQ(table[3999].Record, 8000);
  EXPECT_EQ(table[4000].Record, 1);
  EXPECT_EQ(table[7999].Record, 7999);
  // A score of 1 against the top score of 2 is 50%.
  EXPECT_EQ(table[4000].Percent, 50);
  ASSERT_TRUE(search.First());
  int visited = 1;
  while (search.Next()) ++visited;
  EXPECT_EQ(visited, 8000);
  EXPECT_FALSE(search.Last());
}

// The same as KestrixCode, for the compiler's EExpression errors.
int ExpressionCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EExpression& e) {
    return e.Code();
  }
  return 0;
}

TEST(QueryCompiler, WritesPostfixCodeAndRefusesBadQueries) {
  TkxLogicSearch search;
  struct Case {
    const char* query;
    const char* code;  // or ""
    int error;
  };
  std::string hundred;
  // 100 ten-letter terms joined by 99 ANDs, which is more than the code array holds.
  for (int i = 0; i < 100; ++i) hundred += (i ? " AND " : "") + std::string("abcdefghi") + char('a' + i % 26);
  // Operators follow their operands, and NEAR binds tighter than AND, as the second case shows.
  // "android" and "andy" are not split at their AND prefix, and a chain of two NEARs is refused.
  const Case cases[] = {
      {"(cats OR dogs) AND mice", "1 CATS 0, 1 DOGS 0, 3, 8, 1 MICE 0, 2, 255", 0},
      {"cats and dogs near mice", "1 CATS 0, 1 DOGS 0, 1 MICE 0, 6, 2, 255", 0},
      {"cats NEAR dogs", "1 CATS 0, 1 DOGS 0, 6, 255", 0},
      {"NOT like cat", "1 CAT 0, 7, 4, 255", 0},
      {"\"black cat\" Or 'black cat'", "1 BLACK CAT 0, 5, 1 BLACK CAT 0, 5, 3, 255", 0},
      {"android And\tandy", "1 ANDROID 0, 1 ANDY 0, 2, 255", 0},
      {"müller and(ÉCOLE)", "1 MÜLLER 0, 1 ÉCOLE 0, 8, 2, 255", 0},
      {"cats NEAR dogs NEAR mice", "", kxeMissingString},
      {"cats AND", "", kxeMissingString},
      {"cats AND or", "", kxeMissingString},
      {"\"cats", "", kxeMissingQuote},
      {"(cats", "", kxeMissingParenthesis},
      {"()", "", kxeSyntaxError},
      {"cats dogs", "", kxeSyntaxError},
      {hundred.c_str(), "", kxeCodeArrayFull},
  };
  for (const Case& c : cases) {
    if (c.error != 0) {
      EXPECT_EQ(ExpressionCode([&] { search.Compile(c.query); }), c.error) << c.query;
      continue;
    }
    EXPECT_EQ(TkxQueryCompiler::CodeText(search.Compile(c.query)), c.code) << c.query;
  }
  EXPECT_EQ(ExpressionCode([&] { search.Compile("cats dogs"); }), kxeSyntaxError);
  EXPECT_FALSE(search.OperatorWritten());
  // ErrorPosition 5 is the offset of "dogs" in "cats dogs". OperatorWritten tells whether an
  // operator had been emitted before the error.
  EXPECT_EQ(search.ErrorPosition(), 5u);
  EXPECT_EQ(ExpressionCode([&] { search.Compile("(a or b) c"); }), kxeSyntaxError);
  EXPECT_TRUE(search.OperatorWritten());
  TStringList tokens;
  for (const char* t : {"und", "oder", "nicht", "wie", "nahe"}) tokens.Add(t);
  // The replacement tokens, in order, stand for AND, OR, NOT, LIKE and NEAR; an empty list brings
  // back the English ones.
  search.SetTokens(tokens);
  EXPECT_EQ(TkxQueryCompiler::CodeText(search.Compile("katze UND hund")), "1 KATZE 0, 1 HUND 0, 2, 255");
  search.SetTokens(TStringList());
  EXPECT_EQ(search.Token(tkNear), "NEAR");
}

TEST_F(SearchFixture, QueriesRunOnTheStack) {
  Build({{1, "alpha cats"}, {2, "dogs mice"}, {3, "cats mice the"}, {4, "black cat", "alpha"}, {5, "cat black"},
         {6, "android"}});
  EXPECT_EQ(Find("(cats OR dogs) AND mice", slExpression), (Set{2, 3}));
  EXPECT_EQ(Find("mice AND (cats OR dogs)", slExpression), (Set{2, 3}));
  EXPECT_EQ(Find("(alpha OR dogs) AND (cats OR mice)", slExpression), (Set{1, 2}));
  // NOT applied to a stop word excludes nothing.
  EXPECT_EQ(Find("NOT the", slExpression), (Set{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Find("NOT \"the\"", slExpression), (Set{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Find("alpha AND NOT \"the\"", slExpression), (Set{1, 4}));
  // A stop word as an AND operand imposes nothing, so the result is that of (alpha OR dogs).
  EXPECT_EQ(Find("(alpha OR dogs) AND the", slExpression), (Set{1, 2, 4}));
  EXPECT_EQ(Find("\"black cat\"", slExpression), (Set{4}));
  EXPECT_EQ(Find("'black cat'", slExpression), (Set{4}));
  EXPECT_EQ(Find("cats AND NOT mice", slExpression), (Set{1}));
  EXPECT_EQ(Find("cats NEAR mice", slExpression), (Set{3}));
  EXPECT_EQ(Find("android", slExpression), (Set{6}));
  // Smart logic accepts words side by side, which expression logic refuses, and keeps slSmart as
  // the search logic.
  EXPECT_EQ(Find("cats dogs", slSmart), Set{});
  EXPECT_EQ(Find("cats mice", slSmart), (Set{3}));
  EXPECT_EQ(search.SearchLogic(), slSmart);
  EXPECT_EQ(ExpressionCode([&] { Find("cats mice", slExpression); }), kxeSyntaxError);
  EXPECT_EQ(ExpressionCode([&] { Find("(cats", slSmart); }), kxeMissingParenthesis);
  // A failed compile leaves no hits.
  EXPECT_EQ(search.HitCount(), 0);
  // Narrowed by a query.
  Find("cats", slAnd);
  EXPECT_EQ(Find("mice OR alpha", slExpression, smNarrow), (Set{1, 3}));
}

TEST_F(SearchFixture, MatchTablesHoldTheBestHitsWithTheirRank) {
  // Record i holds "alpha" i % 7 + 1 times; 40 hits.
  std::vector<TRecord> records;
  // Record i scores i % 7 + 1, from 1 to 7, and odd records also carry "odd" in Abstract.
  for (int i = 1; i <= 40; ++i) {
    std::string t;
    for (int k = 0; k <= i % 7; ++k) t += "alpha ";
    records.push_back({i, t, i % 2 ? "odd" : ""});
  }
  records.push_back({41, "beta"});
  Build(records);
  molvex::TMolvexTable matchTable;
  matchTable.SetDatabaseName(dir.path().string());
  matchTable.SetTableName("match_bib");
  TkxMatchMaker maker;
  maker.SetDataSet(&matchTable);
  maker.SetSearcher(&search);
  search.SetRankMode(rmCount);
  Find("alpha");
  maker.Execute();
  // Ranks 7, 6, 5 and 4 account for 23 rows, and two rank-3 records fill the other two.
  ASSERT_EQ(matchTable.RecordCount(), 25);
  ASSERT_NE(matchTable.FindField("Rank"), nullptr);
  // Ref_ID, Title and Abstract from the text table, plus Rank.
  EXPECT_EQ(matchTable.Fields().Count(), 4);
  // Best first: every score 7 (records 6, 13, 20, 27, 34), then 6 ...
  std::vector<std::pair<int, int>> rows;
  for (matchTable.First(); !matchTable.Eof(); matchTable.Next())
    rows.emplace_back(matchTable.FieldByName("Ref_ID")->AsInteger(), matchTable.FieldByName("Rank")->AsInteger());
  std::sort(rows.begin(), rows.end(), [](auto a, auto b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  EXPECT_EQ(rows.front(), (std::pair<int, int>{6, 7}));
  EXPECT_EQ(rows.back().second, 3);
  for (const auto& [id, rank] : rows) EXPECT_EQ(rank, id % 7 + 1) << id;

  // rmPercent writes the best hit's rank as 100.
  search.SetRankMode(rmPercent);
  maker.Execute();
  matchTable.First();
  EXPECT_EQ(matchTable.FieldByName("Rank")->AsInteger(), 100);

  // Without ranking there is no rank column; refused hits are all visited.
  search.SetRankMode(rmNone);
  int asked = 0;
  maker.OnAcceptRecord = [&](TkxMatchMaker*) {
    ++asked;
    return false;
  };
  maker.Execute();
  // All 40 hits are offered even though none is accepted. With rmNone there is no Rank column.
  EXPECT_EQ(asked, 40);
  EXPECT_EQ(matchTable.RecordCount(), 0);
  EXPECT_EQ(matchTable.FindField("Rank"), nullptr);
  maker.OnAcceptRecord = nullptr;

  // No hits: an empty table with every field; a chosen field list.
  Find("gamma");
  maker.Execute();
  EXPECT_EQ(matchTable.RecordCount(), 0);
  EXPECT_EQ(matchTable.Fields().Count(), 3);
  maker.FieldNames().Add("Ref_ID");
  Find("alpha");
  // MatchLimit 3 caps the rows, and FieldNames restricts the columns to Ref_ID.
  maker.SetMatchLimit(3);
  maker.SetTransactions(2);
  maker.Execute();
  EXPECT_EQ(matchTable.RecordCount(), 3);
  EXPECT_EQ(matchTable.Fields().Count(), 1);

  search.SetRankMode(rmCount);
  // A rank field name equal to an existing field, even in another case, is refused. An empty name
  // falls back to "Rank".
  maker.SetRankFieldName("ref_id");
  EXPECT_EQ(KestrixCode([&] { maker.Execute(); }), kxeInvalidFieldName);
  maker.SetRankFieldName("");
  EXPECT_EQ(maker.RankFieldName(), "Rank");
  text->Close();
  // With the text table closed, Execute refuses the dataset.
  EXPECT_EQ(KestrixCode([&] { maker.Execute(); }), kxeInvalidTextDataSet);
  maker.SetDataSet(nullptr);
}

}  // namespace search_test
}  // namespace lumora::fulltext
