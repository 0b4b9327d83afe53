#pragma once
// The read-only HTML viewer of the previews and hyperlink pages: a
// QTextBrowser that opens no link itself. A click hands the link's address
// as written in the page (QUrl would lower-case "lumora://RefID=12") to a
// LinkRouter: lumora: commands to the command sink, web and mail addresses
// and files to the shell, "#name" to this view.
//
// Resources (pictures, style sheets) come only from local files below the
// allowed folders (the instance's temp/, the program folder, the database
// folder): nothing is fetched from the network, so a page cannot reveal
// that it was read.
//
// Besides: zoom in steps, a default font, caret home, find (forward or
// backward, whole words, case), removal of the found text, select all,
// copy as HTML and plain text through IClipboard, and printing.

#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/model/controls/link_router.h"

class QPrinter;

namespace lumora::ui {

class IClipboard;

// html with every unquoted attribute value put in double quotes. The
// hyperlink pages write <a href=lumora://RefID=12>, which browsers read
// whole but the toolkit's parser cuts at the second "=".
std::string QuoteAttributeValues(std::string_view html);

struct TFindOptions {
  bool Backward = false;
  bool WholeWords = false;
  bool CaseSensitive = false;
};

class HtmlView : public QTextBrowser {
  Q_OBJECT

 public:
  // Zoom steps run from kMinZoomStep to kMaxZoomStep, each kZoomPoints
  // points of the default font.
  static constexpr int kMinZoomStep = -4;
  static constexpr int kMaxZoomStep = 10;
  static constexpr int kZoomPoints = 2;
  // A resource file larger than this is not loaded.
  static constexpr qint64 kMaxResourceBytes = 32 * 1024 * 1024;

  explicit HtmlView(QWidget* parent = nullptr);

  LinkRouter& Router() { return router_; }
  // The folders resources may come from (besides nothing else).
  void SetAllowedFolders(std::vector<std::string> folders);

  // Loads a page file; its folder becomes the base folder. False when it
  // cannot be read (the view is then empty).
  bool LoadFile(const std::string& path);
  void LoadHtml(const std::string& html, const std::string& baseFolder);
  const std::string& BaseFolder() const { return router_.BaseFolder(); }

  void ZoomIn();
  void ZoomOut();
  void SetZoomStep(int step);
  int ZoomStep() const { return zoomStep_; }
  void SetDefaultFont(const QFont& font);

  void CaretHome();
  // Finds text from the caret and selects it; false when not found (the
  // selection stays).
  bool FindText(const std::string& text, TFindOptions options = {});
  // Removes the text the last find selected; false without a selection.
  bool RemoveFoundText();
  // Finds text from the start and removes its first occurrence.
  bool FindAndRemove(const std::string& text);
  void SelectAllText() { selectAll(); }
  // The selection as HTML and plain text; false when nothing is selected.
  bool CopyTo(IClipboard& clipboard) const;
  void Print(QPrinter& printer) const;

  // Replaces the first occurrence of placeholder with fragment (a note's
  // rich text, made by the RTF bridge); false when it is missing.
  bool insertDocumentAt(const std::string& placeholder, const QTextDocumentFragment& fragment);
  bool insertDocumentAt(const std::string& placeholder, const std::string& html);

  // Only allowed local files; never the network.
  QVariant loadResource(int type, const QUrl& name) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void LinkClicked(const QUrl& url);
  void ApplyZoom();

  LinkRouter router_;
  std::vector<std::string> allowed_;
  QFont baseFont_;
  int zoomStep_ = 0;
  QString releasedHref_;
};

}  // namespace lumora::ui
