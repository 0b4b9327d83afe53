/*
 * Tests HtmlView offscreen against a hyperlink page written into the run folder's instance/temp.
 * Clicks and keyboard activation must reach the router's command sink, shell or log, and the view
 * must never follow a link itself. The tests also cover searching, removing, zooming, copying,
 * printing and inserting a document at a placeholder. Resource loading must stay confined to the
 * allowed folders and never reach the network. Before each test, the fixture wires a recording
 * sink, shell and log into the router and shows the view, so clicks land on painted positions.
 * QuoteAttributeValues is checked against a table of inputs and expected outputs.
 */
#include "platform/ui/controls/html_view.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTest>
#include <QTextBlock>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/sys/shell.h"
#include "platform/ui/model/clipboard.h"
#include "platform/ui/model/controls/command_sink.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

namespace fs = std::filesystem;

// Each execute is stored as "origin url", so one vector records both the order and the origin of
// the routed links.
struct RecordingSink : ICommandSink {
  void execute(const std::string& url, const std::string& origin) override { Calls.push_back(origin + " " + url); }
  std::vector<std::string> Calls;
};

// Missing parent folders are created first. The text is written in binary mode, so it is stored
// byte for byte, and the path comes back as a string for LoadFile.
std::string WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// A hyperlink page as the modules write it into temp/.
struct ViewFixture : ::testing::Test {
  ViewFixture() {
    // The page mixes quoted and unquoted hrefs and uses lumora:, https and javascript links. Its
    // temp folder is also the only allowed folder set below.
    temp = fs::path(testing::RunFolder()) / "instance" / "temp";
    page = WriteFile(temp / "taskHypLnks.htm",
                     "<html><body><p>Rich text is not shown</p><table><tr><td>Folder: </td><td>"
                     "<a href=\"lumora://FolderID=7\">Projects</a></td></tr>"
                     "<tr><td>Links: </td><td><a href=lumora://RefID=12>Ref</a> "
                     "<a href=\"https://example.org/Paper\">Web</a> <a href=\"javascript:alert(1)\">Bad</a>"
                     "</td></tr></table><p>The quick brown fox, the Quickest.</p></body></html>");
    // All three recorders are wired in before anything is loaded, so every routed click in a test
    // ends up in sink, shell or log.
    view.Router().SetCommandSink(&sink);
    view.Router().SetShell(&shell);
    view.Router().SetLog([this](const std::string& line) { log.push_back(line); });
    view.SetAllowedFolders({temp.string()});
    view.resize(500, 300);
    view.show();
    // The view must be exposed before cursorRect and mouse clicks map to painted positions.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  // Clicks the middle of the first occurrence of text.
  void ClickOn(const QString& text) {
    // find returns a null cursor when the text is absent. The ASSERT then returns from ClickOn
    // only, not from the test.
    QTextCursor found = view.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(view.document());
    // Adding one moves the point inside the first character rather than onto its left edge. For
    // example, "Ref" found at 40 gives position 41.
    middle.setPosition(found.selectionStart() + 1);
    const QPoint point = view.cursorRect(middle).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
  }

  fs::path temp;
  std::string page;
  RecordingSink sink;
  sys::RecordingShell shell;
  std::vector<std::string> log;
  HtmlView view;
};

// Ref and Projects go to the sink with origin "preview", Web goes to the shell as "url click", and
// the javascript link only reaches the log. Tab then Enter activates the first link in the
// document, Projects, which gives the third sink call.
TEST_F(ViewFixture, ClicksGoToTheRouterAsWritten) {
  ASSERT_TRUE(view.LoadFile(page));
  EXPECT_EQ(view.BaseFolder(), temp.string());
  ClickOn("Ref");
  ClickOn("Projects");
  ClickOn("Web");
  ClickOn("Bad");
  // Tab to the first link and Enter.
  view.setFocus();
  view.CaretHome();
  QTest::keyClick(&view, Qt::Key_Tab);
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(sink.Calls, (std::vector<std::string>{"preview lumora://RefID=12", "preview lumora://FolderID=7",
                                                  "preview lumora://FolderID=7"}));
  EXPECT_EQ(shell.Calls, std::vector<std::string>{"url click https://example.org/Paper"});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("javascript:alert(1)"), std::string::npos);
  // The view never followed a link itself.
  EXPECT_NE(view.toPlainText().indexOf("Rich text is not shown"), -1);
  // A failed load also clears the page that was loaded before; it does not keep it.
  EXPECT_FALSE(view.LoadFile((temp / "missing.htm").string()));
  EXPECT_TRUE(view.toPlainText().isEmpty());
}

TEST_F(ViewFixture, FindsRemovesZoomsCopiesAndPrints) {
  ASSERT_TRUE(view.LoadFile(page));
  EXPECT_TRUE(view.FindAndRemove("Rich text is not shown"));
  EXPECT_EQ(view.toPlainText().indexOf("Rich text is not shown"), -1);
  // The second call fails because the first one removed the only occurrence.
  EXPECT_FALSE(view.FindAndRemove("Rich text is not shown"));

  view.CaretHome();
  TFindOptions word;
  word.WholeWords = true;
  EXPECT_TRUE(view.FindText("quick", word));
  EXPECT_EQ(view.textCursor().selectedText().toStdString(), "quick");
  // The next search starts after the selected "quick", and the only later match is inside
  // "Quickest".
  EXPECT_FALSE(view.FindText("quick", word));  // "Quickest" is no whole word
  TFindOptions back;
  back.Backward = true;
  back.CaseSensitive = true;
  // The caret sits after the lowercase "quick", and the only capital "Quick" lies ahead of it, so
  // a case-sensitive search backward finds nothing.
  EXPECT_FALSE(view.FindText("Quick", back));  // case counts
  view.CaretHome();
  // Starting from the caret home, these options select the capital "Quick" of "Quickest".
  EXPECT_TRUE(view.FindText("Quick", TFindOptions{false, false, true}));
  EXPECT_EQ(view.textCursor().selectedText().toStdString(), "Quick");

  const qreal size = view.document()->defaultFont().pointSizeF();
  view.ZoomIn();
  EXPECT_EQ(view.document()->defaultFont().pointSizeF(), size + HtmlView::kZoomPoints);
  // Forty steps are meant to overshoot the lower bound; the step stops at kMinZoomStep.
  for (int i = 0; i < 40; ++i) view.ZoomOut();
  EXPECT_EQ(view.ZoomStep(), HtmlView::kMinZoomStep);
  // The step is reset before the font is set, so the check at 12 points sees no zoom added.
  view.SetZoomStep(0);
  view.SetDefaultFont(QFont("DejaVu Serif", 12));
  EXPECT_EQ(view.document()->defaultFont().family().toStdString(), "DejaVu Serif");
  EXPECT_EQ(view.document()->defaultFont().pointSizeF(), 12);

  MemoryClipboard clipboard;
  view.CaretHome();
  // With no selection, CopyTo fails and writes nothing.
  EXPECT_FALSE(view.CopyTo(clipboard));
  view.SelectAllText();
  ASSERT_TRUE(view.CopyTo(clipboard));
  EXPECT_NE(clipboard.html().find("<a href=\"lumora://RefID=12\""), std::string::npos);
  EXPECT_NE(clipboard.text().find("The quick brown fox"), std::string::npos);
  EXPECT_EQ(clipboard.text().find('<'), std::string::npos);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = testing::RunFolder() + "/preview.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  view.Print(printer);
  // Only a non-empty PDF is checked, not its content.
  EXPECT_GT(fs::file_size(pdf), 0u);
}

TEST_F(ViewFixture, InsertsADocumentAtItsPlaceholder) {
  view.LoadHtml("<p>Before</p><p>Replace tag with Ref_doc rich text here</p><p>After</p>", temp.string());
  EXPECT_TRUE(view.insertDocumentAt("Replace tag with Ref_doc rich text here", "<b>The note</b>"));
  EXPECT_EQ(view.toPlainText().toStdString(), "Before\nThe note\nAfter");
  // The placeholder paragraph was replaced, so there is nothing left to find a second time.
  EXPECT_FALSE(view.insertDocumentAt("Replace tag with Ref_doc rich text here", "<b>again</b>"));
}

// Only local files below the allowed folders are read; the network never.
TEST_F(ViewFixture, ResourcesComeOnlyFromAllowedFolders) {
  // A non-blocking listener on loopback uses port 0, so the kernel picks a free port. A pending
  // accept returns at once instead of hanging the test.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // getsockname reads back the chosen port so the page can point at this listener.
  const std::string server = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  QImage dot(4, 4, QImage::Format_RGB32);
  dot.fill(Qt::red);
  dot.save(QString::fromStdString((temp / "dot.png").string()));
  const fs::path outside = fs::path(testing::RunFolder()) / "outside" / "secret.png";
  fs::create_directories(outside.parent_path());
  // The same image is saved once inside the allowed folder and once outside it, beside the run
  // folder.
  dot.save(QString::fromStdString(outside.string()));

  // The page refers to a stylesheet and an image on the server, a relative image inside temp, and
  // a relative path that climbs out of temp through ../../.
  view.LoadHtml("<link rel=\"stylesheet\" href=\"" + server + "/s.css\"><p>x<img src=\"" + server +
                    "/x.png\"><img src=\"dot.png\"><img src=\"../../outside/secret.png\"></p>",
                temp.string());
  // grab forces layout and painting, so every resource the document wants is asked for before the
  // listener is checked.
  view.grab();
  QApplication::processEvents();
  // Accept returning -1 with EAGAIN or EWOULDBLOCK means no connection was ever queued on the
  // listener.
  EXPECT_EQ(::accept(listener, nullptr, nullptr), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(listener);

  // Both the relative and the absolute local URL of a file under temp load.
  EXPECT_TRUE(view.loadResource(QTextDocument::ImageResource, QUrl("dot.png")).isValid());
  EXPECT_TRUE(view.loadResource(QTextDocument::ImageResource,
                                QUrl::fromLocalFile(QString::fromStdString((temp / "dot.png").string())))
                  .isValid());
  // Paths outside the allowed folder are refused, whether written relative or absolute.
  EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl("../../outside/secret.png")).isValid());
  EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource,
                                 QUrl::fromLocalFile(QString::fromStdString(outside.string())))
                   .isValid());
  EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(server + "/x.png")))
                   .isValid());
  // A link inside the allowed folder that leads out of it.
  fs::create_symlink(outside, temp / "link.png");
  // Even though the link sits inside temp, the image is refused because its target lies outside.
  EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl("link.png")).isValid());
}

}  // namespace
}  // namespace lumora::ui

namespace lumora::ui {
namespace {

// Unquoted values get double quotes, single-quoted values are kept, and an embedded double quote
// becomes &quot;. Comments and text outside tags are left untouched. In truncated input an empty
// value is left alone, and a value running to the end of the input is still quoted.
TEST(HtmlView, UnquotedAttributeValuesAreQuoted) {
  const std::pair<const char*, const char*> cases[] = {
      {"<a href=lumora://RefID=12>Ref</a>", "<a href=\"lumora://RefID=12\">Ref</a>"},
      {"<TD Align=\"Right\" width=120><font color=#808080>", "<TD Align=\"Right\" width=\"120\"><font color=\"#808080\">"},
      {"<a href='x=1' title = a\"b>t</a>", "<a href='x=1' title = \"a&quot;b\">t</a>"},
      {"<!-- <a href=x=1> -->1 = 2 <b>", "<!-- <a href=x=1> -->1 = 2 <b>"},
      {"<a href=", "<a href="},
      {"<a href=x", "<a href=\"x\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(QuoteAttributeValues(in), out) << in;
}

}  // namespace
}  // namespace lumora::ui
