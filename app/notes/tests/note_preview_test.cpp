/*
 * Tests the note preview's HTML pieces and the link removal rules. The plain tests build a
 * NotePreview over a MemoryLinkStore, a marker and a temporary directory, then compare exact
 * output: URL encoding, per-field search links, and the preview page file with its rich-text side
 * file. The LinkRemoval suite runs on both backends through NoteBackendTest. It checks that both
 * directions of a link are removed and how rows marked by the recycle store survive.
 */
#include "app/notes/note_preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/notes/link_removal.h"
#include "app/notes/memory_stores.h"
#include "app/notes/note_messages.h"
#include "app/notes/tests/note_backends.h"
#include "engine/sql/statement_guard.h"
#include "testing/temp_dir.h"
#include "platform/sys/html_escape.h"

namespace lumora::notes::testing {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes, so the CR LF line ends compare exactly.
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts [ ] around every occurrence of the words, as a stand-in for the
// references module's marks.
class BracketMarks : public HiWordMarker {
 public:
  std::string markHiWords(std::string_view html, std::string_view words) override {
    std::string out(html);
    if (words.empty()) return out;
    // After the two inserts, the search resumes past the word and both brackets. For "plain ice"
    // with "ice", [ goes in at 6 and ] after the word, and the next search starts at 11, the end
    // of the string.
    for (std::size_t at = out.find(words); at != std::string::npos; at = out.find(words, at + words.size() + 2)) {
      out.insert(at + words.size(), "]");
      out.insert(at, "[");
    }
    return out;
  }
  std::string rtfMarkHiWords(std::string_view rtf, std::string_view words) override {
    // Rich text is marked the same way, which lets the test read the brackets in the written RTF
    // file.
    return markHiWords(rtf, words);
  }
};

LinkRow Link(int noteId, const std::string& to, int toId, const std::string& toRec,
             const std::string& relationship = "") {
  LinkRow r;
  r.from = "Note";
  r.fromId = noteId;
  r.to = to;
  r.toId = toId;
  r.toRec = toRec;
  r.relationship = relationship;
  return r;
}

TEST(NotePreviewHtml, FormUrlEncodingAndEscaping) {
  // Letters, digits and the marks *@._-$!'() pass unchanged; a space becomes +.
  EXPECT_EQ(formUrlEncode("a Z9*@._-$!'()"), "a+Z9*@._-$!'()");
  // Every other byte becomes %XX in upper-case hex, with each byte of a multi-byte UTF-8 character
  // encoded on its own.
  EXPECT_EQ(formUrlEncode("=&\"<%/\xC3\xA9"), "%3D%26%22%3C%25%2F%C3%A9");
  EXPECT_EQ(sys::EscapeHtml("<b>\"R&D\"</b>"), "&lt;b&gt;&quot;R&amp;D&quot;&lt;/b&gt;");
}

TEST(NotePreviewHtml, FieldsBecomeSearchLinksWithQuotesDoubled) {
  MemoryLinkStore links;
  BracketMarks marks;
  lumora::testing::TempDir dir;
  NotePreview preview(links, marks, dir.path());
  const FieldTexts note = {{"Note_ID", "5"},          {"Keywords", "O'Brien; Art"}, {"Folder", "My Drafts"},
                           {"Folder_ID", "7"},        {"Priority", "High"},         {"Date_target", "2027-03-09"},
                           {"Web_url", "http://x.org/?a=1&b=\"2\""}};

  // Keywords split on "; " into one link each. Inside the SQL the quote is doubled ('O''Brien'),
  // and the display text escapes it as &#39;. Only the word passed as hiwords, Art, is marked.
  EXPECT_EQ(preview.noteGetFldLinkSrch("Keywords", "Art", note),
            "\r<font><a href=\"lumora://NoteSQL=select+note.*%2C+kw_n.*+from+note%2C+kw_n+where+kw_n.keyword+%3D+"
            "'O''Brien'+and+note.Note_ID%3Dkw_n.Note_ID&hiwords=O'Brien\" class=\"chin\">O&#39;Brien</a></font>; "
            "\r<font><a href=\"lumora://NoteSQL=select+note.*%2C+kw_n.*+from+note%2C+kw_n+where+kw_n.keyword+%3D+"
            "'Art'+and+note.Note_ID%3Dkw_n.Note_ID&hiwords=Art\" class=\"chin\">[Art]</a></font>");
  // The field name matches without regard to case, and a folder links by its Folder_ID rather than
  // by SQL.
  EXPECT_EQ(preview.noteGetFldLinkSrch("folder", "", note),
            "<a href=\"lumora://FolderID=7&hiwords=My+Drafts\" class=\"chin\">My Drafts</a>");
  EXPECT_EQ(preview.noteGetFldLinkSrch("Priority", "", note),
            "<a href=\"lumora://NoteSQL=select+note.*+from+note+where+Priority+%3D+'High'+order+by+Parent_order"
            "&hiwords=High\" class=\"chin\">High</a>");
  EXPECT_NE(preview.noteGetFldLinkSrch("Date_target", "", note).find("Date_target+%3D+'2027-03-09'"),
            std::string::npos);
  // A web address links to itself, HTML-escaped in both the href and the text, with no search.
  EXPECT_EQ(preview.noteGetFldLinkSrch("Web_url", "", note),
            "<a href=\"http://x.org/?a=1&amp;b=&quot;2&quot;\" class=\"chin\">http://x.org/?a=1&amp;b=&quot;2&quot;</a>");
}

// The command interface runs a link's statement only when it is one SELECT:
// values that try to end their literal stay inside it, so every search link
// of the page passes.
TEST(NotePreviewHtml, SearchLinksWithHostileValuesStayOneSelect) {
  MemoryLinkStore links;
  NoHiWordMarks marks;
  lumora::testing::TempDir dir;
  NotePreview preview(links, marks, dir.path());
  const std::string hostile = "x'; delete from note; select '";
  const FieldTexts note = {{"Note_ID", "5"},
                           {"Keywords", hostile + "; a' or ''='"},
                           {"Categories", "b'); drop table note --"},
                           {"Priority", hostile},
                           {"Created_by", "o' union select * into y from note where ''='"}};
  for (const char* field : {"Keywords", "Categories", "Priority", "Created_by"}) {
    const std::string html = preview.noteGetFldLinkSrch(field, "", note);
    const std::string prefix = "lumora://NoteSQL=";
    int statements = 0;
    // Each search link's statement is cut out between the prefix and "&hiwords=" and then
    // form-decoded: + goes back to a space and %XX back to its byte.
    for (std::size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at + 1)) {
      const std::string encoded = html.substr(at + prefix.size(), html.find("&hiwords=", at) - at - prefix.size());
      std::string statement;
      for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '+') {
          statement += ' ';
        } else if (encoded[i] == '%') {
          statement += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          statement += encoded[i];
        }
      }
      EXPECT_TRUE(molvex::sql::IsSingleSelect(statement)) << field << ": " << statement;
      ++statements;
    }
    // At least one statement is required per field, so the check cannot pass on a page with no
    // search links.
    EXPECT_GT(statements, 0) << field;
  }
}

TEST(NotePreviewHtml, PageWithLinksRowAndRichTextFiles) {
  MemoryLinkStore links;
  links.append(Link(5, "Reference", 12, "Smith 2001  (Book) Ice"));
  links.append(Link(5, "Category", 4, "Art"));
  links.append(Link(5, "Web", 700, "http://x.org/a?b=1"));
  links.append(Link(5, "Reference", 13, "hidden", "TempCit"));
  BracketMarks marks;
  lumora::testing::TempDir dir;
  NotePreview preview(links, marks, dir.path() / "temp");
  const FieldTexts note = {{"Note_ID", "5"},
                           {"Title", "A <b> title"},
                           {"Note", "{\\rtf1 ice here}"},
                           {"Note_misc", "plain ice"},
                           {"Label", ""}};
  // Label is empty and gets no row. The Links row is filled from the link store, not from the
  // note's own fields.
  const std::filesystem::path page =
      preview.noteShowHypLnks(note, {"Title", "Label", "Links", "Note", "Note_misc"}, "ice");

  const std::string grey = "<font color=\"#808080\">";
  // Only the Reference 12 and Web rows render an entry: the reference links by RefID and the web
  // row by its own address. The Note row holds a placeholder tag, while its marked rich text goes
  // to a file.
  EXPECT_EQ(Slurp(page),
            "<HTML><BODY>\r\n"
            "<table border=\"0\" width=\"100%\" bgcolor=\"#FFFFFF\" cellspacing=\"4\">\r\n"
            "<TR><TD Align=\"Right\" valign=\"Top\" width=\"120\">Title: </TD><TD Align=\"Left\">"
            "A &lt;b&gt; title</TD></TR>\r\n"
            "<TR><TD Align=\"Right\" valign=\"Top\" width=\"120\">" + grey + "Links: </font></TD><TD Align=\"Left\">"
            "\r\n" + grey + "[Reference: </font><a href=lumora://RefID=12>Smith 2001  (Book) Ice</a>" + grey +
            "]</font>; \r\n; \r\n" + grey + "[Web: </font><a href=\"http://x.org/a?b=1\">http://x.org/a?b=1</a>" +
            grey + "]</font>\r\n</TD></TR>\r\n"
            "<TR><TD Align=\"Right\" valign=\"Top\" width=\"120\">Note: </TD><TD Align=\"Left\">"
            "Replace tag with Note rich text here</TD></TR>\r\n"
            "<TR><TD Align=\"Right\" valign=\"Top\" width=\"120\">Note_misc: </TD><TD Align=\"Left\">"
            "plain [ice]</TD></TR>\r\n"
            "</table>\r\n</BODY></HTML>\r\n");
  // The RTF file holds the note's rich text with the hiwords marked.
  EXPECT_EQ(Slurp(dir.path() / "temp" / "noteRtfHiwords.rtf"), "{\\rtf1 [ice] here}");
  // Note_misc is plain text and is marked inline on the page, so no RTF file is written for it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "temp" / "noteMiscRtfHiwords.rtf"));

  // No row leaving the note: no links row at all.
  EXPECT_EQ(preview.linksRow(6), "");
}

using LinkRemoval = NoteBackendTest;

TEST_P(LinkRemoval, RemovesBothDirectionsAndKeepsRowsMarkedByTheRecycleStore) {
  const int note = AddNote("Memo");
  const int kept = AddLink("Note", note, "Reference", 12);
  AddLink("Reference", 12, "Note", note);
  const int removed = AddLink("Note", note, "Reference", 13);
  AddLink("Reference", 13, "Note", note);
  const int other = AddLink("Note", note + 1, "Reference", 13);

  // An empty selection raises, and so does a link id that belongs to another note.
  EXPECT_THROW(removeLinks(Links(), note, {}), NoteMessage);
  EXPECT_THROW(removeLinks(Links(), note, {other}), NoteMessage);  // not a link of this note
  // Both argument combinations shown raise a message.
  EXPECT_THROW(editLinkCheck(false, 3), NoteMessage);
  EXPECT_THROW(editLinkCheck(true, std::nullopt), NoteMessage);

  // Reference 12 goes to the recycle bin: its links are marked.
  if (Real())
    Recycle->markDelLinkRec("Reference", 12);
  else
    dynamic_cast<MemoryLinkStore&>(Links()).markDeleted("Reference", 12);
  // One selected link is removed and its reverse row goes with it, while the other note's link to
  // reference 13 stays.
  EXPECT_EQ(removeLinks(Links(), note, {removed}), 1);
  EXPECT_FALSE(Links().exists("Note", note, "Reference", 13));
  EXPECT_FALSE(Links().exists("Reference", 13, "Note", note));
  EXPECT_TRUE(Links().exists("Note", note + 1, "Reference", 13));

  // Restoring reference 12 makes its link live again.
  if (Real())
    Recycle->unmarkDelLinkRec("Reference", 12);
  else
    for (auto& [id, row] : dynamic_cast<MemoryLinkStore&>(Links()).rows) row.deleted = "";
  std::vector<LinkRow> left = Links().linksFrom("Note", note);
  ASSERT_EQ(left.size(), 1u);
  // The marked link to reference 12 was not touched by the removal and comes back live.
  EXPECT_EQ(left[0].linkId, kept);
  EXPECT_EQ(left[0].deleted, "");
  EXPECT_TRUE(Links().exists("Reference", 12, "Note", note));
}

// The empty prefix and Bool give two instances of the suite, named by BackendName.
INSTANTIATE_TEST_SUITE_P(, LinkRemoval, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
