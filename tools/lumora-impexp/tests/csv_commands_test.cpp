// csv-import and csv-export on a database made by mkdb, with the fixtures
// of tests/data/csv, checked through dump.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"

namespace lumora::tools {
namespace {

const std::string kCsv = std::string(LUMORA_IMPEXP_FIXTURES) + "/csv";

struct Result {
  int code;
  nlohmann::json json;
  std::string err;
};

// The reply is parsed only when the tool exits 0; otherwise json stays null and err holds the
// message.
Result Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  return {code, code == 0 ? nlohmann::json::parse(out.str()) : nlohmann::json(), err.str()};
}

struct CsvCommands : ::testing::Test {
  lumora::testing::TempDir dir;
  // Members initialise in declaration order, so dir already exists when global takes its path from
  // it.
  std::string global = dir.file("g");
  std::string user;
  void SetUp() override {
    // Passing 0 keeps any password already in the environment rather than overwriting it.
    setenv("LUMORA_DB_PASSWORD", "impexp-test-pw", 0);
    const Result made = Tool({"mkdb", "--out", global});
    ASSERT_EQ(made.code, 0) << made.err;
    // mkdb replies with the path of the user database it created beside the global one.
    user = made.json.value("db", std::string());
  }
  // Extra options such as --sep go before the file, which is always the last argument.
  Result Import(const std::string& file, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"csv-import", "--global", global, "--db", user};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(file);
    return Tool(args);
  }
  nlohmann::json Dump(const std::string& db, const std::string& fields) {
    return Tool({"dump", "--db", db, "--fields", fields}).json;
  }
};

TEST_F(CsvCommands, ImportSkipsTheKeyColumnAndLeavesTheFile) {
  std::string before, after;
  // The bytes are read before and after the import to show that the import leaves its input file
  // unchanged.
  ASSERT_TRUE(sys::ReadFileBytes(kCsv + "/refs_with_refid.csv", before));
  const Result r = Import(kCsv + "/refs_with_refid.csv", {"--sep", "comma"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.json["code"], 0);
  EXPECT_EQ(r.json["message"], "No errors detected.");
  EXPECT_EQ(r.json["lines_read"], 3);
  EXPECT_EQ(r.json["appended"], 3);
  ASSERT_TRUE(sys::ReadFileBytes(kCsv + "/refs_with_refid.csv", after));
  EXPECT_EQ(after, before);
  // dump returns one JSON object per row, holding only the requested fields, with every value as a
  // string.
  const nlohmann::json rows = Dump(user, "Ref_ID,Title,Year_pub,Ref_type_ID");
  ASSERT_EQ(rows.size(), 3u);
  // The stored Ref_IDs run from 1 to 3 in import order.
  EXPECT_EQ(rows[0]["Ref_ID"], "1");
  EXPECT_EQ(rows[2]["Ref_ID"], "3");
  EXPECT_EQ(rows[1]["Title"], "Plant biology, an introduction");
  EXPECT_EQ(rows[1]["Year_pub"], "1998");
  EXPECT_EQ(rows[2]["Title"], "Roots \"in the wild\"");
  EXPECT_EQ(rows[0]["Ref_type_ID"], "10");
}

TEST_F(CsvCommands, UnknownTypeGetsMinusOne) {
  const Result r = Import(kCsv + "/unknown_type.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.json["code"], 0);
  std::vector<std::string> ids;
  for (const auto& row : Dump(user, "Title,Ref_type_ID"))
    ids.push_back(row["Title"].get<std::string>() + "=" + row["Ref_type_ID"].get<std::string>());
  // Rows keep file order; a type name that is unknown or empty is stored as -1.
  EXPECT_EQ(ids, (std::vector<std::string>{"Known journal type=10", "Unknown type=-1", "Empty type=-1",
                                           "Known book type=2"}));
}

TEST_F(CsvCommands, BadRowsGoToTheErrorFile) {
  const std::string errors = dir.file("e.txt");
  const Result r = Import(kCsv + "/bad_rows.csv", {"--error-file", errors, "--annotate"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.json["code"], 25);
  EXPECT_EQ(r.json["message"], "General record error.");
  EXPECT_EQ(r.json["record_errors"], 2);
  EXPECT_EQ(r.json["error_line"], 4);
  EXPECT_EQ(r.json["error_field"], 3);
  EXPECT_EQ(r.json["appended"], 3);
  EXPECT_EQ(r.json["log"], nlohmann::json::array({"Error occured at field 3 of line 4: General record error."}));
  std::string text;
  ASSERT_TRUE(sys::ReadFileBytes(errors, text));
  // With --annotate, each rejected line is written verbatim, preceded by a ";line:N field:M
  // message:" line, with CRLF endings.
  EXPECT_EQ(text,
            ";line:2 field:5 message: Wrong number of fields found in ascii record.\r\n"
            "Journal Article,\"Jones, A.\",Too many,2000,extra\r\n"
            ";line:4 field:3 message: Wrong number of fields found in ascii record.\r\n"
            "Book,Too few\r\n");
  EXPECT_EQ(Dump(user, "Title").size(), 3u);
}

TEST_F(CsvCommands, ExportReadsBackWithItsOwnImport) {
  // No --sep here, so the default separator is used on this import.
  ASSERT_EQ(Import(kCsv + "/refs_with_refid.csv").json["code"], 0);
  const std::string out = dir.file("o.csv");
  const Result e = Tool({"csv-export", "--db", user, "--sep", "comma", "-o", out});
  ASSERT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(e.json["code"], 0);
  EXPECT_EQ(e.json["records"], 3);
  EXPECT_EQ(e.json["file"], out);

  // A fresh database reads the file back.
  lumora::testing::TempDir other;
  const Result made = Tool({"mkdb", "--out", other.file("g")});
  ASSERT_EQ(made.code, 0);
  const std::string second = made.json.value("db", std::string());
  const Result back = Tool({"csv-import", "--global", other.file("g"), "--db", second, out});
  ASSERT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(back.json["code"], 0) << back.json.dump();
  // The two dumps must match field for field, so the exported file carries these five fields
  // through a full round trip.
  EXPECT_EQ(Dump(second, "Authors,Title,Year_pub,Date_pub,Ref_type_ID"),
            Dump(user, "Authors,Title,Year_pub,Date_pub,Ref_type_ID"));

  // Under tab a ".csv" name is written ".txt"; bad options exit with 2.
  const Result tab = Tool({"csv-export", "--db", user, "--sep", "tab", "-o", out});
  // With the tab separator, the reply names o.txt in place of the o.csv that was asked for.
  EXPECT_EQ(tab.json["file"], dir.file("o.txt"));
  EXPECT_EQ(Tool({"csv-export", "--db", user, "--sep", "semicolon", "-o", out}).code, 2);
  EXPECT_EQ(Tool({"csv-export", "--db", user, "--delimit-mode", "sometimes", "-o", out}).code, 2);
  // csv-import without --global is an argument error.
  EXPECT_EQ(Tool({"csv-import", "--db", user, out}).code, 2);
}

}  // namespace
}  // namespace lumora::tools
