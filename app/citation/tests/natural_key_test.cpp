// Resolving the keys of pieces: Ref_IDs, natural citations asked once per
// run, and missing references.

#include <gtest/gtest.h>

#include <map>

#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/temp_citations/temp_citation_clean.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

// A resolver answering from a map and counting its calls.
class MapResolver : public NatCitResolver {
 public:
  // Keys not in the map answer 0, the same as an entry mapped to 0.
  explicit MapResolver(std::map<std::string, long long> answers) : answers_(std::move(answers)) {}
  long long natCitGetRefID(const std::string& key, const std::string& citationText,
                           const std::string& paragraphText) override {
    // Counts each call and keeps the texts passed along with the key.
    ++calls;
    lastCitation = citationText;
    lastParagraph = paragraphText;
    auto it = answers_.find(key);
    return it == answers_.end() ? 0 : it->second;
  }
  int calls = 0;
  std::string lastCitation;
  std::string lastParagraph;

 private:
  std::map<std::string, long long> answers_;
};

class NaturalKeys : public ::testing::Test {
 protected:
  // One stored reference, 12; the resolver maps "Smith 2000" to 12 and "Nobody" to 0.
  NaturalKeys()
      : refs_({{12, {{"Authors", "Smith, J."}}}}),
        resolver_({{"Smith 2000", 12}, {"Nobody", 0}}),
        engine_({&styles_, &refs_, &journals_, &settings_, &labels_, &resolver_}, prompter_, {}) {}

  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  testing::ScriptedPrompter prompter_;
  MapResolver resolver_;
  // Declared last, so it is built after the stores and resolver it is given and destroyed before
  // them.
  FormattingEngine engine_;
};

TEST_F(NaturalKeys, AskedOnceInTheFirstPassAndNeverInTheSecond) {
  EXPECT_EQ(engine_.ResolveKey("Smith 2000", "[Smith 2000]", "See [Smith 2000].", ScanPass::First), 12);
  EXPECT_EQ(resolver_.lastCitation, "[Smith 2000]");
  EXPECT_EQ(resolver_.lastParagraph, "See [Smith 2000].");
  // The repeated key is answered without asking the resolver again.
  EXPECT_EQ(engine_.ResolveKey("Smith 2000", "[Smith 2000]", "", ScanPass::First), 12);
  // A key of digits is read as the Ref_ID 12, leading zeros dropped, without asking the resolver.
  EXPECT_EQ(engine_.ResolveKey("0012", "", "", ScanPass::First), 12);
  EXPECT_EQ(resolver_.calls, 1);
  // Every first-pass call is recorded, repeats and numeric keys too.
  EXPECT_EQ(engine_.natCitKeys, (std::vector<std::string>{"Smith 2000", "Smith 2000", "0012"}));
  EXPECT_EQ(engine_.natCitIDs, (std::vector<long long>{12, 12, 12}));

  EXPECT_EQ(engine_.ResolveKey("Smith 2000", "", "", ScanPass::Second), 12);
  // The second pass never asks: a key unseen in the first pass gives 0.
  EXPECT_EQ(engine_.ResolveKey("Unseen words", "", "", ScanPass::Second), 0);
  EXPECT_EQ(resolver_.calls, 1);
  EXPECT_EQ(engine_.natCitKeys.size(), 3u);
}

TEST_F(NaturalKeys, UnresolvedAndUnknownKeysAreMissingReferences) {
  EXPECT_EQ(engine_.ResolveKey("Nobody", "", "", ScanPass::First), 0);
  EXPECT_FALSE(engine_.LocateReference(0));
  // A numeric key is taken as its number even when no such reference is stored.
  EXPECT_EQ(engine_.ResolveKey("99", "", "", ScanPass::First), 99);
  EXPECT_FALSE(engine_.LocateReference(99));
  // Thirty digits overflow a number; the call count of 2 shows this key went to the resolver like
  // words and got 0.
  EXPECT_EQ(engine_.ResolveKey("123456789012345678901234567890", "", "", ScanPass::First), 0);
  EXPECT_EQ(resolver_.calls, 2);
  EXPECT_TRUE(engine_.LocateReference(12));
}

TEST_F(NaturalKeys, WithoutResolverEveryNaturalCitationIsMissing) {
  FormattingEngine web({&styles_, &refs_, &journals_, &settings_, &labels_}, prompter_,
                       {EngineProgram::WebServer, false});
  // With no resolver a natural key gives 0, while a numeric one is still read.
  EXPECT_EQ(web.ResolveKey("Smith 2000", "", "", ScanPass::First), 0);
  EXPECT_EQ(web.ResolveKey("12", "", "", ScanPass::First), 12);
}

TEST_F(NaturalKeys, SymbolsKeepThePreviousRunsWhenMissing) {
  engine_.ReadSymbols();
  // No symbols are stored yet, so the set is incomplete.
  EXPECT_FALSE(engine_.symbols.Complete());
  settings_.Put("startSymbol", "((");
  settings_.Put("endSymbol", "))");
  settings_.Put("numberSymbol", "*#");
  engine_.ReadSymbols();
  EXPECT_EQ(engine_.symbols.start, "((");
  // The two-character number symbol gives "*" as the id symbol.
  EXPECT_EQ(engine_.symbols.id, "*");
  settings_.Remove("startSymbol");
  settings_.Put("endSymbol", "]");
  engine_.ReadSymbols();
  // The removed start symbol keeps its earlier value; the store no longer has it, so the engine
  // holds that value itself.
  EXPECT_EQ(engine_.symbols.start, "((");
  EXPECT_EQ(engine_.symbols.end, "]");
  EXPECT_EQ(settings_.Read("startSymbol"), std::nullopt);
}

}  // namespace
}  // namespace lumora::citation
