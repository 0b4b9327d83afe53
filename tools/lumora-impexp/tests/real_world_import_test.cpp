// Files written by other programs and by hand after the formats' public
// descriptions (tests/data/import/<format>/), each imported with the shipped
// filter that tests/data/import/README.md names for it into a fresh
// installation made by mkdb, and compared column by column with the
// <name>.expected.json beside it. One test per fixture file, registered from
// the README's table; then the MARC cross-check and the bibutils
// differential.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"

namespace lumora::tools {
namespace {

const std::string kImport = std::string(LUMORA_IMPEXP_FIXTURES) + "/import";

// The format folders; engine/ holds the engine's own small cases.
const std::vector<std::string> kFormats = {"ris",    "refer",   "endnote",   "isi",     "ovid",
                                           "bibtex", "medline", "marc_line", "marcxml", "lumora_tag"};

// Columns the program fills when it stores a record (handlers, stamps,
// folder), and the ones no filter writes: not compared unless the expected
// row names them.
const std::set<std::string> kNotCompared = {
    "Ref_ID",     "Created_by", "Modified_by",  "Date_created", "Date_modified", "Last_post", "Priority",
    "Folder",     "Folder_ID",  "Ref_type_ID",  "Deleted",      "LUPalmId",      "LUPrivate", "LUModified",
    "LUDeleted",  "LUArchived", "LUCategory",   "LUSyncAction", "Ref_order",     "Parent",    "Parent_order",
    "gRelatedID", "gCitedID",   "gCitedCnt",    "Ref_read",     "Web_post_hide", "Ref_mark"};

nlohmann::json Json(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  if (code != 0) {
    ADD_FAILURE() << "lumora-impexp " << args.front() << ": " << err.str();
    return nullptr;
  }
  return nlohmann::json::parse(out.str());
}

// Not a fixture: the expected values beside one, a licence text.
bool IsFixture(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  const std::string_view suffix = ".expected.json";
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    return false;
  return name.find(".license") == std::string::npos;
}

// "<format>/<file>" of every fixture file on disk.
std::vector<std::string> FixtureFiles() {
  std::vector<std::string> files;
  for (const std::string& format : kFormats) {
    const std::filesystem::path dir = kImport + "/" + format;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_regular_file() && IsFixture(entry.path())) files.push_back(format + "/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The README's table rows "| `<format>/<file>` | <filter> | origin | command
// | licence |": file -> filter.
std::map<std::string, std::string> ReadmeFilters() {
  std::map<std::string, std::string> rows;
  std::string text;
  if (!sys::ReadFileBytes(kImport + "/README.md", text)) return rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::size_t fileEnd = line.find('`', 3);
    const std::size_t cell = line.find('|', fileEnd);
    const std::size_t cellEnd = line.find('|', cell + 1);
    if (fileEnd == std::string::npos || cellEnd == std::string::npos) continue;
    std::string filter = line.substr(cell + 1, cellEnd - cell - 1);
    filter.erase(0, filter.find_first_not_of(" `"));
    filter.erase(filter.find_last_not_of(" `") + 1);
    rows[line.substr(3, fileEnd - 3)] = filter;
  }
  return rows;
}

// A fresh installation: a global database with the shipped filters and an
// empty user database.
struct Installation {
  lumora::testing::TempDir dir;
  std::string global, user;
  Installation() {
    setenv("LUMORA_DB_PASSWORD", "rwi-test-pw", 0);
    const nlohmann::json made = Json({"mkdb", "--out", dir.file("db")});
    if (made.is_object()) global = made.value("global", ""), user = made.value("db", "");
  }
  // The import's report; the rows of bib in Ref_ID order.
  nlohmann::json Import(const std::string& filter, const std::string& file) {
    return Json({"import", "--global", global, "--db", user, "--filter", filter, file});
  }
  nlohmann::json Rows() { return Json({"dump", "--db", user}); }
};

std::string ExpectedPath(const std::string& fixture) {
  const std::filesystem::path p = kImport + "/" + fixture;
  return (p.parent_path() / p.stem()).string() + ".expected.json";
}

class FixtureImport : public ::testing::Test {
 public:
  FixtureImport(std::string fixture, std::string filter) : fixture_(std::move(fixture)), filter_(std::move(filter)) {}

  void TestBody() override {
    std::string bytes;
    ASSERT_TRUE(sys::ReadFileBytes(ExpectedPath(fixture_), bytes)) << "no expected values for " << fixture_;
    const nlohmann::json expected = nlohmann::json::parse(bytes);
    Installation db;
    ASSERT_FALSE(db.user.empty());
    const nlohmann::json report = db.Import(filter_, kImport + "/" + fixture_);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["imported"], expected["imported"]) << report.dump();
    const nlohmann::json rows = db.Rows();
    const nlohmann::json& refs = expected["references"];
    ASSERT_EQ(rows.size(), refs.size());
    // "columns": compare only these (files whose every column is not
    // written out by hand); else every column the filters can write.
    std::set<std::string> only;
    if (expected.contains("columns"))
      for (const auto& c : expected["columns"]) only.insert(c.get<std::string>());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (const auto& [column, value] : rows[i].items()) {
        const bool listed = refs[i].contains(column);
        if (!only.empty() ? only.count(column) == 0 : !listed && kNotCompared.count(column) > 0) continue;
        const std::string want = listed ? refs[i][column].get<std::string>() : std::string();
        EXPECT_EQ(value.get<std::string>(), want) << fixture_ << ", reference " << i + 1 << ", " << column;
      }
      for (const auto& [column, value] : refs[i].items())
        EXPECT_TRUE(rows[i].contains(column)) << fixture_ << ": bib has no column " << column;
    }
  }

 private:
  std::string fixture_, filter_;
};

// One test per README row whose file exists: RealWorldImport.<format>_<name>.
const bool kRegistered = [] {
  for (const auto& [fixture, filter] : ReadmeFilters()) {
    if (!std::filesystem::is_regular_file(kImport + "/" + fixture)) continue;
    std::string name = fixture;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    ::testing::RegisterTest("RealWorldImport", name.c_str(), nullptr, fixture.c_str(), __FILE__, __LINE__,
                            [fixture = fixture, filter = filter]() -> ::testing::Test* {
                              return new FixtureImport(fixture, filter);
                            });
  }
  return true;
}();

// Every fixture file has its README row (origin, command, licence) and its
// expected values; every row names a file that exists.
TEST(RealWorldImport, ReadmeListsEveryFixture) {
  const std::map<std::string, std::string> rows = ReadmeFilters();
  const std::vector<std::string> files = FixtureFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    EXPECT_EQ(rows.count(file), 1u) << file << " is not listed in tests/data/import/README.md";
    EXPECT_TRUE(std::filesystem::is_regular_file(ExpectedPath(file))) << file << " has no .expected.json";
  }
  for (const auto& [file, filter] : rows) {
    EXPECT_TRUE(std::find(files.begin(), files.end(), file) != files.end()) << "README names a missing " << file;
    EXPECT_FALSE(filter.empty()) << file;
  }
}

// A file opened by the shell goes through the filter its extension names;
// the fixtures of those extensions are read with that filter.
TEST(RealWorldImport, ExtensionsOpenWithTheirFilters) {
  const std::map<std::string, std::string> byExtension = {
      {".lrf", "EndNote -- Refer"},         {".enw", "EndNote -- Refer"},
      {".ltf", "Lumora Tag File"},          {".ciw", "ISI -- Web of Science Export Format"},
      {".ris", "RIS -- Reference Manager"}, {".ris-rm8", "RIS -- Reference Manager"},
      {".ovd", "OVID -- ovd for EndNote"}};
  std::set<std::string> seen;
  for (const auto& [file, filter] : ReadmeFilters()) {
    const auto it = byExtension.find(std::filesystem::path(file).extension().string());
    if (it == byExtension.end()) continue;
    EXPECT_EQ(filter, it->second) << file;
    seen.insert(it->first);
  }
  for (const char* extension : {".ris", ".enw", ".ciw", ".ovd", ".ltf"})
    EXPECT_EQ(seen.count(extension), 1u) << "no fixture ends in " << extension;
}

// The same three catalogue records in the line display and as MARCXML give
// the same reference data.
TEST(RealWorldImport, MarcLineAndMarcXmlAgree) {
  Installation line, xml;
  ASSERT_TRUE(line.Import("MARC", kImport + "/marc_line/ztest_3.txt").is_object());
  ASSERT_TRUE(xml.Import("MARC XML", kImport + "/marcxml/ztest_3.xml").is_object());
  const nlohmann::json a = line.Rows(), b = xml.Rows();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (const char* column : {"Authors", "Title", "Place_pub", "Publisher", "Year_pub"})
      EXPECT_EQ(a[i][column], b[i][column]) << "record " << i + 1 << ", " << column;
}

// xampl.bib read with "BibTeX" and bibutils' RIS of it read with "RIS --
// Reference Manager": the entries both keep (by key: BibTeX's into Label,
// RIS's ID too) have equal titles, but for the ones where the two readers
// differ by design.
TEST(RealWorldImport, BibutilsRisTitlesMatchBibtex) {
  // key -> why the titles differ.
  const std::map<std::string, std::string> differ = {
      // bibutils expands the @STRING macro STOC; the filter keeps '" # STOC'.
      {"proceedings-minimal", "macro"},
      {"proceedings-full", "macro"},
      {"whole-proceedings", "macro"},
      // bibutils turns TeX math into text; the filter keeps it as written.
      {"techreport-minimal", "math"},
      {"techreport-full", "math"},
  };
  Installation bib, ris;
  ASSERT_TRUE(bib.Import("BibTeX", kImport + "/bibtex/xampl.bib").is_object());
  ASSERT_TRUE(ris.Import("RIS -- Reference Manager", kImport + "/ris/xampl_bibutils.ris").is_object());
  std::map<std::string, std::string> bibTitles;
  for (const auto& row : bib.Rows()) bibTitles[row["Label"].get<std::string>()] = row["Title"].get<std::string>();
  int compared = 0;
  for (const auto& row : ris.Rows()) {
    const std::string key = row["Label"].get<std::string>();
    const auto it = bibTitles.find(key);
    if (it == bibTitles.end() || it->second.empty() || row["Title"].get<std::string>().empty()) continue;
    if (differ.count(key)) {
      EXPECT_NE(row["Title"], it->second) << key << " now agrees: drop it from the list";
      continue;
    }
    EXPECT_EQ(row["Title"], it->second) << key;
    ++compared;
  }
  EXPECT_GE(compared, 20);
}

}  // namespace
}  // namespace lumora::tools

namespace lumora::tools {
namespace {

// The build's check of the shipped filters: a field, a piece or a type that
// the vocabulary does not know, a default type that names no sub-filter and
// a missing vocabulary each fail, naming the file and the line.
TEST(FilterVocabulary, FaultsNameTheFileAndLine) {
  lumora::testing::TempDir dir;
  const std::string shipped = std::string(LUMORA_GLOBAL_DB_DIR) + "/filters/refer_unix.filter";
  std::string text;
  ASSERT_TRUE(sys::ReadFileBytes(shipped, text));
  auto lineOf = [&](const std::string& s, const std::string& what) {
    return std::to_string(std::count(s.begin(), s.begin() + static_cast<long>(s.find(what)), '\n') + 1);
  };
  struct Case {
    const char* name;
    std::string from, to, message;
  };
  const std::vector<Case> cases = {
      {"field", "Secondary Title:%J ", "Journal Titel:%J ", "Journal Titel"},
      {"piece", "sq(Start Page; End Page; )sq Start Page(", "sq(Start Page; Last Page; )sq Start Page(",
       "Last Page"},
      {"type", "Ref_type: Journal Article", "Ref_type: Journal Artikel", "has no label file"},
      {"default", "defRefType: Journal Article", "defRefType: Book", "names no sub-filter"},
  };
  for (const Case& c : cases) {
    std::string changed = text;
    const std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    changed.replace(at, c.from.size(), c.to);
    const std::string file = dir.file(std::string(c.name) + ".filter");
    ASSERT_TRUE(sys::WriteFileAtomically(file, changed));
    std::ostringstream out, err;
    const int code = ImpexpTool({"filter-load", "--global", dir.file("none"), "--vocab-dir", LUMORA_VOCAB_OUT, file},
                                out, err);
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_NE(err.str().find(file + ":" + lineOf(changed, c.to) + ": "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
  std::ostringstream out, err;
  EXPECT_EQ(ImpexpTool({"filter-load", "--global", dir.file("none"), "--vocab-dir", dir.file("novocab"), shipped}, out,
                       err),
            1);
  EXPECT_NE(err.str().find("Generic.txt: the vocabulary file cannot be read"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace lumora::tools
