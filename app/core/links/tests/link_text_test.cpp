/*
 * Unit tests of the plain functions in link_text.h and recycle_text.h, with no database: display
 * texts, the kind table, sort numbers, the last-folder list, Rec_data round trips and attachment
 * paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/core/links/link_text.h"
#include "app/core/links/recycle_text.h"
#include "platform/data/database_error.h"
#include "platform/data/strings.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::core {
namespace {

TEST(LinkText, ReferenceDisplayTextTakesTheTextBeforeTheFirstSemicolonAsFirstAuthor) {
  struct Case {
    const char* authors;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Smith, J.; Jones, K.", "Smith, J. 2004  (Journal Article) Title"},
           {"Smith", "Smith 2004  (Journal Article) Title"},
           {"Smith;Jones", "Smith 2004  (Journal Article) Title"},
           {"", " 2004  (Journal Article) Title"},
       }) {
    // Only the text before the first ";" is kept, with no trimming needed for "Smith;Jones", and
    // empty authors leave the leading space.
    EXPECT_EQ(ReferenceDisplayText(c.authors, "2004", "Journal Article", "Title"), c.expected) << c.authors;
  }
}

// Kind names match exactly: "note" is a table name, not a kind, and text with SQL in it is
// refused.
TEST(LinkText, KindsComeOnlyFromTheKindTable) {
  EXPECT_STREQ(RequireRecordKind("Chart").Table, "chart");
  EXPECT_STREQ(FindRecordKindByTable("category")->Kind, "Category");
  EXPECT_EQ(FindRecordKind("Catalog"), nullptr);
  EXPECT_EQ(FindRecordKind("note"), nullptr);
  EXPECT_THROW(RequireRecordKind("Note' OR 1=1 --"), EDatabaseError);
}

// The en_US format with a fixed stepping clock: text holding "/" or ":" is read as a date and
// time, and other text as a number.
TEST(LinkText, SortNumberReadsADateFirstThenANumber) {
  const sys::FormatSettings format = sys::FormatSettings::fromLocale("en_US");
  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2026, 12, 14, day));
  sys::SteppingClock clock(DateTimeFromParts(day, 0));
  ASSERT_TRUE(TryEncodeDayNumber(2005, 3, 12, day));
  const double march12 = DateTimeFromParts(day, 0);
  // Noon adds half a day: 12 * 3600 * 1000 milliseconds.
  const double march12Noon = DateTimeFromParts(day, 12 * 3600 * 1000);
  struct Case {
    const char* description;
    std::optional<double> expected;
  };
  // "INF" and "NAN" read as numbers but are not finite, so they give nullopt, as empty text and
  // plain words do.
  for (const Case& c : std::vector<Case>{
           {"2004", 2004.0},
           {"12.5", 12.5},
           {"-3", -3.0},
           {"3/12/2005", march12},
           {"3/12/2005 12:00:00 PM", march12Noon},
           {"see chapter two", std::nullopt},
           {"", std::nullopt},
           {"INF", std::nullopt},
           {"NAN", std::nullopt},
       }) {
    const std::optional<double> got = LinkSortNumber(c.description, format, clock);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.description;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << c.description;
    }
  }
}

TEST(LinkText, LastFolderListHasExactlyTheTenKeysWithNone) {
  TStringList list;
  // The stale entry must be gone after the reset, leaving exactly the ten keys in module order.
  list.Add("stale=1");
  ResetLastFolderPerModule(list);
  EXPECT_EQ(list.Text(),
            "lastRefFld=None\nlastRefFldID=-1\nlastNoteFld=None\nlastNoteFldID=-1\n"
            "lastTaskFld=None\nlastTaskFldID=-1\nlastChartFld=None\nlastChartFldID=-1\n"
            "lastCatFld=None\nlastCatFldID=-1\n");
}

TEST(RecycleText, RecDataReadsBackWithMultiLineValues) {
  std::string data;
  AppendRecDataEntry(data, "Ref_ID", "7");
  AppendRecDataEntry(data, "Notes", "");
  AppendRecDataEntry(data, "Title", "Title");
  // The Abstract keeps its CR LF and its "[x]: y", because entries split only at "<br>" CR LF and
  // the name ends at the first "]: ".
  AppendRecDataEntry(data, "Abstract", "line one\r\nline two: [x]: y");
  EXPECT_EQ(data, "[Ref_ID]: 7<br>\r\n[Title]: Title<br>\r\n[Abstract]: line one\r\nline two: [x]: y<br>\r\n");
  const std::vector<TRecDataEntry> entries = ParseRecData(data);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "Ref_ID");
  EXPECT_EQ(entries[0].Value, "7");
  EXPECT_EQ(entries[2].Name, "Abstract");
  EXPECT_EQ(entries[2].Value, "line one\r\nline two: [x]: y");

  // A text that is not in the format still reads, as nameless entries.
  const std::vector<TRecDataEntry> loose = ParseRecData("no brackets<br>\r\n[Unclosed: x");
  ASSERT_EQ(loose.size(), 2u);
  EXPECT_EQ(loose[0].Name, "");
  EXPECT_EQ(loose[0].Value, "no brackets");
  EXPECT_EQ(loose[1].Value, "[Unclosed: x");
  EXPECT_TRUE(ParseRecData("").empty());
}

TEST(RecycleText, AttachmentPathsResolveAgainstTheDatabaseFolder) {
  struct Case {
    const char* attachment;
    const char* marker;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Attachments/a.pdf", "/data/db/my.lsl", "/data/db/Attachments/a.pdf"},
           {"Attachments\\a.pdf", "C:\\data\\db\\my.lsl", "C:/data/db/Attachments/a.pdf"},
           {"/elsewhere/a.pdf", "/data/db/my.lsl", "/elsewhere/a.pdf"},
           {"a.pdf", "", "a.pdf"},
           {"", "/data/db/my.lsl", ""},
       }) {
    EXPECT_EQ(ResolveAttachmentPath(c.attachment, c.marker), c.expected) << c.attachment;
  }
  EXPECT_EQ(AttachmentQuestion("/db/a.pdf", "Smith (2004) Title"),
            "Do you also want to delete the attachment file: \"/db/a.pdf\" for the record: \"Smith (2004) Title\"?");
}

}  // namespace
}  // namespace lumora::core
