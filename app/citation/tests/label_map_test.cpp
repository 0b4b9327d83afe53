// Template labels to bib fields: the generated label files, the pseudo-items
// and the labels found nowhere.

#include "app/citation/label_map.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/citation/formatting_engine.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

TEST(LabelMapFiles, GeneratedLabelFilesMapLabelsToFields) {
  // Labels and FieldNames are parallel lists of equal length. Lookup ignores letter case, as year
  // shows, and an unknown or empty label gives nullopt.
  const LabelMap map = LabelMap::Load(LUMORA_VOCAB_OUT "/refTypes");
  ASSERT_FALSE(map.Labels().empty());
  ASSERT_EQ(map.Labels().size(), map.FieldNames().size());
  EXPECT_EQ(map.Find("Secondary Title"), "Sec_title");
  EXPECT_EQ(map.Find("year"), "Year_pub");
  EXPECT_EQ(map.Find("Document"), "Ref_doc");
  EXPECT_EQ(map.Find("No Such Label"), std::nullopt);
  EXPECT_EQ(map.Find(""), std::nullopt);
}

TEST(LabelMapFiles, FileNamesAreFoundWithoutRegardToCaseAndMissingFilesAreEmpty) {
  lumora::testing::TempDir dir;
  // The label file name is written in upper case and both files have CR LF lines; the map still
  // finds them and strips the line ends.
  std::ofstream(dir.file("GENERIC.TXT")) << "Autoren\r\nJahr der Veröffentlichung\r\nOhne Feld\r\n";
  std::ofstream(dir.file("genfldname.txt")) << "Authors\r\nYear_pub\r\n";
  const LabelMap map = LabelMap::Load(dir.path().string() + "\\");
  EXPECT_EQ(map.Find("AUTOREN"), "Authors");
  EXPECT_EQ(map.Find("jahr der veröffentlichung"), "Year_pub");
  // A label whose line has no field name maps to nothing.
  EXPECT_EQ(map.Find("Ohne Feld"), std::nullopt);
  // A prefix under which no label files exist gives an empty map rather than an error.
  EXPECT_TRUE(LabelMap::Load(dir.file("missing")).Labels().empty());
}

TEST(LabelMapFiles, RightTableFieldNameOfPseudoItemsAndFields) {
  MemoryStyleStore styles;
  MemoryReferenceStore refs;
  MemorySettingsStore settings;
  MemoryJournalNameStore journals;
  const LabelMap labels({"Authors", "Secondary Title", "Folder"}, {"Authors", "Sec_title", "Fld_other"});
  testing::ScriptedPrompter prompter;
  // Empty stores are enough here; only the label list is filled.
  const FormattingEngine engine({&styles, &refs, &journals, &settings, &labels}, prompter, {});

  // Citation Number, Static Text and the line-break and page pseudo-items map to ref_ID, and
  // Reference Type maps to Ref_type. A label is found without regard to case, and unknown or empty
  // labels give empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"Citation Number", "ref_ID"}, {"Static Text", "ref_ID"}, {"Tab", "ref_ID"},
      {"CR", "ref_ID"},              {"Carriage Return", "ref_ID"}, {"NL", "ref_ID"},
      {"Cited Pages", "ref_ID"},     {"Reference Type", "Ref_type"},
      {"Folder", "Folder"},  // the pseudo-item wins over the label list
      {"secondary title", "Sec_title"}, {"Unknown", ""}, {"", ""},
  };
  for (const auto& [label, field] : cases) EXPECT_EQ(engine.rightTableFieldName(label), field) << label;
}

}  // namespace
}  // namespace lumora::citation
