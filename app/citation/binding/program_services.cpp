/*
 * Implements the binding's adapters between the engine and the program. Questions become message
 * dialogs, and run progress goes to an optional progress display while the busy state's pump and
 * stop flag drive the run. Stored dates are parsed with the program's format settings,
 * natural-citation lookups go to an installable resolver, and labels are cached per folder. The
 * preview header is found through the installation paths and read as lines.
 */
#include "app/citation/binding/program_services.h"

#include <filesystem>

#include "app/core/records/record_text.h"
#include "platform/data/convert_error.h"
#include "platform/data/date_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/event_pump.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::citation::binding {

// --- Questions ----------------------------------------------------------------------------------

PromptAnswer DialogPrompter::AskYesNoYesToAll(const std::string& text) {
  // Any result other than Yes or Yes to all, closing the dialog included, counts as No.
  switch (dialogs_.MessageDlg(text, ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo | ui::mbYesToAll)) {
    case ui::mrYes:
      return PromptAnswer::Yes;
    case ui::mrYesToAll:
      return PromptAnswer::YesToAll;
    default:
      return PromptAnswer::No;
  }
}

bool DialogPrompter::AskYesNo(const std::string& text) {
  // Only a Yes gives true.
  return dialogs_.MessageDlg(text, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) == ui::mrYes;
}

// --- Runs -------------------------------------------------------------------------------------------

void BusyRunObserver::Started() {
  if (ui_ == nullptr) return;
  // The position is reset before the bar shows, so a previous run's position does not appear.
  ui_->SetProgressPosition(0);
  ui_->SetProgressVisible(true);
}

void BusyRunObserver::Ended() {
  if (ui_ != nullptr) ui_->SetProgressVisible(false);
}

void BusyRunObserver::SetMaximum(int, long long maximum) {
  if (ui_ == nullptr) return;
  // The display takes an int, so a maximum above 0x7fffffff is clamped to it, and the position
  // restarts at 0 for each new maximum.
  ui_->SetProgressMax(maximum > 0x7fffffff ? 0x7fffffff : static_cast<int>(maximum));
  ui_->SetProgressPosition(0);
}

void BusyRunObserver::SetPosition(long long position) {
  if (ui_ != nullptr) ui_->SetProgressPosition(position > 0x7fffffff ? 0x7fffffff : static_cast<int>(position));
}

void BusyRunObserver::Pump() { pump_.pump(); }

bool BusyRunObserver::StopRequested() const { return state_.stopRequested(); }

// --- Windows, dates, natural citations -------------------------------------------------------------

bool RegistryOpenWindows::Contains(std::string_view name) const { return registry_.Contains(std::string(name)); }

StoredDateReader::StoredDateReader(sys::FormatSettings settings, sys::Clock* clock)
    : settings_(std::move(settings)), clock_(clock) {}

std::optional<CalendarDate> StoredDateReader::ToDate(std::string_view text) const {
  try {
    // Text that myStrToDate cannot read raises EConvertError, caught below as no date; two-digit
    // years use the given clock, else the process's.
    const TDateTime value = core::myStrToDate(settings_, text, clock_ ? *clock_ : sys::DefaultClock());
    std::int32_t day = 0, milliseconds = 0;
    // A value that DateTimeToParts cannot split also gives no date; otherwise its day number is
    // decoded into year, month and day.
    if (!DateTimeToParts(value, day, milliseconds)) return std::nullopt;
    CalendarDate date;
    DecodeDayNumber(day, date.year, date.month, date.day);
    return date;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

long long NatCitSeam::natCitGetRefID(const std::string& key, const std::string& citationText,
                                     const std::string& paragraphText) {
  // With no resolver installed, every key resolves to 0.
  return resolver_ ? resolver_->natCitGetRefID(key, citationText, paragraphText) : 0;
}

// --- Labels and the preview header ------------------------------------------------------------------

const LabelMap& FolderLabels::Refresh() {
  const std::string folder = folder_ ? folder_() : std::string();
  // The labels are loaded again only when the folder differs from the last one loaded. An empty
  // loaded_ marks the first call, so even an empty folder is recorded. An empty folder gives an
  // empty map without reading files, and loads_ counts each reload.
  if (!loaded_ || *loaded_ != folder) {
    map_ = folder.empty() ? LabelMap() : LabelMap::Load(folder);
    loaded_ = folder;
    ++loads_;
  }
  return map_;
}

std::string PreviewHeaderPath(const sys::InstallPaths& paths) {
  return paths.resolve(kPreviewHeaderFile, sys::InstallPaths::Read);
}

std::optional<std::vector<std::string>> ReadPreviewHeader(const sys::InstallPaths& paths) {
  const std::string path = PreviewHeaderPath(paths);
  std::error_code ec;
  // A missing header and an unreadable one both give none; the error_code keeps the check from
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::vector<std::string> lines;
  if (!sys::ReadTextFileLines(path, lines)) return std::nullopt;
  return lines;
}

}  // namespace lumora::citation::binding
