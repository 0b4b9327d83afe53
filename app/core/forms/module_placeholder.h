#pragma once
// The stand-in of a module window until its module registers the real one:
// a form named by the window's class ("TForm_note") with Label_statusTop
// and a read-only grid over the module's list query. Its statement runner
// (runBibSQL, runNoteSQL ...) closes the list, sets the statement and opens
// it; retrieve-all shows every live record; the category refresh does
// nothing. The library and the web module show a titled empty page, and
// the web module has no browser control.
//
// | window              | list query        | retrieve-all                          |
// |---------------------|-------------------|---------------------------------------|
// | "form_main"         | Query_bib         | every reference not deleted           |
// | "form_note"         | Query_note        | every note not deleted                |
// | "form_task"         | Query_task        | every task not deleted                |
// | "form_chart"        | Query_chart       | every chart not deleted               |
// | "form_categories"   | Query_cat         | every category not deleted            |
// | "form_link", "form_deleted", "form_comp" | Query_link, Query_deleted, Query_compOutline | their own statement |

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/core/mainframe/main_frame_view.h"
#include "app/core/toolbars/toolbar_windows.h"

class QComboBox;
class QLabel;

namespace lumora {
class TDataSource;
}
namespace molvex {
class TMolvexQuery;
}
namespace lumora::ui {
class DataGrid;
}

namespace lumora::core {

class TDataModule1;

class TModulePlaceholder : public QWidget, public IFrameModuleWindow, public IFastSearchWindow, public IViewWindow {
 public:
  TModulePlaceholder(const ModuleRow& row, TDataModule1& dataModule, QWidget* parent);
  ~TModulePlaceholder() override;

  // The list word of showModListStatus ("reference" ...), empty for a page
  // without a list.
  const std::string& ListWord() const { return listWord_; }
  std::function<void(const std::string& listWord)> OnListOpened;
  std::function<void()> OnClosing;
  // Every live record of the module.
  void RetrieveAll();
  molvex::TMolvexQuery* ListQuery() const { return query_; }

  void SpeedButton_catRefreshClick() override {}
  void SetFrameFont(const std::string& name, int size) override;
  void SetPreviewZoom(int) override {}
  void SetStatusTop(const std::string& text) override;
  void CloseWindow() override;
  void RunListSQL(const std::string& sql) override;
  bool CreateMyBrowser() override { return false; }
  std::string PageTitle() const override;

  // --- IFastSearchWindow, IViewWindow ---------------------------------------------------
  void runFastSrch(const std::string&) override {}
  void retrieveAll() override { RetrieveAll(); }
  void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) override;
  bool PageActive(const std::string&) const override { return true; }
  void ActivatePage(const std::string&) override {}
  void LoadGridView(const std::string& grid, const sys::IniFile& view) override;

 private:
  std::string windowName_;
  std::string title_;
  std::string listWord_;
  std::string retrieveAll_;
  molvex::TMolvexQuery* query_ = nullptr;
  QLabel* Label_statusTop = nullptr;
  QComboBox* ComboBox_fastSrch = nullptr;
  ui::DataGrid* grid_ = nullptr;
  std::unique_ptr<TDataSource> source_;
};

}  // namespace lumora::core
