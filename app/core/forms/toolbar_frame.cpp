/*
 * Builds the frame's toolbar widgets and wires them to the toolbar logic. The constructor opens
 * the toolbar ini and makes the logic objects. AddToModel then fills the bar model and sets the
 * action handlers. Attach makes one combo widget per box row, hands them to the bar manager and
 * loads the saved layout. Every box and button handler runs through Guarded, so an exception is
 * reported instead of leaving the Qt slot, and boxes are found again by item name through
 * widgets_.
 */
#include "app/core/forms/toolbar_frame.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/toolbars/frame_bars.h"
#include "platform/data/app_exception.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/bars/bar_manager.h"
#include "platform/ui/kit/colour_combo.h"
#include "platform/ui/kit/font_name_combo.h"
#include "platform/ui/kit/image_combo.h"
#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_layout.h"
#include "platform/ui/model/bars/bar_model.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

namespace {

// The mark images: the colours of the mark items, in their order.
constexpr std::uint32_t kMarkColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                          0xFF00FF, 0xFFFF00, 0x00FFFF, 0xC0C0C0};

// Builds a store over the services' registry when one is set; otherwise it returns a
// default-constructed store.
sys::RegistryStore Registry(const ui::Services& services) {
  return services.Registry ? sys::RegistryStore(*services.Registry) : sys::RegistryStore();
}

// Global/toolbars.ini where the program writes it: a shipped file that only
// the program folder has is copied to the instance root first.
std::unique_ptr<sys::IniFile> OpenToolbarsIni(const sys::InstallPaths* paths) {
  // Without install paths the ini is made with no file name.
  if (!paths) return std::make_unique<sys::IniFile>();
  try {
    const std::string write = paths->resolve(kToolbarsIniName, sys::InstallPaths::Write);
    const std::string read = paths->resolve(kToolbarsIniName, sys::InstallPaths::Read);
    std::error_code ec;
    // The copy runs only when the write location lacks the file, the two paths differ, and the
    // read location has it. Filesystem errors land in ec rather than throwing, so a failed check
    // or copy still goes on to open the write path.
    if (!std::filesystem::exists(write, ec) && read != write && std::filesystem::exists(read, ec))
      std::filesystem::copy_file(read, write, ec);
    return std::make_unique<sys::IniFile>(write);
  } catch (...) {
    // No place to keep the toolbars: they work, and nothing is written.
    HandleApplicationException(std::current_exception());
    return std::make_unique<sys::IniFile>();
  }
}

// Enter in a box's editor runs the box's change once: the key stops there
// (the editor would hand it on to the box and the bar, which forward it
// again).
class EnterKey : public QObject {
 public:
  // The filter is parented to the object it is made for, so Qt deletes it together with that
  // object.
  EnterKey(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets every other event through to the editor unchanged.
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    run_();
    return true;
  }

 private:
  std::function<void()> run_;
};

// Lists the names that MakeBox turns into a plain editable QComboBox: every fast-search box, the
// indexed search, any view box, and the find, font size, zoom and two style boxes.
bool IsEditableBox(const std::string& name) {
  for (const FastSearchRow& row : kFastSearchBoxes)
    if (name == row.Box) return true;
  return name == kIndexedSearchBox || ViewBoxOf(name) || name == "dxBarCombo_compFind" ||
         name == "dxBarCombo_ln_fontSize" || name == "dxBarCombo_ln_zoom" || name == "dxBarLookupCombo_ln_style" ||
         name == "dxBarLookupCombo_main_style";
}

}  // namespace

// The order of construction matters: ini_ must exist before sections_ takes *ini_. files_ is only
// made when Paths is set, so views_ stays null without Paths, and the code that uses views_ checks
// for that. boxes_ dereferences services_.Dialogs, so Dialogs must be set.
FrameToolbars::FrameToolbars(const ui::Services& services, ui::BarModel& bars, ui::ActionList& actions,
                             MainFrameController& controller, IMainFrameView& view, QWidget* frame)
    : services_(services), bars_(bars), actions_(actions), controller_(controller), view_(view), frame_(frame) {
  ini_ = OpenToolbarsIni(services_.Paths);
  if (services_.Paths) files_ = std::make_unique<InstallGlobalFiles>(*services_.Paths);
  sections_ = std::make_unique<ToolbarSections>(bars_, *ini_, *this);
  boxes_ = std::make_unique<ToolbarBoxes>(*this, *services_.Dialogs);
  if (files_) views_ = std::make_unique<ViewBoxes>(*this, *files_);
}

FrameToolbars::~FrameToolbars() = default;

// Runs a handler and reports any exception through HandleApplicationException; nothing is
// rethrown.
void FrameToolbars::Guarded(const std::function<void()>& run) {
  try {
    run();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// Adds the frame's own bars first, then each module item, and then sets the handlers of the
// fast-search, library page and print buttons. Those buttons' actions are looked up with Find and
// must already be in the list.
void FrameToolbars::AddToModel(const std::vector<ModuleWindowFactory::TBarItemRegistration>& moduleItems) {
  AddFrameToolbars(bars_, actions_);
  for (const auto& registration : moduleItems) {
    ui::BarItem item = registration.Item;
    // A registration that has a Run but no action takes its item name as the action name. For
    // example, item "x" with a Run gets action "x".
    if (registration.Run && item.action.empty()) item.action = item.name;
    // An action already in the list is left untouched, so a module item cannot replace its caption
    // or handler. The caption falls back to the item name when it is empty.
    if (!item.action.empty() && !actions_.Find(item.action)) {
      ui::Action& action = actions_.Add(item.action).SetCaption(item.caption.empty() ? item.name : item.caption);
      if (registration.Run)
        action.OnExecute = [this, run = registration.Run](ui::Action&) { Guarded(run); };
    }
    // A failed registration is only logged to stderr; the loop goes on with the next item.
    if (!RegisterFrameItem(bars_, item, registration.Bar))
      std::fprintf(stderr, "bar item %s not added: its name is taken or bar \"%s\" does not exist\n",
                   item.name.c_str(), registration.Bar.c_str());
  }
  for (const FastSearchRow& row : kFastSearchBoxes) {
    // The box name is copied so that the handler keeps it after the loop row is gone.
    const std::string box = row.Box;
    actions_.Find(row.Button)->OnExecute = [this, box](ui::Action&) {
      Guarded([&] {
        // The search uses the box's current text, or empty text when the box has no widget, and
        // then refills the box's list from its history.
        const std::string text = Box(box) ? ui::FromQ(Box(box)->currentText()) : std::string();
        boxes_->FastSearch(box, text);
        ShowHistory(box, text);
      });
    };
  }
  // Page buttons 0 to 6 map to library pages 8 to 14: page 0 gives 8 and page 6 gives 14.
  for (int page = 0; page < 7; ++page)
    actions_.Find(kLibraryPageItems[page])->OnExecute = [this, page](ui::Action&) {
      Guarded([&] { boxes_->LibraryPageClick(8 + page); });
    };
  actions_.Find("dxBarButton_compPrint")->OnExecute = [this](ui::Action&) { Guarded([&] { boxes_->PrintClick(); }); };
  boxes_->OnOutputStyleText = [this](const std::string& style) {
    if (QComboBox* box = Box("dxBarLookupCombo_main_style")) {
      // Signals are blocked, so showing the style text reaches no slot connected to the box.
      const QSignalBlocker block(box);
      box->setEditText(ui::ToQ(style));
    }
  };
}

// Picks the widget from the row's kind and name. A row that matches none of the cases returns
// nullptr, and Attach then gives it no widget.
QComboBox* FrameToolbars::MakeBox(const FrameBoxRow& row) {
  const std::string name = row.Name;
  QComboBox* box = nullptr;
  // An editable box acts on Enter and on an item chosen from its list.
  const auto onChange = [this](QComboBox* b, std::function<void(const std::string&)> run) {
    b->setEditable(true);
    b->setInsertPolicy(QComboBox::NoInsert);
    b->lineEdit()->installEventFilter(
        new EnterKey(b, [this, b, run] { Guarded([&] { run(ui::FromQ(b->currentText())); }); }));
    connect(b, &QComboBox::activated, this,
            [this, b, run](int index) { Guarded([&] { run(ui::FromQ(b->itemText(index))); }); });
  };
  if (row.Kind == ui::BarItemKind::ImageCombo) {
    auto* images = new ui::ImageCombo;
    // Any name containing "riority" gets the priority items with no images; every other image box
    // gets the mark colours.
    const bool priority = name.find("riority") != std::string::npos;
    if (!priority) {
      std::vector<QIcon> icons;
      for (std::uint32_t rgb : kMarkColours) {
        // One 12x12 swatch per colour, in the order of kMarkColours, so image index i is the i-th
        // colour.
        QPixmap swatch(12, 12);
        swatch.fill(QColor::fromRgb(rgb));
        icons.emplace_back(swatch);
      }
      images->SetImages(std::move(icons));
      for (std::size_t i = 0; i < kMarkItems.size(); ++i)
        images->AddImageItem(ui::ToQ(kMarkItems[i]), *kMarkItems[i] ? static_cast<int>(i) : -1, ui::ToQ(kMarkItems[i]));
    } else {
      for (const char* item : kPriorityItems) images->AddImageItem(ui::ToQ(item), -1, ui::ToQ(item));
    }
    // The box starts with nothing chosen, so the first pick is always a change.
    images->setCurrentIndex(-1);
    // The box acts when it closes with an item chosen.
    connect(images, &QComboBox::activated, this, [this, images, name](int) {
      // The box reports its value as text, not the caption shown.
      Guarded([&] { boxes_->MarkBoxClosed(name, ui::FromQ(images->Value().toString())); });
    });
    box = images;
  } else if (name == "dxBarFontNameCombo_ln_fontName") {
    auto* fonts = new ui::FontNameCombo;
    connect(fonts, &QComboBox::textActivated, this,
            [this](const QString& text) { Guarded([&] { boxes_->FontNameChange(ui::FromQ(text)); }); });
    box = fonts;
  } else if (name == "dxBarColorCombo_ln_textColor" || name == "dxBarColorCombo_ln_bkgColor") {
    auto* colours = new ui::ColourCombo(*services_.Dialogs);
    // A single colour combo class serves both boxes; `text` chooses the text colour change or the
    // background colour change.
    const bool text = name == "dxBarColorCombo_ln_textColor";
    connect(colours, &ui::ColourCombo::ColourChosen, this, [this, text](std::uint32_t rgb) {
      Guarded([&] { text ? boxes_->TextColourChange(rgb) : boxes_->BackgroundColourChange(rgb); });
    });
    box = colours;
  } else if (IsEditableBox(name)) {
    box = new QComboBox;
    // View boxes are 110 wide and the others 140; the font size and zoom boxes narrow this again
    // below, to 56 and 90.
    box->setMinimumWidth(ViewBoxOf(name) ? 110 : 140);
    std::function<void(const std::string&)> run;
    if (ViewBoxOf(name)) {
      run = [this, name](const std::string& text) {
        if (views_) views_->Change(name, text);
      };
      // The box is put into widgets_ before Attach does so, because ReloadViewNames finds it
      // through Box(name) to fill in its names.
      widgets_[name] = box;
      ReloadViewNames(name);
    } else if (name == kIndexedSearchBox) {
      run = [this, name](const std::string& text) {
        boxes_->IndexedSearch(text);
        ShowHistory(name, text);
      };
    } else if (name == "dxBarCombo_ln_fontSize") {
      for (const char* size : kFontSizeItems) box->addItem(size);
      box->setMinimumWidth(56);
      run = [this](const std::string& text) { boxes_->FontSizeChange(text); };
    } else if (name == "dxBarCombo_ln_zoom") {
      for (const char* zoom : kZoomItems) box->addItem(zoom);
      box->setMinimumWidth(90);
      run = [this](const std::string& text) { boxes_->ZoomChange(text); };
    } else if (name == "dxBarLookupCombo_ln_style") {
      run = [this](const std::string& text) { boxes_->StyleChange(text); };
    } else if (name == "dxBarLookupCombo_main_style") {
      run = [this](const std::string& text) { boxes_->OutputStyleChange(text); };
    } else if (name == "dxBarCombo_compFind") {
      run = [this](const std::string& text) { boxes_->FindChange(text); };
    } else {
      run = [this, name](const std::string& text) {
        boxes_->FastSearch(name, text);
        ShowHistory(name, text);
      };
    }
    onChange(box, run);
    // The zoom box starts out showing kZoomAtStart in its editor.
    if (name == "dxBarCombo_ln_zoom") box->setEditText(kZoomAtStart);
  } else {
    return nullptr;
  }
  // The object name is the item name, so the widget can be found by name.
  box->setObjectName(ui::ToQ(name));
  // The caption shows in the empty box, as the bar's caption beside it would.
  box->setToolTip(ui::ToQ(row.Caption));
  box->setPlaceholderText(ui::ToQ(row.Caption));
  // An editable box shows the caption in its line edit as well.
  if (box->lineEdit()) box->lineEdit()->setPlaceholderText(ui::ToQ(row.Caption));
  return box;
}

// The manager is kept for SaveLayout. Buttons and submenus get no widget. The saved layout loads
// last, and a failure to read it is only reported.
void FrameToolbars::Attach(ui::BarManager& manager) {
  manager_ = &manager;
  for (const FrameBoxRow& row : FrameBoxRows()) {
    if (row.Kind == ui::BarItemKind::Button || row.Kind == ui::BarItemKind::SubMenu) continue;
    if (QComboBox* box = MakeBox(row)) {
      widgets_[row.Name] = box;
      manager.SetItemWidget(row.Name, box);
    }
  }
  Guarded([&] {
    sys::RegistryStore registry = Registry(services_);
    ui::LoadBarLayout(bars_, registry, kMenuBarsKey);
  });
}

// Keeps the typed text while the list is replaced. Signals are blocked during the clear and
// refill, and no item is left chosen. If reading the names throws, the list keeps whatever was
// added before the throw.
void FrameToolbars::ReloadViewNames(const std::string& name) {
  QComboBox* box = Box(name);
  if (!box || !views_ || !ViewBoxOf(name)) return;
  const QSignalBlocker block(box);
  const QString text = box->currentText();
  box->clear();
  Guarded([&] {
    for (const std::string& view : views_->ViewNames(name)) box->addItem(ui::ToQ(view));
  });
  box->setCurrentIndex(-1);
  if (box->isEditable()) box->setEditText(text);
}

QComboBox* FrameToolbars::Box(const std::string& name) const {
  const auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

// Replaces the box's list with its search history, chooses no item, and puts the searched text
// back in the editor. Signals are blocked while this happens.
void FrameToolbars::ShowHistory(const std::string& box, const std::string& text) {
  QComboBox* widget = Box(box);
  if (!widget) return;
  const QSignalBlocker block(widget);
  widget->clear();
  for (const std::string& item : boxes_->History(box).Items()) widget->addItem(ui::ToQ(item));
  widget->setCurrentIndex(-1);
  widget->setEditText(ui::ToQ(text));
}

// Painting is switched off during the update, and its earlier state is put back on both the normal
// and the exception path. The exception is then rethrown to the caller.
void FrameToolbars::UpdateToolBar(int moduleNumber) {
  const bool painting = frame_->updatesEnabled();
  frame_->setUpdatesEnabled(false);
  try {
    sections_->UpdateToolBar(moduleNumber);
  } catch (...) {
    frame_->setUpdatesEnabled(painting);
    throw;
  }
  frame_->setUpdatesEnabled(painting);
}

// Unlike SaveLayout, this save is not guarded, so exceptions reach the caller.
void FrameToolbars::saveToolbarsToIni() { sections_->saveToolbarsToIni(); }

// The two saves are guarded separately, so a failed ini save does not stop the layout save.
// TakePlaces runs before the layout is written.
void FrameToolbars::SaveLayout() {
  Guarded([&] { sections_->saveToolbarsToIni(); });
  Guarded([&] {
    if (manager_) manager_->TakePlaces();
    sys::RegistryStore registry = Registry(services_);
    ui::SaveBarLayout(bars_, registry, kMenuBarsKey);
  });
}

// --- IToolbarFrame, IToolbarWindows ---------------------------------------------------------

bool FrameToolbars::PanelVisible(FramePanel panel) const { return view_.PanelVisible(panel); }

int FrameToolbars::LibraryModuleNumber() const {
  IFrameModuleWindow* lib = controller_.ModuleWindow("form_lib");
  // Without a "form_lib" window the number is 8.
  return lib ? lib->LibraryModuleNumber() : 8;
}

bool FrameToolbars::Exists(const std::string& windowName) const {
  // Without a form registry no window exists.
  return services_.Forms && services_.Forms->Contains(windowName);
}

template <class T>
T* FrameToolbars::WindowAs(const std::string& name) const {
  // Gives nullptr both when no window has that name and when the window does not implement T.
  return dynamic_cast<T*>(controller_.ModuleWindow(name));
}

IFastSearchWindow* FrameToolbars::FastSearch(const std::string& name) { return WindowAs<IFastSearchWindow>(name); }
IViewWindow* FrameToolbars::Views(const std::string& name) { return WindowAs<IViewWindow>(name); }
IStylePreview* FrameToolbars::StylePreview() { return WindowAs<IStylePreview>("form_main"); }
ICompositionBoxes* FrameToolbars::Composition() { return WindowAs<ICompositionBoxes>("form_comp"); }
ILibraryPages* FrameToolbars::Library() { return WindowAs<ILibraryPages>("form_lib"); }

}  // namespace lumora::core
