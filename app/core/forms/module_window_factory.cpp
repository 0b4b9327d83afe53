/*
 * Builds the main frame's module windows. CreateModuleWindow gets the row's panel from the panels
 * callback and passes row and panel to the creator registered under the row's window name. With no
 * creator it makes a placeholder, docks it into that panel and fills it. Bar items are only
 * collected, in order, for the frame to read.
 */
#include "app/core/forms/module_window_factory.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/forms/module_placeholder.h"

namespace lumora::core {

ModuleWindowFactory::ModuleWindowFactory(TDataModule1& dataModule, const ui::Services& services)
    : dm_(dataModule), services_(services) {}

ModuleWindowFactory::~ModuleWindowFactory() = default;

// A second registration under the same name replaces the first.
void ModuleWindowFactory::Register(const std::string& windowName, TCreator creator) {
  creators_[windowName] = std::move(creator);
}

void ModuleWindowFactory::RegisterBarItem(ui::BarItem item, std::string bar, std::function<void()> run) {
  barItems_.push_back({std::move(item), std::move(bar), std::move(run)});
}

void ModuleWindowFactory::SetPlaceholderHooks(std::function<void(const std::string&)> listOpened,
                                              std::function<void()> referencesClosing) {
  listOpened_ = std::move(listOpened);
  referencesClosing_ = std::move(referencesClosing);
}

// A creator's window is returned as it was made, and only placeholders are docked here. With no
// panels callback set, the panel is null and the placeholder stays undocked.
IFrameModuleWindow* ModuleWindowFactory::CreateModuleWindow(const ModuleRow& row) {
  QWidget* panel = panelOf_ ? panelOf_(row.Panel) : nullptr;
  const auto dock = [panel](QWidget* window) {
    if (!panel || !window) return;
    if (!panel->layout()) {
      auto* layout = new QVBoxLayout(panel);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(window);
    window->show();
  };
  const auto it = creators_.find(row.WindowName);
  if (it != creators_.end()) return it->second(row, panel);
  auto* placeholder = new TModulePlaceholder(row, dm_, panel);
  placeholder->OnListOpened = listOpened_;
  if (std::string(row.WindowName) == "form_main") placeholder->OnClosing = referencesClosing_;
  // Docked before RetrieveAll, so a list that fails to open still leaves the window in its panel.
  dock(placeholder);
  try {
    placeholder->RetrieveAll();
  } catch (const std::exception& e) {
    // A list that cannot open leaves the window empty and says why.
    placeholder->SetStatusTop(e.what());
  }
  return placeholder;
}

}  // namespace lumora::core
