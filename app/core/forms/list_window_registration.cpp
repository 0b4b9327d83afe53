/*
 * Registers the Links and recycle-bin windows with the module window factory and puts their
 * commands on the frame's bars. Each time a window is made, a fresh TListWindowHost is built whose
 * callbacks look up the main frame controller through frame() when they are called, so they do
 * nothing while it is null. The window is docked into the panel the factory supplies, then
 * CreateAndShow builds its columns and opens its list. Bar buttons find the live window by name
 * through the controller and call a member on it, doing nothing if that window is not open or has
 * another type.
 */
#include "app/core/forms/list_window_registration.h"

#include <QLayout>
#include <QVBoxLayout>
#include <memory>

#include "app/core/datamodule/data_module.h"
#include "app/core/forms/form_deleted.h"
#include "app/core/forms/form_link.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/links/recycle_store.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/mainframe/record_opening.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"

namespace lumora::core {

namespace {

// The record rules and recycle store the recycle bin works with. They are
// not bound to the data module's events here: binding is the program's,
// and the bin does the delete handlers' work itself where none is bound.
struct RecycleHelpers {
  // The initialiser list runs in declaration order, and Rules uses Lookups while Recycle uses
  // both, so the three members must stay declared as Lookups, Rules, Recycle.
  explicit RecycleHelpers(TDataModule1& dm) : Lookups(dm), Rules(dm, Lookups), Recycle(dm, Rules, Lookups) {}
  LookupTables Lookups;
  RecordRules Rules;
  RecycleStore Recycle;
};

// Gives the panel a margin-free vertical layout the first time it is used, and later windows join
// that same layout. A null panel or window is ignored.
void Dock(QWidget* panel, QWidget* window) {
  if (!panel || !window) return;
  if (!panel->layout()) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  panel->layout()->addWidget(window);
  window->show();
}

// Returns null when frame is empty, when it returns null, or when the named window is missing or
// is not a T.
template <class T>
T* WindowOf(const std::function<MainFrameController*()>& frame, const char* name) {
  MainFrameController* controller = frame ? frame() : nullptr;
  return controller ? dynamic_cast<T*>(controller->ModuleWindow(name)) : nullptr;
}

}  // namespace

void RegisterListWindows(ModuleWindowFactory& factory, TDataModule1& dm, const ui::Services& services,
                         std::function<MainFrameController*()> frame) {
  // Called once for each window made, so each window gets its own RecycleHelpers. dm is captured
  // by reference and must outlive every window.
  const auto host = [&dm, services, frame] {
    TListWindowHost h;
    h.DataModule = &dm;
    h.Services = services;
    h.GoToModule = [frame](GoItem item) {
      if (MainFrameController* c = frame()) c->goToMod(item);
    };
    h.OpenModuleRecord = [frame](const std::string& kind, const std::string& id) {
      MainFrameController* c = frame();
      if (c && c->Records) c->Records->openModRec(kind, id);
    };
    h.ShowListStatus = [frame](const std::string& word) {
      if (MainFrameController* c = frame()) c->showModListStatus(word);
    };
    h.ReopenFolderQuery = [&dm] {
      dm.Query_folder->Close();
      dm.Query_folder->Open();
    };
    // The shared_ptr keeps the helpers alive while any copy of the Rules or Recycle callbacks
    // exists, and both callbacks return pointers into that one instance.
    auto helpers = std::make_shared<RecycleHelpers>(dm);
    h.Rules = [helpers] { return &helpers->Rules; };
    h.Recycle = [helpers] { return &helpers->Recycle; };
    return h;
  };
  // The window is created with the panel as its parent and docked before CreateAndShow, so it is
  // already in the layout when its list opens.
  factory.Register("form_link", [host](const ModuleRow&, QWidget* panel) -> IFrameModuleWindow* {
    auto* window = new TForm_link(host(), panel);
    Dock(panel, window);
    window->CreateAndShow();
    return window;
  });
  factory.Register("form_deleted", [host](const ModuleRow&, QWidget* panel) -> IFrameModuleWindow* {
    auto* window = new TForm_deleted(host(), panel);
    Dock(panel, window);
    window->CreateAndShow();
    return window;
  });

  // The windows' commands on their bars (category 24 "Links" and 25
  // "Deleted", tagged with the module numbers 16 and 17).
  const auto button = [&factory](const char* name, const char* caption, int category, int tag, const char* bar,
                                 std::function<void()> run) {
    ui::BarItem item;
    item.name = name;
    item.caption = caption;
    item.category = category;
    item.tag = tag;
    factory.RegisterBarItem(item, bar, std::move(run));
  };
  // Turns a TForm_link member into a bar action that looks up the current window on each press;
  // bin does the same for TForm_deleted.
  const auto link = [frame](void (TForm_link::*command)()) {
    return [frame, command] {
      if (auto* w = WindowOf<TForm_link>(frame, "form_link")) (w->*command)();
    };
  };
  const auto bin = [frame](void (TForm_deleted::*command)()) {
    return [frame, command] {
      if (auto* w = WindowOf<TForm_deleted>(frame, "form_deleted")) (w->*command)();
    };
  };
  button("dxBarButton_link_openFrom", "Open Link &From", 24, 16, "Links", link(&TForm_link::Action_openLinkFromExecute));
  button("dxBarButton_link_openTo", "Open Link &To", 24, 16, "Links", link(&TForm_link::Action_openLinkToExecute));
  button("dxBarButton_link_groupBy", "Group By", 24, 16, "Links", link(&TForm_link::GroupBy));
  button("dxBarButton_link_fieldChooser", "Field Chooser", 24, 16, "Links", link(&TForm_link::FieldChooser));
  // This name matches TForm_link::TabsPaneButton, which ApplyTabsPane passes to the host's
  // SetFrameButton to set this button's pressed state.
  button("dxBarButton_link_showExp", "Tabs Pane", 24, 16, "Links", link(&TForm_link::TabsPane));
  button("dxBarButton_deleted_restore", "Restore", 25, 17, "Deleted", bin(&TForm_deleted::Action_restoreExecute));
  button("dxBarButton_deleted_delSelected", "&Delete Selected", 25, 17, "Deleted",
         bin(&TForm_deleted::Action_delSelectedExecute));
  button("dxBarButton_deleted_empty", "Empty Deleted Folder", 25, 17, "Deleted",
         bin(&TForm_deleted::Action_emptyExecute));
  button("dxBarButton_deleted_retrieveAll", "Retrieve All", 25, 17, "Deleted", bin(&TForm_deleted::retrieveAll));
  button("dxBarButton_prevBottom", "Bottom", 25, 17, "Deleted", bin(&TForm_deleted::Action_prevBottomExecute));
  button("dxBarButton_prevRight", "Right", 25, 17, "Deleted", bin(&TForm_deleted::Action_prevRightExecute));
  button("dxBarButton_prevHide", "Hide", 25, 17, "Deleted", bin(&TForm_deleted::Action_prevHideExecute));
  button("dxBarButton_prevHeader", "Preview Header", 25, 17, "Deleted", bin(&TForm_deleted::Action_prevHeaderExecute));
  button("dxBarButton_deleted_groupBy", "Group By", 25, 17, "Deleted", bin(&TForm_deleted::GroupBy));
  button("dxBarButton_deleted_fieldChooser", "Field Chooser", 25, 17, "Deleted", bin(&TForm_deleted::FieldChooser));
  // This name matches the recycle bin's tabs-pane button, so the same pressed-state sync applies
  // to it.
  button("dxBarButton_deleted_showExp", "Tabs Pane", 25, 17, "Deleted", bin(&TForm_deleted::TabsPane));
}

}  // namespace lumora::core
