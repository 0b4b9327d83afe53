// kx-tool build beside the desktop program's own index rebuild: on the data
// module's test installation, the references and notes indexes the tool
// builds with the installation's options hold the same words with the same
// hit counts, and the same settings, as those the data module builds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "tools/kx-tool/kx_tool.h"

namespace lumora::tools {
namespace {

using core::testing::DataModuleTest;
using core::testing::RunScript;

// A rich-text document, a word split by a control character (references
// split there, notes do not), words in several scripts and a note whose
// text is rich text.
constexpr const char* kRows = R"(
UPDATE bib SET Ref_doc = '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Basalt \b columns\b0\par Tuff}' WHERE Ref_ID = 1;
UPDATE bib SET Title = 'Müller und Ødegård: Ελληνικά κείμενα, «Зелёный» glacier' WHERE Ref_ID = 2;
INSERT INTO bib (Folder_ID, Title, Authors, Year_pub, Ref_doc, Deleted)
  VALUES (1, 'Frost)" "\x0B" R"(heave on glacier slopes', 'Núñez, D.', '2012', 'plain text document', '');
UPDATE note SET Note = '{\rtf1{\colortbl;\red0\green0\blue0;}Lichen \i crusts\i0\par}' WHERE Note_ID = 1;
INSERT INTO note (Folder_ID, Parent, Parent_order, Title, Note, Deleted)
  VALUES (2, -1, '1', 'Second)" "\x0B" R"(note on glacier', 'plain notes', '')
)";

// Every word of a words table with its hit count, in key order.
std::vector<std::pair<std::string, int>> WordsOf(const std::string& folder, const std::string& table) {
  molvex::TMolvexTable words;
  words.SetDatabaseName(folder);
  words.SetTableName(table);
  words.Open();
  std::vector<std::pair<std::string, int>> rows;
  for (words.First(); !words.Eof(); words.Next())
    if (words.FieldByName("kxSize")->AsInteger() != 0)  // not the settings row
      rows.emplace_back(words.FieldByName("kxWord")->AsString(), words.FieldByName("kxCount")->AsInteger());
  words.Close();
  return rows;
}

std::string KxRun(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(KxTool(args, in, out, err), 0) << err.str();
  return out.str();
}

bool Has(const std::vector<std::pair<std::string, int>>& rows, const std::string& word, int count) {
  for (const auto& [w, n] : rows)
    if (w == word) return n == count;
  return false;
}

TEST_F(DataModuleTest, KxToolBuildsTheIndexesTheProgramBuilds) {
  const std::string root = Root();
  RunScript(root + "/data", kRows);
  {
    core::TDataModule1& dm = Module();
    dm.openLmrDB(dm.CurrentDatabasePath);
    dm.srchIdxUpdateBib(nullptr);
    dm.srchIdxUpdateNote(nullptr);
    dm.DataModule1Destroy();
    DataModule.reset();
    molvex::Sessions().DeactivateAll();
  }
  const std::string index = root + "/index";
  KxRun({"build", root + "/data", "bib", "--fields-file", root + "/Global/fldFldName.txt", "--index-field", "Ref_ID",
       "--words", "wb_tool", "--words-folder", index, "--delims", "refs"});
  KxRun({"build", root + "/data", "note", "--fields-file", root + "/Global/n_fldFldName.txt", "--index-field",
       "Note_ID", "--words", "wn_tool", "--words-folder", index, "--delims", "notes"});

  const auto programBib = WordsOf(index, "wb_my");
  const auto programNote = WordsOf(index, "wn_my");
  EXPECT_EQ(WordsOf(index, "wb_tool"), programBib);
  EXPECT_EQ(WordsOf(index, "wn_tool"), programNote);
  EXPECT_EQ(KxRun({"props", index, "wb_tool"}), KxRun({"props", index, "wb_my"}));
  EXPECT_EQ(KxRun({"props", index, "wn_tool"}), KxRun({"props", index, "wn_my"}));

  // What makes the comparison worth having: rich text indexed by its text,
  // the two sets' delimiters apart, text beyond ASCII.
  EXPECT_TRUE(Has(programBib, "BASALT", 1));
  EXPECT_TRUE(Has(programBib, "TUFF", 1));
  EXPECT_FALSE(Has(programBib, "FONTTBL", 1));
  EXPECT_TRUE(Has(programBib, "HEAVE", 1));
  EXPECT_TRUE(Has(programBib, "GLACIER", 2));
  EXPECT_TRUE(Has(programBib, "ØDEGÅRD", 1));
  EXPECT_TRUE(Has(programNote, "LICHEN", 1));
  EXPECT_FALSE(Has(programNote, "COLORTBL", 1));
  EXPECT_TRUE(Has(programNote, "SECOND\vNOTE", 1));
}

}  // namespace
}  // namespace lumora::tools
