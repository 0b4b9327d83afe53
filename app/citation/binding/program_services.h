#pragma once
// The engine's other interfaces over the program's services: questions
// through the dialog service, a run's progress and Stop through the busy
// state and the event pump, the open-window registry, stored dates through
// the record conventions' myStrToDate, the label lists of the reference
// types folder (read again when another database names another folder),
// the preview header file, and the natural-citation seam.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/citation/fields/date_fields.h"
#include "app/citation/label_map.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/stores.h"
#include "platform/sys/format_settings.h"

namespace lumora::sys {
class Clock;
class InstallPaths;
}  // namespace lumora::sys
namespace lumora::ui {
class BusyState;
class FormRegistry;
class IBusyUi;
class IDialogs;
class IEventPump;
}  // namespace lumora::ui

namespace lumora::citation::binding {

// The engine's questions as message dialogs: the sub-style question as a
// warning with Yes, No and Yes to All (any other answer, a closed dialog
// too, is No), the others as a confirmation with Yes and No.
class DialogPrompter : public Prompter {
 public:
  explicit DialogPrompter(ui::IDialogs& dialogs) : dialogs_(dialogs) {}
  PromptAnswer AskYesNoYesToAll(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;

 private:
  ui::IDialogs& dialogs_;
};

// A manuscript run watched through the busy state: the progress bar of the
// busy display (its maximum per pass, its position), the event pump after
// every line, and Stop as the busy state's stop request. The progress bar
// shows from Started to Ended.
class BusyRunObserver : public RunObserver {
 public:
  // ui may be null (no display).
  BusyRunObserver(ui::BusyState& state, ui::IEventPump& pump, ui::IBusyUi* ui)
      : state_(state), pump_(pump), ui_(ui) {}
  void Started() override;
  void Ended() override;
  void SetMaximum(int pass, long long maximum) override;
  void SetPosition(long long position) override;
  void Pump() override;
  bool StopRequested() const override;

 private:
  ui::BusyState& state_;
  ui::IEventPump& pump_;
  ui::IBusyUi* ui_;
};

// The main frame's OpenFormNames.
class RegistryOpenWindows : public OpenWindows {
 public:
  explicit RegistryOpenWindows(const ui::FormRegistry& registry) : registry_(registry) {}
  bool Contains(std::string_view name) const override;

 private:
  const ui::FormRegistry& registry_;
};

// Stored dates read by myStrToDate in the program's date format; a text
// that is no date is none.
class StoredDateReader : public DateReader {
 public:
  // clock: the century window's current year; the process's clock when
  // none.
  explicit StoredDateReader(sys::FormatSettings settings, sys::Clock* clock = nullptr);
  std::optional<CalendarDate> ToDate(std::string_view text) const override;

 private:
  sys::FormatSettings settings_;
  sys::Clock* clock_;
};

// The natural-citation seam: the references module's resolver when one is
// installed, else 0 for every key.
class NatCitSeam : public NatCitResolver {
 public:
  void Install(NatCitResolver* resolver) { resolver_ = resolver; }
  long long natCitGetRefID(const std::string& key, const std::string& citationText,
                           const std::string& paragraphText) override;

 private:
  NatCitResolver* resolver_ = nullptr;
};

// The generic labels of the reference types folder, read again whenever
// the folder differs from the one read last (another database was opened).
// The map object stays the same, so an engine keeps its pointer to it.
class FolderLabels {
 public:
  // folder: the current RefTypesDir.
  explicit FolderLabels(std::function<std::string()> folder) : folder_(std::move(folder)) {}
  // The map, reloaded first when the folder changed.
  const LabelMap& Refresh();
  const LabelMap& Map() const { return map_; }
  // How often the lists were read.
  int Loads() const { return loads_; }

 private:
  std::function<std::string()> folder_;
  std::optional<std::string> loaded_;
  LabelMap map_;
  int loads_ = 0;
};

// The preview header of RTF previews, copies and manuscript runs:
// "global\preview_rtf_header.txt" of the installation.
inline constexpr const char* kPreviewHeaderFile = "global\\preview_rtf_header.txt";
// Its path as the installation resolves it (instance root first, any case).
std::string PreviewHeaderPath(const sys::InstallPaths& paths);
// Its lines; none when the file is missing or unreadable (callers then use
// the default header).
std::optional<std::vector<std::string>> ReadPreviewHeader(const sys::InstallPaths& paths);

}  // namespace lumora::citation::binding
