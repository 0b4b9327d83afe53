/*
 * Tests of TStringList: splitting text on any line break, writing its own break after each line,
 * edits with index checks, name=value access without regard to case, change events batched by
 * nested BeginUpdate, and Assign and Equals.
 */
#include "platform/data/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

TEST(StringList, TextReadsEveryLineBreakAndWritesItsOwn) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A final break adds no empty line. So an empty text gives no lines and a lone break gives one
  // empty line.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"", {}},
      {"\n", {""}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetText(c.text);
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(got, c.lines) << c.text;
  }
  TStringList list;
  list.SetText("x\ny");
  // Text ends every line with the current break, the last line included.
  EXPECT_EQ(list.Text(), "x\ny\n");
  list.SetLineBreak("\r\n");
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(StringList, EditsAndPositions) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  list.Insert(0, "a");
  list.Insert(2, "c");
  list.Delete(1);
  EXPECT_EQ(list.Text(), "a\nc\n");
  list.Put(1, "Ärger");
  // IndexOf compares without regard to case, non-ASCII letters included.
  EXPECT_EQ(list.IndexOf("äRGER"), 1);
  EXPECT_EQ(list.IndexOf("nope"), -1);
  // Get and Delete need an index from 0 to Count-1, and Insert also allows Count. With two lines,
  // 3 is out of range.
  EXPECT_THROW(list.Get(2), EStringListError);
  EXPECT_THROW(list.Insert(3, "x"), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  list.SetText("Stop=yes\nnoequals\nlanguage=a=b\n");
  EXPECT_EQ(list.Names(0), "Stop");
  // A line without "=" has an empty name. Values splits at the first "=", so a value may itself
  // contain "=".
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.Values("STOP"), "yes");
  EXPECT_EQ(list.Values("language"), "a=b");
  EXPECT_EQ(list.Values("noequals"), "");
  // SetValue rewrites the whole line, so the name takes the caller's case. An unknown name is
  // appended, and an empty value deletes the line.
  list.SetValue("stop", "no");
  EXPECT_EQ(list[0], "stop=no");
  list.SetValue("new", "1");
  EXPECT_EQ(list[3], "new=1");
  list.SetValue("Language", "");
  EXPECT_EQ(list.Text(), "stop=no\nnoequals\nnew=1\n");
}

TEST(StringList, ChangeEventsAroundEachChangeAndOnceAroundAnUpdate) {
  TStringList list;
  std::vector<std::string> events;
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    events.push_back("changing");
  };
  list.OnChange = [&](TObject*) { events.push_back("change " + std::to_string(list.Count())); };
  list.Add("a");
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change 1"}));
  events.clear();
  list.SetText("x\ny\nz");
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change 3"}));
  events.clear();
  // Under nested updates OnChanging fires once, at the first change. OnChange waits for the
  // outermost EndUpdate.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("q");
  list.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing"}));
  list.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change 4"}));
}

TEST(StringList, AssignCopiesLinesAndEquals) {
  TStringList a, b;
  a.SetText("1\n2");
  b.Assign(a);
  EXPECT_TRUE(b.Equals(a));
  b.Add("3");
  EXPECT_FALSE(b.Equals(a));
  // Assigning a list to itself keeps its lines.
  b.Assign(b);
  EXPECT_EQ(b.Count(), 3);
}

}  // namespace
}  // namespace lumora
