#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "app/core/listwindows/list_window_traits.h"
#include "app/core/listwindows/preview_pages.h"
#include "app/core/mainframe/command_interface.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

// The href of the n-th anchor, with the page's entities read back as the
// viewer reads them.
std::string Href(const std::string& html, int n = 0) {
  // Each pass finds the next href=" and steps past its 6 characters; fewer than n+1 anchors give
  // an empty string.
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = html.find("href=\"", at);
    if (at == std::string::npos) return {};
    at += 6;
  }
  std::string href = html.substr(at, html.find('"', at) - at);
  // The character references a browser reads back before it follows a link.
  static const std::pair<const char*, char> kReferences[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string decoded;
  // Decodes in one pass from left to right, so a reference is never decoded twice: "&amp;lt;"
  // becomes "&lt;", not "<".
  for (std::size_t p = 0; p < href.size();) {
    bool matched = false;
    for (const auto& [name, c] : kReferences)
      if (href.compare(p, std::strlen(name), name) == 0) {
        decoded += c;
        p += std::strlen(name);
        matched = true;
        break;
      }
    if (!matched) decoded += href[p++];
  }
  return decoded;
}

// The caption cell shows the field's caption, escaped; a field without one
// its name.
TEST(PreviewPages, CaptionsNameTheFields) {
  // Captions are keyed by the upper-case field name. The "<Title>" caption comes out escaped, and
  // Link_to_rec never shows because its caption replaces it.
  TPreviewRow row;
  row.Set("Link_to_rec", "Whitcombe 1958");
  row.Set("Rec_data", "[Task]: x");
  row.Set("Title", "t");
  const std::string html = PreviewPageHtml({"Link_to_rec", "Rec_data", "Title"}, "", row, {},
                                           {{"LINK_TO_REC", "Link to Record"}, {"REC_DATA", PlainCaption("Rec_data")},
                                            {"TITLE", "<Title>"}});
  const std::string cell = "<td align=\"right\" valign=\"top\" width=\"120\">";
  EXPECT_NE(html.find(cell + "Link to Record: </td>"), std::string::npos) << html;
  EXPECT_NE(html.find(cell + "Rec data: </td>"), std::string::npos) << html;
  EXPECT_NE(html.find(cell + "&lt;Title&gt;: </td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("Link_to_rec"), std::string::npos) << html;
}

TEST(PreviewPages, HostileValuesKeepThePageWellFormedAndTheStatementsLiteral) {
  TPreviewRow row;
  row.Set("Other_names", "it's; plain");
  row.Set("Title", "a<b & c");
  row.Set("Description", "");
  row.Set("Folder", "Work & play");
  row.Set("Folder_ID", "42");
  row.SetDate("Date_created", "01/03/2024", "2024-03-01");
  row.Set("Created_by", "o'neil");
  const std::vector<std::string> fields = {"Title", "Description", "Other_names", "Folder", "Date_created",
                                           "Created_by"};
  // ShowHypLnks writes the same bytes as PreviewPageHtml to temp/linkHypLnks.htm under the root.
  // xmllint must then accept the file as HTML.
  const std::string html = PreviewPageHtml(fields, "", row);

  lumora::testing::TempDir dir;
  const std::string root = dir.path().string();
  sys::InstallPaths paths(root, root);
  const std::string page = ShowHypLnks(LinkWindowTraits(), paths, fields, "", row);
  EXPECT_EQ(page, root + "/temp/linkHypLnks.htm");
  std::string written;
  ASSERT_TRUE(sys::ReadFileBytes(page, written));
  EXPECT_EQ(written, html);
  EXPECT_EQ(std::system(("xmllint --html --noout '" + page + "' 2>/dev/null").c_str()), 0) << html;

  EXPECT_NE(html.find("<td align=\"left\">a&lt;b &amp; c</td>"), std::string::npos);
  EXPECT_EQ(html.find("Description"), std::string::npos);  // empty: no row
  EXPECT_NE(html.find("<td align=\"right\" valign=\"top\" width=\"120\">Title: </td>"), std::string::npos);

  // The keyword's target decodes to a statement with the quote doubled.
  const std::string keyword = DecodeCommandText(Href(html, 0));
  EXPECT_EQ(keyword.rfind("lumora://NoteSQL=", 0), 0u);
  EXPECT_NE(keyword.find("kw_n.keyword = 'it''s'"), std::string::npos) << keyword;
  EXPECT_NE(keyword.find("&hiwords=it's"), std::string::npos) << keyword;
  EXPECT_NE(DecodeCommandText(Href(html, 1)).find("kw_n.keyword = 'plain'"), std::string::npos);
  EXPECT_NE(html.find("</font>; \r<font>"), std::string::npos);

  // The folder link carries the id and the form-encoded name: a space becomes + and & becomes %26.
  EXPECT_EQ(Href(html, 2), "lumora://FolderID=42&hiwords=Work+%26+play");
  // The date link searches on the stored yyyy-mm-dd value and highlights the displayed 01/03/2024.
  EXPECT_EQ(DecodeCommandText(Href(html, 3)),
            "lumora://CatSQL=select category.* from category where Date_created = '2024-03-01' order by "
            "Parent_order&hiwords=01/03/2024");
  EXPECT_NE(DecodeCommandText(Href(html, 4)).find("where Created_by = 'o''neil' order by"), std::string::npos);
  EXPECT_NE(html.find("class=\"chin\""), std::string::npos);
}

TEST(PreviewPages, WordsAreMarkedAfterEscapingAndStoredCopiesShowAsLines) {
  // Wraps the first occurrence in <b>. The expected "<b>ice</b> &lt;cold&gt;" shows marking runs
  // after escaping, since the value's own tags are escaped and the marker's are not.
  const THiWordMarker marker = [](std::string_view html, std::string_view words) {
    std::string out(html);
    const std::size_t at = out.find(words);
    if (at != std::string::npos) out.replace(at, words.size(), "<b>" + std::string(words) + "</b>");
    return out;
  };
  TPreviewRow row;
  row.Set("Rec_subject", "ice <cold>");
  row.Set("Rec_data", "[Title]: ice<br>\r\n[Authors]: Smith & Co<br>\r\n");
  EXPECT_EQ(deletedGetFldLinkSrch("REC_SUBJECT", "ice", row, marker), "<b>ice</b> &lt;cold&gt;");
  // The field name matches in lower case. The stored copy keeps its <br> line breaks but drops the
  // trailing "<br>\r\n", and & is escaped.
  EXPECT_EQ(deletedGetFldLinkSrch("rec_data", "", row), "[Title]: ice<br>\r\n[Authors]: Smith &amp; Co");
  EXPECT_EQ(linkGetFldLinkSrch("Missing", "", row), "");
}

TEST(PreviewPages, FormValueEncoding) {
  // A space becomes "+", and letters plus the listed punctuation stay. Every other byte becomes
  // lower-case %xx, including each byte of UTF-8 "é".
  EXPECT_EQ(FormValueEncode("a b*@._-$!'()"), "a+b*@._-$!'()");
  EXPECT_EQ(FormValueEncode("=&%/\xC3\xA9"), "%3d%26%25%2f%c3%a9");
}

}  // namespace
}  // namespace lumora::core
