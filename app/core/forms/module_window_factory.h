#pragma once
// ModuleWindowFactory: the module windows of the main frame, keyed by
// window name ("form_main" ... "form_comp"). A module registers its real
// window here; a name without one gets a placeholder (module_placeholder.h)
// so that every module can be switched to before its window exists.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/mainframe/main_frame_view.h"
#include "platform/ui/model/bars/bar_model.h"
#include "platform/ui/model/services.h"

class QWidget;

namespace lumora::core {

class TDataModule1;

class ModuleWindowFactory : public IModuleWindowFactory {
 public:
  // Makes the window of row as a child of panel, docked client-aligned
  // into the panel's layout and shown; the panel owns the widget.
  using TCreator = std::function<IFrameModuleWindow*(const ModuleRow& row, QWidget* panel)>;

  ModuleWindowFactory(TDataModule1& dataModule, const ui::Services& services);
  ~ModuleWindowFactory() override;

  void Register(const std::string& windowName, TCreator creator);
  bool HasRegistered(const std::string& windowName) const { return creators_.count(windowName) > 0; }
  // Where the windows go: the frame's panel of a module.
  void SetPanels(std::function<QWidget*(FramePanel)> panelOf) { panelOf_ = std::move(panelOf); }
  // What the placeholders call: a list opened (its status texts) and the
  // references window's close (the backup on exit).
  void SetPlaceholderHooks(std::function<void(const std::string& listWord)> listOpened,
                           std::function<void()> referencesClosing);

  IFrameModuleWindow* CreateModuleWindow(const ModuleRow& row) override;

  // A module's own item on the frame's bars (its category and its module
  // number as tag), shown on the named bar ("" only in the customise
  // dialog); a button runs run. The frame takes them when it is made,
  // before it loads its saved bar layout.
  struct TBarItemRegistration {
    ui::BarItem Item;
    std::string Bar;
    std::function<void()> Run;
  };
  void RegisterBarItem(ui::BarItem item, std::string bar = {}, std::function<void()> run = {});
  const std::vector<TBarItemRegistration>& BarItems() const { return barItems_; }

 private:
  TDataModule1& dm_;
  ui::Services services_;
  std::map<std::string, TCreator> creators_;
  std::vector<TBarItemRegistration> barItems_;
  std::function<QWidget*(FramePanel)> panelOf_;
  std::function<void(const std::string&)> listOpened_;
  std::function<void()> referencesClosing_;
};

}  // namespace lumora::core
