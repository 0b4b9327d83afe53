/*
 * A read-only HTML preview that loads pages from files or strings, serves resources only from
 * configured folders, and hands clicked links to a router. Loading passes the markup through
 * QuoteAttributeValues before setHtml, sets the base folder on both the router and the document,
 * and moves the caret to the start. Zoom is kept as a step clamped to a range and applied by
 * resizing the document's default font from baseFont_. Find, remove, copy, print and placeholder
 * insertion work on the QTextDocument through text cursors.
 */
#include "platform/ui/controls/html_view.h"

#include <QFile>
#include <QMouseEvent>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/sys/sys_error.h"
#include "platform/ui/model/clipboard.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace fs = std::filesystem;

namespace {

// Whether path lies below folder (both made canonical: "..", links).
bool Below(const fs::path& path, const std::string& folder) {
  // Compares canonical path text as a prefix and requires the match to end at a '/'. For folder
  // "/a/b", "/a/b/c" passes, but "/a/bc" and "/a/b" itself do not. A folder that cannot be made
  // canonical accepts nothing.
  std::error_code error;
  const fs::path root = fs::weakly_canonical(folder, error);
  if (error || root.empty()) return false;
  const std::string rootText = root.string();
  const std::string pathText = path.string();
  return pathText.size() > rootText.size() && pathText.compare(0, rootText.size(), rootText) == 0 &&
         (rootText.back() == '/' || pathText[rootText.size()] == '/');
}

}  // namespace

// Wraps unquoted attribute values in double quotes inside start tags, and turns a '"' within such
// a value into &quot;. Comments, values already quoted and text outside tags are copied as they
// are. Example: <a href=x.html> becomes <a href="x.html">.
std::string QuoteAttributeValues(std::string_view html) {
  std::string out;
  out.reserve(html.size() + 64);
  std::size_t i = 0;
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  while (i < html.size()) {
    // Comments are copied whole; an unclosed comment runs to the end of the input.
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", i + 4);
      const std::size_t stop = end == std::string_view::npos ? html.size() : end + 3;
      out.append(html.substr(i, stop - i));
      i = stop;
      continue;
    }
    // Only '<' followed by a letter opens a tag, so end tags, declarations and a lone '<' in text
    // are copied without rewriting.
    const bool tag = html[i] == '<' && i + 1 < html.size() && std::isalpha(static_cast<unsigned char>(html[i + 1]));
    out += html[i++];
    if (!tag) continue;
    while (i < html.size() && html[i] != '>') {
      const char c = html[i];
      // Quoted runs are copied unchanged, so an '=' inside them is not taken for an attribute.
      if (c == '"' || c == '\'') {
        const std::size_t close = html.find(c, i + 1);
        const std::size_t stop = close == std::string_view::npos ? html.size() : close + 1;
        out.append(html.substr(i, stop - i));
        i = stop;
      } else if (c == '=') {
        out += html[i++];
        while (i < html.size() && isSpace(html[i])) out += html[i++];
        // Nothing to wrap when the value is already quoted, missing, or the tag ends here.
        if (i >= html.size() || html[i] == '"' || html[i] == '\'' || html[i] == '>') continue;
        out += '"';
        while (i < html.size() && !isSpace(html[i]) && html[i] != '>') {
          if (html[i] == '"') out += "&quot;";
          else out += html[i];
          ++i;
        }
        out += '"';
      } else {
        out += html[i++];
      }
    }
  }
  return out;
}

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
  setObjectName("HtmlView");
  // The base class never follows links; anchorClicked goes to LinkClicked and the router decides.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  baseFont_ = font();
  router_.SetAnchorFunction([this](const std::string& name) { scrollToAnchor(ToQ(name)); });
  connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::LinkClicked);
}

void HtmlView::SetAllowedFolders(std::vector<std::string> folders) { allowed_ = std::move(folders); }

bool HtmlView::LoadFile(const std::string& path) {
  QFile file(ToQ(path));
  // A file that cannot be opened or is larger than kMaxResourceBytes leaves the view empty and
  // returns false.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxResourceBytes) {
    clear();
    return false;
  }
  // Relative resources of the page resolve against the file's own folder.
  LoadHtml(FromQ(QString::fromUtf8(file.readAll())), fs::path(path).parent_path().string());
  return true;
}

void HtmlView::LoadHtml(const std::string& html, const std::string& baseFolder) {
  router_.SetBaseFolder(baseFolder);
  // The trailing slash makes the base URL a folder, so relative names resolve inside it rather
  // than beside it.
  document()->setBaseUrl(QUrl::fromLocalFile(ToQ(baseFolder) + "/"));
  setHtml(ToQ(QuoteAttributeValues(html)));
  CaretHome();
}

// Only local files and scheme-less relative paths are candidates; other URLs are logged and
// refused. The path is canonicalised, resolving '..', before the folder check. It must also be a
// regular file no larger than kMaxResourceBytes.
QVariant HtmlView::loadResource(int type, const QUrl& name) {
  (void)type;
  fs::path path;
  if (name.isLocalFile()) {
    path = FromQ(name.toLocalFile());
  } else if (name.scheme().isEmpty() && !name.path().isEmpty()) {
    path = fs::path(BaseFolder()) / FromQ(name.path());
  } else {
    sys::SysLog("preview resource refused: " + FromQ(name.toString()));
    return {};
  }
  std::error_code error;
  path = fs::weakly_canonical(path, error);
  bool allowed = false;
  // With no allowed folders every resource is refused, and a canonicalisation error fails every
  // folder.
  for (const std::string& folder : allowed_) allowed = allowed || (!error && Below(path, folder));
  if (!allowed || !fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxResourceBytes) {
    sys::SysLog("preview resource refused: " + path.string());
    return {};
  }
  QFile file(ToQ(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void HtmlView::mouseReleaseEvent(QMouseEvent* event) {
  // The address as the page wrote it, for the click the base class is
  // about to report.
  releasedHref_ = anchorAt(event->position().toPoint());
  QTextBrowser::mouseReleaseEvent(event);
  // Cleared afterwards, so a later keyboard activation is not mistaken for this click.
  releasedHref_.clear();
}

// Prefers the href as written in the page, taken at mouse release or from the keyboard selection;
// the url the signal carries is only the fallback.
void HtmlView::LinkClicked(const QUrl& url) {
  QString href = releasedHref_;
  if (href.isEmpty() && textCursor().hasSelection()) {
    // Enter on a link focused with Tab: the link is the selection.
    QTextCursor probe(document());
    // One past the selection start puts the probe inside the selected link, where the character
    // format carries its anchor.
    probe.setPosition(textCursor().selectionStart() + 1);
    href = probe.charFormat().anchorHref();
  }
  if (href.isEmpty()) href = url.toString();
  router_.Route(FromQ(href));
}

void HtmlView::ApplyZoom() {
  QFont zoomed = baseFont_;
  // A font without a point size falls back to 9 points. Each zoom step adds kZoomPoints, and the
  // size never drops below 1.
  const qreal size = baseFont_.pointSizeF() > 0 ? baseFont_.pointSizeF() : 9;
  zoomed.setPointSizeF(std::max<qreal>(1, size + zoomStep_ * kZoomPoints));
  document()->setDefaultFont(zoomed);
}

void HtmlView::SetZoomStep(int step) {
  zoomStep_ = std::clamp(step, kMinZoomStep, kMaxZoomStep);
  ApplyZoom();
}

void HtmlView::ZoomIn() { SetZoomStep(zoomStep_ + 1); }

void HtmlView::ZoomOut() { SetZoomStep(zoomStep_ - 1); }

void HtmlView::SetDefaultFont(const QFont& font) {
  baseFont_ = font;
  ApplyZoom();
}

void HtmlView::CaretHome() {
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
  ensureCursorVisible();
}

bool HtmlView::FindText(const std::string& text, TFindOptions options) {
  if (text.empty()) return false;
  QTextDocument::FindFlags flags;
  if (options.Backward) flags |= QTextDocument::FindBackward;
  if (options.WholeWords) flags |= QTextDocument::FindWholeWords;
  if (options.CaseSensitive) flags |= QTextDocument::FindCaseSensitively;
  return find(ToQ(text), flags);
}

bool HtmlView::RemoveFoundText() {
  QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return false;
  cursor.removeSelectedText();
  setTextCursor(cursor);
  return true;
}

// Searches from the start, case-sensitively, and removes only the first match.
bool HtmlView::FindAndRemove(const std::string& text) {
  CaretHome();
  TFindOptions options;
  options.CaseSensitive = true;
  return FindText(text, options) && RemoveFoundText();
}

bool HtmlView::CopyTo(IClipboard& clipboard) const {
  const QTextDocumentFragment selection = textCursor().selection();
  if (selection.isEmpty()) return false;
  // The clipboard gets both the HTML and the plain-text form of the selection.
  clipboard.setHtml(FromQ(selection.toHtml()), FromQ(selection.toPlainText()));
  return true;
}

void HtmlView::Print(QPrinter& printer) const { document()->print(&printer); }

// Replaces the first case-sensitive occurrence of placeholder with fragment. An empty placeholder
// or no match changes nothing and returns false.
bool HtmlView::insertDocumentAt(const std::string& placeholder, const QTextDocumentFragment& fragment) {
  if (placeholder.empty()) return false;
  QTextCursor found = document()->find(ToQ(placeholder), 0, QTextDocument::FindCaseSensitively);
  if (found.isNull()) return false;
  found.insertFragment(fragment);
  return true;
}

bool HtmlView::insertDocumentAt(const std::string& placeholder, const std::string& html) {
  // The HTML is parsed with this document as its resource provider.
  return insertDocumentAt(placeholder, QTextDocumentFragment::fromHtml(ToQ(html), document()));
}

}  // namespace lumora::ui
