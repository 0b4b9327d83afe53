#pragma once
// FrameToolbars: the main frame's toolbars on screen. It adds the
// toolbars, boxes and buttons to the frame's bar model, gives the bar
// manager a widget for every box, and forwards the boxes to the toolbar
// logic (app/core/toolbars): ToolbarSections for the module's choice of
// bars over Global/toolbars.ini, ToolbarBoxes for the searches and editing
// boxes, ViewBoxes for the "Current View" boxes. It reaches the module
// windows through the frame's controller (a window offers the toolbar
// sides it implements).
//
// The bar manager's own layout (places, docking, the user's bars) is kept
// in the registry under kMenuBarsKey: loaded when the frame is made, saved
// at shut-down after the toolbar choice (a layout that cannot be read
// gives the designed bars).

#include <QObject>
#include <map>
#include <memory>
#include <string>

#include "app/core/forms/module_window_factory.h"
#include "app/core/toolbars/toolbar_boxes.h"
#include "app/core/toolbars/toolbar_sections.h"
#include "app/core/toolbars/toolbar_windows.h"
#include "app/core/toolbars/view_boxes.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/model/services.h"

class QComboBox;
class QWidget;

namespace lumora::ui {
class ActionList;
class BarManager;
class BarModel;
}  // namespace lumora::ui

namespace lumora::core {

class MainFrameController;
struct FrameBoxRow;
class IMainFrameView;

inline constexpr const char* kMenuBarsKey = "\\Software\\Harnwick Software\\Lumora 8\\MenuBars80";
inline constexpr const char* kToolbarsIniName = "Global/toolbars.ini";

class FrameToolbars : public QObject, public IToolbarFrame, public IToolbarWindows {
 public:
  FrameToolbars(const ui::Services& services, ui::BarModel& bars, ui::ActionList& actions,
                MainFrameController& controller, IMainFrameView& view, QWidget* frame);
  ~FrameToolbars() override;

  // The toolbars and boxes into the model, then the modules' own items
  // (after the menu bar, before the designed bars are marked).
  void AddToModel(const std::vector<ModuleWindowFactory::TBarItemRegistration>& moduleItems = {});
  // The boxes' widgets onto the bar manager, then the saved layout.
  void Attach(ui::BarManager& manager);

  // UpdateToolBar inside the frame's painting lock.
  void UpdateToolBar(int moduleNumber);
  std::string GetActSecName() const { return sections_->GetActSecName(); }
  void saveToolbarsToIni();
  // Shut-down: the toolbar choice, then the bar manager's layout.
  void SaveLayout();

  // The note editor while it acts as the word processor ("form_writer").
  void SetWriter(IWriterWindow* writer) { writer_ = writer; }
  ToolbarBoxes& Boxes() { return *boxes_; }
  ViewBoxes& Views() { return *views_; }
  sys::IniFile& ToolbarsIni() { return *ini_; }
  // A "Current View" box's names read again from Global/view_<kind>.txt
  // (after a module saved a view).
  void ReloadViewNames(const std::string& box);
  // The widget of a box by its item name (nullptr for none).
  QComboBox* Box(const std::string& name) const;

  // --- IToolbarFrame ----------------------------------------------------------------
  bool PanelVisible(FramePanel panel) const override;
  int LibraryModuleNumber() const override;
  // --- IToolbarWindows --------------------------------------------------------------
  bool Exists(const std::string& windowName) const override;
  IFastSearchWindow* FastSearch(const std::string& windowName) override;
  IViewWindow* Views(const std::string& windowName) override;
  IWriterWindow* Writer() override { return Exists("form_writer") ? writer_ : nullptr; }
  IStylePreview* StylePreview() override;
  ICompositionBoxes* Composition() override;
  ILibraryPages* Library() override;

 private:
  template <class T>
  T* WindowAs(const std::string& name) const;
  QComboBox* MakeBox(const FrameBoxRow& row);
  void ShowHistory(const std::string& box, const std::string& text);
  void Guarded(const std::function<void()>& run);

  ui::Services services_;
  ui::BarModel& bars_;
  ui::ActionList& actions_;
  MainFrameController& controller_;
  IMainFrameView& view_;
  QWidget* frame_;
  ui::BarManager* manager_ = nullptr;
  std::unique_ptr<sys::IniFile> ini_;
  std::unique_ptr<InstallGlobalFiles> files_;
  std::unique_ptr<ToolbarSections> sections_;
  std::unique_ptr<ToolbarBoxes> boxes_;
  std::unique_ptr<ViewBoxes> views_;
  std::map<std::string, QComboBox*> widgets_;
  IWriterWindow* writer_ = nullptr;
};

}  // namespace lumora::core
