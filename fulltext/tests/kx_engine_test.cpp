// The engine base: switches, settings, the state machine and its
// notifications, adding words, fields and records, the write-back of cached
// bitmaps, and reading the stored settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fulltext/kx_base.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::fulltext {
namespace kx_engine_test {

using Log = std::vector<std::string>;

// Gives the short state name used in every log line, so tests can compare whole logs; a value
// outside the switch gives "?".
const char* StateName(TEngineState s) {
  switch (s) {
    case esMake: return "make";
    case esBuild: return "build";
    case esWrite: return "write";
    case esIndex: return "index";
    case esUpdate: return "update";
    case esSearch: return "search";
    case esVerify: return "verify";
    case esRank: return "rank";
    case esMatch: return "match";
    case esCancel: return "cancel";
  }
  return "?";
}

// Hears of every state and records entries and exits into a shared log.
template <class Base>
class TRecording : public Base {
 public:
  TRecording(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  // Asks for every state in the mask, so each recorder logs all the entries and exits the tests
  // cause.
  TEngineStates NotificationStates() const override { return TEngineStates::FromBits(0x7FF); }
  void StateEntered(TkxEngine&, TEngineState s) override { log_.push_back("enter " + name_ + " " + StateName(s)); }
  void StateExited(TkxEngine&, TEngineState s) override { log_.push_back("exit " + name_ + " " + StateName(s)); }
  void Reset() override { log_.push_back("reset " + name_); }

 protected:
  // Held by reference, so the log must outlive the recorder; each fixture declares its log before
  // the recorders.
  Log& log_;
  std::string name_;
};

class TFakeBits : public TRecording<TkxBaseBits> {
 public:
  using TRecording::TRecording;
  // The engine sizes its scratch buffer from this: 40 rounds up to 48, as the state test expects.
  int StoredRecordSize() const override { return 40; }
  // Plain records (count field >= 0) are "encoded" by a copy with a marker.
  const std::uint8_t* StoredForm(const std::uint8_t* record, std::uint8_t* buffer) override {
    // Byte 7 is the high byte of the count field, stored little-endian by TFakeCache::Put, so a
    // negative count reads as a negative int8 and the record goes out unchanged; for example count
    // -3 gives 0xFF here.
    if (static_cast<std::int8_t>(record[7]) < 0) return record;
    // Copies the 12 bytes and overwrites the high byte of the length field with 0xEE, so the
    // write-back test can tell an encoded bitmap from one passed through.
    std::copy(record, record + 12, buffer);
    buffer[11] = 0xEE;
    return buffer;
  }
};

// A words table in a map: word and segment to the bitmap bytes written.
class TFakeWordsLink : public TRecording<TkxWordsLink> {
 public:
  using TRecording::TRecording;
  // BeginDestroy runs while this object's overrides still exist and makes the engine let go of the
  // link; the destroyed-collaborator test sees WordsLink() become null.
  ~TFakeWordsLink() override { BeginDestroy(); }
  // Toggled by tests to make the word field size read-only.
  bool IsBuilderLink() const override { return builder; }
  std::string ReadPropertiesStream() override {
    // Counts reads so a test can prove the properties are read only once.
    ++propertiesReads;
    return properties;
  }
  bool Locate(const std::string& word, int segment) override {
    // Remembers the key so that a later Edit, SetWord, SetSegment and Post act on it; the result
    // tells the engine whether to edit or insert.
    current = {word, segment};
    return rows.count(current) > 0;
  }
  void Insert() override { log_.push_back("insert"); }
  void Edit() override { log_.push_back("edit " + current.first); }
  void SetWord(const std::string& w) override { log_.push_back("word " + (current.first = w)); }
  void SetLike(const std::string& l) override { log_.push_back("like " + l); }
  void SetSegment(int s) override { current.second = s; }
  // Fake records are always 12 bytes; Post then files these bytes under the current word and
  // segment.
  void WriteBitmap(const std::uint8_t* stored) override { pending.assign(stored, stored + 12); }
  void Post() override { rows[current] = pending; }

  bool builder = true;
  std::string properties;
  int propertiesReads = 0;
  std::pair<std::string, int> current;
  std::vector<std::uint8_t> pending;
  std::map<std::pair<std::string, int>, std::vector<std::uint8_t>> rows;
};

class TFakeTextLink : public TRecording<TkxTextLink> {
 public:
  // With no dataset, no field is found and the index value is 0.
  TFakeTextLink(Log& log, std::string name, TDataSet* ds = nullptr) : TRecording(log, std::move(name)), ds_(ds) {}
  ~TFakeTextLink() override { BeginDestroy(); }
  TField* FindTextField(const std::string& name) override { return ds_ ? ds_->FindField(name) : nullptr; }
  // The engine takes this as the current record number; the dataset test sees 42 from Ref_ID.
  int CurrentIndexValue() override { return ds_ ? ds_->FieldByName(IndexFieldName())->AsInteger() : 0; }

 private:
  TDataSet* ds_;
};

// Entries are 12-byte records: stamp, count, length.
class TFakeCache : public TRecording<TkxBaseCache> {
 public:
  using TRecording::TRecording;
  // BeginDestroy comes first so the engine can write back dirty entries before the records left
  // here are freed.
  ~TFakeCache() override {
    BeginDestroy();
    for (auto& [w, r] : entries) delete[] r;
  }
  void Put(const std::string& word, std::int32_t stamp, std::int32_t count) {
    // Zeroed 12 bytes; byte 4*f+i holds bits 8i..8i+7 of field f, so the three fields are
    // little-endian int32s.
    auto* r = new std::uint8_t[12]();
    const std::int32_t v[3] = {stamp, count, 12};
    for (int f = 0; f < 3; ++f)
      for (int i = 0; i < 4; ++i) r[4 * f + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v[f]) >> (8 * i));
    entries[word] = r;
  }
  void ForEachEntry(const TkxCacheHandler& handler, bool clearAll, bool) override {
    for (auto it = entries.begin(); it != entries.end();) {
      // An entry the handler accepts is erased from the map, so the clearAll pass below cannot
      // delete it a second time.
      if (handler(it->first, it->second))
        it = entries.erase(it);
      else
        ++it;
    }
    // Deletes whatever the handler left, including null entries, which delete[] accepts.
    if (clearAll) {
      for (auto& [w, r] : entries) delete[] r;
      entries.clear();
    }
  }
  void FreeRecord(std::uint8_t* record) override {
    // Counts records the engine hands back; the write-back test expects 3.
    ++freed;
    delete[] record;
  }
  std::map<std::string, std::uint8_t*> entries;
  int freed = 0;
};

// An engine that may set Ansi, hears of every state, owns recording bits
// and collects the words it indexes.
class TTestEngine : public TkxReadEngine {
 public:
  explicit TTestEngine(Log& log) {
    // The engine owns the bits, which log as "bits".
    SetBits(std::make_unique<TFakeBits>(log, "bits"));
  }
  using TkxEngine::SetState;
  TEngineStates NotificationStates() const override { return TEngineStates::FromBits(0x7FF); }
  std::vector<std::string> words;
  bool builder = true;

 protected:
  void IndexWord(const std::string& word) override {
    // Collects every indexed word, in order and with repeats, except those on the omit list.
    if (!IsOmitWord(word)) words.push_back(word);
  }
  // SetAnsi(true) raises kxeReadOnlyProperty when this is false.
  bool CanSetAnsi() const override { return builder; }
};

struct EngineFixture : ::testing::Test {
  // Declared before the recorders that keep a reference to it; the engine is declared last, so it
  // is destroyed before the links and cache it points at.
  Log log;
  TFakeWordsLink words{log, "words"};
  TFakeTextLink text{log, "text"};
  TFakeCache cache{log, "cache"};
  TTestEngine engine{log};
  EngineFixture() {
    engine.SetWordsLink(&words);
    engine.SetTextLink(&text);
    engine.SetCache(&cache);
  }
};

// Gives the code of an EKestrix thrown by f, or 0 if f returns; other exceptions pass through.
int KestrixCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

TEST(KxBase, ParamsSwitchesVersionAndScratch) {
  TkxBase base;
  // Only "1", "t" and "True" read as true here; "yes" and "0" read as false, and an empty value or
  // a missing name gives the default. Names match regardless of case ("c" finds C).
  base.Params().SetText("A=1\nB=t\nC=True\nD=yes\nE=\nF=0");
  EXPECT_TRUE(base.ParamSwitch("A", false));
  EXPECT_TRUE(base.ParamSwitch("B", false));
  EXPECT_TRUE(base.ParamSwitch("c", false));
  EXPECT_FALSE(base.ParamSwitch("D", true));
  EXPECT_TRUE(base.ParamSwitch("E", true));
  EXPECT_FALSE(base.ParamSwitch("E", false));
  EXPECT_FALSE(base.ParamSwitch("F", true));
  EXPECT_TRUE(base.ParamSwitch("Missing", true));
  base.Params().Add(std::string(kParamSaveProperties) + "=F");
  EXPECT_FALSE(base.ParamSwitch(kParamSaveProperties, true));
  EXPECT_TRUE(base.ParamSwitch(kParamCacheRequired, true));
  // The version stays 2.11 whatever is set.
  base.SetVersion(3.5);
  EXPECT_DOUBLE_EQ(base.Version(), 2.11);
  // The scratch size rounds up to a multiple of 16 (20 gives 32); 0 releases the buffer.
  base.SetScratchSize(20);
  EXPECT_EQ(base.ScratchSize(), 32);
  ASSERT_NE(base.Scratch(), nullptr);
  base.SetScratchSize(0);
  EXPECT_EQ(base.ScratchSize(), 0);
  EXPECT_EQ(base.Scratch(), nullptr);
  EXPECT_EQ(KestrixMessage(30501), std::string("Too many omit words"));
  EXPECT_EQ(EKestrix(kxePropertiesNotFound).what(), std::string("Properties not found"));
}

TEST(KxBase, NotificationSetsOfTheComponentKinds) {
  Log log;
  TkxBase base;
  EXPECT_EQ(base.NotificationStates(), (TEngineStates{esMake, esUpdate, esSearch}));
  TFakeTextLink text(log, "t");
  EXPECT_EQ(text.TkxTextLink::NotificationStates(),
            (TEngineStates{esMake, esUpdate, esSearch, esVerify, esRank, esMatch}));
  TkxWordsLink words;
  EXPECT_EQ(words.NotificationStates(), (TEngineStates{esMake, esUpdate, esSearch, esWrite}));
}

TEST_F(EngineFixture, SettingsAndTheirLimits) {
  // Rounded up to a multiple of 16: 100 gives 112.
  engine.SetSegmentSize(100);
  EXPECT_EQ(engine.SegmentSize(), 112);
  EXPECT_TRUE(engine.Segmented());
  // Zero, negative values and values that would round past the int32 maximum (2147483633 would
  // need 2147483648) all give 2147483647.
  for (const std::int64_t v : {0LL, -5LL, 2147483633LL, 4000000000LL}) {
    engine.SetSegmentSize(v);
    EXPECT_EQ(engine.SegmentSize(), 2147483647) << v;
  }
  engine.SetSegmentSize(2147483632);
  EXPECT_EQ(engine.SegmentSize(), 2147483632);
  engine.SetMinWordLen(3);
  // Values below 1 are ignored, so the length stays 3.
  engine.SetMinWordLen(0);
  engine.SetMinWordLen(-2);
  EXPECT_EQ(engine.MinWordLen(), 3);

  TStringList omit;
  // 500 omit words are accepted, and "W499" matches "w499"; a 501st raises kxeTooManyOmitWords and
  // leaves the old list of 500 in place.
  for (int i = 0; i < 500; ++i) omit.Add("w" + std::to_string(i));
  engine.SetOmitList(omit);
  EXPECT_TRUE(engine.IsOmitWord("W499"));
  omit.Add("one more");
  EXPECT_EQ(KestrixCode([&] { engine.SetOmitList(omit); }), kxeTooManyOmitWords);
  EXPECT_EQ(engine.OmitList().Count(), 500);

  engine.SetAnsi(false);
  EXPECT_FALSE(engine.Ansi());
  // CanSetAnsi now returns false, so the setter refuses and Ansi stays false.
  engine.builder = false;
  EXPECT_EQ(KestrixCode([&] { engine.SetAnsi(true); }), kxeReadOnlyProperty);
  EXPECT_FALSE(engine.Ansi());

  words.builder = false;
  EXPECT_EQ(KestrixCode([&] { words.SetWordFieldSize(30); }), kxeReadOnlyProperty);
  words.builder = true;
  // 4 and 41 are both rejected and the size stays at 20; 40 is accepted.
  words.SetWordFieldSize(4);
  words.SetWordFieldSize(41);
  EXPECT_EQ(words.WordFieldSize(), 20);
  words.SetWordFieldSize(40);
  EXPECT_EQ(words.WordFieldSize(), 40);
}

TEST_F(EngineFixture, StateChangesNotifyInComponentOrder) {
  TEngineStates seenOld, seenNew;
  engine.OnStateChange = [&](TkxEngine* sender, TEngineStates next) {
    seenOld = sender->State();
    seenNew = next;
    log.push_back("changed");
  };
  // Each state is entered on the words link, text link, bits and cache in that order, before the
  // next state. OnStateChange runs last and still sees the old state in sender->State().
  engine.SetState({esMake, esBuild});
  EXPECT_EQ(log, (Log{"enter words make", "enter text make", "enter bits make", "enter cache make",
                      "enter words build", "enter text build", "enter bits build", "enter cache build", "changed"}));
  EXPECT_TRUE(seenOld.Empty());
  EXPECT_EQ(seenNew, (TEngineStates{esMake, esBuild}));
  EXPECT_EQ(engine.State(), (TEngineStates{esMake, esBuild}));
  EXPECT_EQ(engine.ScratchSize(), 48);  // the bits' 40-byte stored record, in 16s

  log.clear();
  engine.SetState({esMake, esBuild});  // no change: nothing heard
  EXPECT_TRUE(log.empty());
  engine.SetState({esMake});
  // Exits run in another order: cache, bits, words, then text.
  EXPECT_EQ(log, (Log{"exit cache build", "exit bits build", "exit words build", "exit text build", "changed"}));
  EXPECT_EQ(seenOld, (TEngineStates{esMake, esBuild}));

  // A state a component does not want to hear of passes it by.
  log.clear();
  // A plain TkxWordsLink's default set has no esBuild, so only the other three hear of the build.
  TkxWordsLink plainWords;
  engine.SetWordsLink(&plainWords);
  engine.SetState({esMake, esBuild});
  EXPECT_EQ(log, (Log{"enter text build", "enter bits build", "enter cache build", "changed"}));
  engine.SetWordsLink(&words);
}

TEST_F(EngineFixture, TheNewStateIsStoredWhenAHandlerRaises) {
  // The engine stores the new state before it calls the handler, so the state survives the throw.
  engine.OnStateChange = [](TkxEngine*, TEngineStates) { throw std::runtime_error("handler"); };
  EXPECT_THROW(engine.SetState({esSearch}), std::runtime_error);
  EXPECT_EQ(engine.State(), TEngineStates{esSearch});
  engine.OnStateChange = nullptr;
  // Cancel adds esCancel to the current state, and from then on ParseText indexes nothing.
  engine.Cancel();
  EXPECT_EQ(engine.State(), (TEngineStates{esSearch, esCancel}));
  EXPECT_TRUE(engine.Cancelled());
  engine.ParseText("nothing is indexed once cancelled");
  EXPECT_TRUE(engine.words.empty());
}

TEST_F(EngineFixture, ResetReachesEveryCollaborator) {
  engine.Reset();
  // Reset reaches the bits, cache, text link and words link in that order.
  EXPECT_EQ(log, (Log{"reset bits", "reset cache", "reset text", "reset words"}));
}

TEST_F(EngineFixture, AddingWords) {
  // Words are upper-cased and split at spaces and punctuation. Each occurrence reaches IndexWord,
  // so repeats stay; the default minimum length lets the two-letter "OF" through.
  engine.ParseText("Of mice and MEN; of men and mice");
  EXPECT_EQ(engine.words, (std::vector<std::string>{"OF", "MICE", "AND", "MEN", "OF", "MEN", "AND", "MICE"}));
  engine.words.clear();
  engine.SetMinWordLen(3);
  TStringList omit;
  omit.Add("and");
  engine.SetOmitList(omit);
  // Three filters apply: the length of 3 drops OF, the omit list drops AND, and the handler, which
  // sees the upper-cased word, drops MEN.
  engine.OnAcceptWord = [](TkxEngine*, const std::string& w) { return w != "MEN"; };
  engine.ParseText("Of mice and MEN");
  EXPECT_EQ(engine.words, std::vector<std::string>{"MICE"});

  // Cut to the word field: 45 letters give 20, 30 "é" give 10.
  engine.words.clear();
  engine.OnAcceptWord = nullptr;
  engine.SetMinWordLen(1);
  std::string e30;
  for (int i = 0; i < 30; ++i) e30 += "é";
  // The cut is counted in bytes: 45 'q's give 20 bytes. Each "é" takes two bytes in UTF-8, so 20
  // bytes hold 10 of them.
  engine.ParseText(std::string(45, 'q') + " " + e30);
  ASSERT_EQ(engine.words.size(), 2u);
  EXPECT_EQ(engine.words[0], std::string(20, 'Q'));
  EXPECT_EQ(engine.words[1].size(), 20u);
  // MinWordLen counts characters: "ÉÉ" is two.
  engine.words.clear();
  engine.SetMinWordLen(2);
  engine.ParseText("é éé");
  EXPECT_EQ(engine.words, std::vector<std::string>{"ÉÉ"});

  // Without a words link nothing is indexed.
  engine.words.clear();
  // With no words link, ParseText indexes nothing.
  engine.SetWordsLink(nullptr);
  engine.ParseText("lost words");
  EXPECT_TRUE(engine.words.empty());
}

TEST_F(EngineFixture, PairWordsJoinNeighboursOfOneField) {
  TkxProperties props;
  props.PairWords = true;
  engine.ApplyProperties(props);
  ASSERT_TRUE(engine.PairWords());
  engine.SetMinWordLen(3);
  // A pair is added after its second word, as "." + previous + current + ".". ".REDOX." is formed
  // even though "OX" itself is below the minimum length and is not indexed.
  engine.ParseText("big red ox");
  EXPECT_EQ(engine.words, (std::vector<std::string>{"BIG", "RED", ".BIGRED.", ".REDOX."}));
  engine.words.clear();
  // Clears the remembered "OX", so the next text does not pair with it.
  engine.ForgetPreviousWord();
  engine.ParseText("abcdefghijkl mnopqrstuvwx");  // 12 + 12 + 2 > 20: halves of 9
  // Each half is cut to (20 - 2) / 2 = 9 characters: ABCDEFGHI + MNOPQRSTU plus two dots makes 20.
  EXPECT_EQ(engine.words, (std::vector<std::string>{"ABCDEFGHIJKL", "MNOPQRSTUVWX", ".ABCDEFGHIMNOPQRSTU."}));
}

TEST_F(EngineFixture, CustomParserReplacesTheBuiltInOne) {
  // Takes fixed pairs of bytes.
  engine.OnParseWord = [](TkxEngine*, const char*& p, int& remaining, bool wildcards) {
    EXPECT_FALSE(wildcards);
    const int n = remaining < 2 ? remaining : 2;
    std::string w(p, static_cast<std::size_t>(n));
    p += n;
    remaining -= n;
    return w;
  };
  engine.ParseText("abcde");
  EXPECT_EQ(engine.words, (std::vector<std::string>{"AB", "CD", "E"}));
  // A parser that does not move on is stopped, not looped.
  engine.words.clear();
  engine.OnParseWord = [](TkxEngine*, const char*&, int&, bool) { return std::string("X"); };
  engine.ParseText("abc");
  EXPECT_TRUE(engine.words.empty());
}

// The expected words show that the string, smallint and memo fields add words, while the largeint,
// the unset boolean and the unknown field name add none.
TEST_F(EngineFixture, FieldsAndRecordsByType) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Ref_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Title", TFieldType::ftString, 60);
  ds.FieldDefs().Add("Year", TFieldType::ftSmallint);
  ds.FieldDefs().Add("Abstract", TFieldType::ftMemo);
  ds.FieldDefs().Add("Big", TFieldType::ftLargeint);
  ds.FieldDefs().Add("Flag", TFieldType::ftBoolean);
  ds.Open();
  ds.Append();
  ds.FieldByName("Ref_ID")->SetAsInteger(42);
  ds.FieldByName("Title")->SetAsString("The quick fox");
  ds.FieldByName("Year")->SetAsInteger(1999);
  ds.FieldByName("Abstract")->SetAsString("jumps over");
  ds.FieldByName("Big")->SetAsLargeInt(77);
  ds.Post();

  TFakeTextLink link(log, "link", &ds);
  link.SetIndexFieldName("Ref_ID");
  for (const char* f : {"Title", "Year", "Abstract", "Big", "Flag", "NoSuchField"}) link.FieldNames().Add(f);
  engine.SetTextLink(&link);
  link.ProcessRecord(engine);
  // CurrentRecord comes from the index field, Ref_ID.
  EXPECT_EQ(engine.CurrentRecord(), 42);
  EXPECT_EQ(engine.words, (std::vector<std::string>{"THE", "QUICK", "FOX", "1999", "JUMPS", "OVER"}));

  // During a search only the sub-fields are read.
  engine.words.clear();
  // Sub-field names matter only in esSearch; outside it all six names are still processed.
  link.SubFieldNames().Add("Abstract");
  link.ProcessRecord(engine);
  EXPECT_EQ(engine.words.size(), 6u);
  engine.words.clear();
  engine.SetState({esSearch});
  link.ProcessRecord(engine);
  EXPECT_EQ(engine.words, (std::vector<std::string>{"JUMPS", "OVER"}));

  // A handler takes the default's place.
  engine.words.clear();
  // The handler replaces the default per-field processing. In the search state it runs only for
  // the Abstract sub-field, and the word it adds is upper-cased and kept whole, space included.
  link.OnProcessField = [](TkxTextLink*, TkxEngine* e, TField* f) { e->AddWord("field " + f->FieldName(), true); };
  link.ProcessRecord(engine);
  EXPECT_EQ(engine.words, std::vector<std::string>{"FIELD ABSTRACT"});
  // Points the engine back at the fixture's link before the local link goes out of scope.
  engine.SetTextLink(&text);
}

TEST_F(EngineFixture, ProcessStringsParsesOrTakesWholeLines) {
  TStringList lines;
  lines.SetText("New York\n\nold town");
  // true parses each line into words; false takes each non-empty line as one upper-cased word, and
  // the empty line gives nothing in either mode.
  engine.ProcessStrings(lines, true);
  EXPECT_EQ(engine.words, (std::vector<std::string>{"NEW", "YORK", "OLD", "TOWN"}));
  engine.words.clear();
  engine.ProcessStrings(lines, false);
  EXPECT_EQ(engine.words, (std::vector<std::string>{"NEW YORK", "OLD TOWN"}));
}

TEST_F(EngineFixture, CurrentRecordGivesSegmentAndBit) {
  // Unsegmented, the segment is 0 and the bit is the record itself.
  engine.SetCurrentRecord(100);
  EXPECT_EQ(engine.CurrentSegment(), 0);
  EXPECT_EQ(engine.CurrentBit(), 100);
  engine.SetSegmentSize(32);
  // With segments of 32: 100 = 3 * 32 + 4.
  engine.SetCurrentRecord(100);
  EXPECT_EQ(engine.CurrentSegment(), 3);
  EXPECT_EQ(engine.CurrentBit(), 4);
}

TEST_F(EngineFixture, WriteBackWritesDirtyBitmapsOnly) {
  // A negative stamp marks a dirty entry. CLEAN is not written, DIRTY (plain, count >= 0) goes
  // through StoredForm, and STORED (count < 0) is written as it is.
  cache.Put("CLEAN", 5, 1);
  cache.Put("DIRTY", -7, 2);
  cache.Put("STORED", -8, -3);
  cache.entries["STOP"] = nullptr;
  // STORED already has a row, so it is edited; DIRTY has none, so it is inserted with a like key.
  words.rows[{"STORED", 0}] = {};
  engine.WriteBackAndDrop();
  EXPECT_TRUE(cache.entries.empty());
  // Every entry leaves the cache, and the records come back through three FreeRecord calls.
  EXPECT_EQ(cache.freed, 3);
  ASSERT_EQ(words.rows.size(), 2u);
  EXPECT_EQ(words.rows[std::make_pair(std::string("DIRTY"), 0)][11], 0xEE);  // encoded from the plain form
  EXPECT_EQ(static_cast<std::int8_t>(words.rows[std::make_pair(std::string("STORED"), 0)][7]), -1);
  EXPECT_NE(std::find(log.begin(), log.end(), "like DI630"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "edit STORED"), log.end());
}

TEST_F(EngineFixture, ADestroyedCollaboratorIsWrittenBackAndLetGo) {
  // Deleting the attached cache runs its BeginDestroy, so the engine writes back the dirty LATE
  // entry and forgets the cache.
  auto* owned = new TFakeCache(log, "temp");
  owned->Put("LATE", -3, 1);
  engine.SetCache(owned);
  delete owned;
  EXPECT_EQ(engine.Cache(), nullptr);
  EXPECT_EQ(words.rows.count({"LATE", 0}), 1u);
  {
    // Leaving this scope destroys the link, and the engine's pointer to it is cleared.
    TFakeWordsLink temp(log, "temp words");
    engine.SetWordsLink(&temp);
  }
  EXPECT_EQ(engine.WordsLink(), nullptr);
}

TEST_F(EngineFixture, ReadsTheStoredSettingsOnce) {
  TkxProperties stored;
  stored.FieldNames = {"Title", "Notes"};
  stored.IndexFieldName = "Ref_ID";
  stored.MinWordLen = 2;
  stored.OmitList = {"THE", "OF"};
  stored.SegmentSize = 0;
  stored.WordDelims = ":^I^^";
  stored.Ansi = false;
  words.properties = WritePropertiesStream(stored);
  engine.ReadProperties();
  // The second call finds the properties already read and does not read the stream again.
  engine.ReadProperties();
  EXPECT_EQ(words.propertiesReads, 1);
  // The stored settings reach both the text link (field and index names) and the engine; a
  // SegmentSize of 0 leaves it unsegmented, and CollectProperties gives back the same settings.
  EXPECT_EQ(text.FieldNames().Text(), "Title\nNotes\n");
  EXPECT_EQ(text.IndexFieldName(), "Ref_ID");
  EXPECT_EQ(engine.MinWordLen(), 2);
  EXPECT_TRUE(engine.IsOmitWord("THE"));
  EXPECT_FALSE(engine.Segmented());
  EXPECT_EQ(engine.WordDelims(), ":^I^^");
  EXPECT_FALSE(engine.Ansi());
  EXPECT_EQ(engine.CollectProperties(), stored);

  // Clearing the read flag forces a new read; both an empty stream and a one-byte stream that does
  // not parse raise kxePropertiesNotFound.
  words.SetPropertiesRead(false);
  words.properties.clear();
  EXPECT_EQ(KestrixCode([&] { engine.ReadProperties(); }), kxePropertiesNotFound);
  words.properties = "\x02";
  words.SetPropertiesRead(false);
  EXPECT_EQ(KestrixCode([&] { engine.ReadProperties(); }), kxePropertiesNotFound);
}

TEST(KxWordsLink, WithoutATableRowOperationsRaise) {
  // A base words link with no table raises kxeWordsDataSetClosed for row access and for reading
  // the properties.
  TkxWordsLink link;
  EXPECT_EQ(KestrixCode([&] { link.Locate("WORD", 0); }), kxeWordsDataSetClosed);
  EXPECT_EQ(KestrixCode([&] { link.ReadPropertiesStream(); }), kxeWordsDataSetClosed);
}

}  // namespace kx_engine_test
}  // namespace lumora::fulltext
