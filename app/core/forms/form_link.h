#pragma once
// TForm_link: the Links module window, a list of every link over
// Query_link with the list-window frame (list_window_view.h). The grid is
// multi-select with row select and the key Link_ID; the four stamp columns
// start hidden, "Link from" and "Link to" show the record kinds' images.
// "Open Link from Record" and "Open Link to Record" (also the toolbar's
// "Open Link &From" and "Open Link &To") hand the kind and ID of the
// current link's end to the main frame's openModRec.

#include "app/core/forms/list_window_view.h"

namespace lumora::core {

class TForm_link : public TListWindowForm {
 public:
  TForm_link(const TListWindowHost& host, QWidget* parent);

  void Action_openLinkFromExecute() { OpenLinkEnd(true); }
  void Action_openLinkToExecute() { OpenLinkEnd(false); }
  // runLinkFastSrch / runLinkSQL.
  void runLinkFastSrch(const std::string& text) { runFastSrch(text); }
  void runLinkSQL(const std::string& sql) { Frame().runSQL(sql); }

 protected:
  void BuildColumns() override;
  const char* TabsPaneButton() const override { return "dxBarButton_link_showExp"; }
  const char* ListWord() const override { return "link"; }

 private:
  void OpenLinkEnd(bool from);
};

// The record kinds of the image columns, in the order of their images.
extern const char* const kLinkKindImages[10];
// A small picture of a record kind (its initial on the kind's colour).
QIcon LinkKindIcon(const QString& kind);

}  // namespace lumora::core
