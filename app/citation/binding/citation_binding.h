#pragma once
// The citation engine bound to a running program's tables and services.
//
// DesktopCitation: the desktop program's one engine and single-record
// façade for the program's life, over the data module's shared tables
// (Table_format with Table_journal, Table_bib_main_scan,
// Table_journal_name, the settings of Table_ini), the dialog service, the
// main frame's OpenFormNames, the busy state and event pump, the
// installation's case word list and preview header, and the labels of
// RefTypesDir. The engine opens Table_format and Table_journal_name when
// its lists come into use and lets them close by the rule of
// freeStringLists.
//
// RequestCitation: an engine and façade per request over tables the
// caller opened (the web server's own data module); it opens and closes
// none of them, never asks, and resolves no natural citation.
//
// Both read the reference types' labels and "format double byte" afresh
// whenever Engine() is called, so a database opened since is followed.

#include <memory>
#include <string>

#include "app/citation/binding/program_services.h"
#include "app/citation/binding/table_stores.h"
#include "app/citation/citations/single_record.h"
#include "app/citation/fields/case_words.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/install_paths.h"

namespace molvex {
class TMolvexTable;
}
namespace lumora::core {
class Settings;
class TDataModule1;
}  // namespace lumora::core
namespace lumora::ui {
class BusyState;
class IBusyUi;
class IDialogs;
class IEventPump;
}  // namespace lumora::ui

namespace lumora::citation::binding {

// The program's locale when no other is configured.
inline constexpr const char* kDefaultLocale = "en_US";

struct DesktopServices {
  // Questions; required.
  ui::IDialogs* dialogs = nullptr;
  // The busy state whose Stop ends a run (the process's when none), the
  // pump of a run (a counting pump when none) and the progress display.
  ui::BusyState* busy = nullptr;
  ui::IEventPump* pump = nullptr;
  ui::IBusyUi* busyUi = nullptr;
  // The program's locale: month and day names, the short date format of
  // stored dates and the bibliography's collation.
  std::string locale = kDefaultLocale;
  // The century window of two-digit years; the process's clock when none.
  sys::Clock* clock = nullptr;
};

class DesktopCitation {
 public:
  // module: created (DataModule1Create); its configuration's Paths and
  // OpenFormNames are used.
  DesktopCitation(core::TDataModule1& module, DesktopServices services);
  ~DesktopCitation();
  DesktopCitation(const DesktopCitation&) = delete;
  DesktopCitation& operator=(const DesktopCitation&) = delete;

  // The engine, with the labels of the current RefTypesDir and the data
  // module's FormatDoubleByte.
  FormattingEngine& Engine();
  // The single-record façade with the installation's preview header.
  SingleRecord& Single();
  // Reads "do not prompt for sub-style" again (the Options dialog wrote it).
  void ReloadOptions();
  // A manuscript run's set-up: the preview header beside the program.
  RtfRunConfig RtfConfig() const;
  RunObserver& Observer() { return *observer_; }
  // Where the references module installs its natural-citation resolver.
  NatCitSeam& NatCit() { return natCit_; }
  TableStyleStore& Styles() { return *styles_; }
  TableReferenceStore& References() { return *references_; }
  TableJournalNameStore& JournalNames() { return *journalNames_; }
  const IniSettingsStore& Settings() const { return *settings_; }
  const FolderLabels& Labels() const { return labels_; }

 private:
  core::TDataModule1& module_;
  DesktopServices services_;
  std::unique_ptr<ui::IEventPump> ownPump_;
  std::unique_ptr<TableStyleStore> styles_;
  std::unique_ptr<TableReferenceStore> references_;
  std::unique_ptr<TableJournalNameStore> journalNames_;
  std::unique_ptr<IniSettingsStore> settings_;
  FolderLabels labels_;
  NatCitSeam natCit_;
  std::unique_ptr<RegistryOpenWindows> windows_;
  std::unique_ptr<CaseWordFile> caseWords_;
  sys::FormatSettings formats_;
  std::unique_ptr<StoredDateReader> dates_;
  std::unique_ptr<DialogPrompter> prompter_;
  std::unique_ptr<BusyRunObserver> observer_;
  std::unique_ptr<FormattingEngine> engine_;
  std::unique_ptr<SingleRecord> single_;
};

// The tables of one request, open, owned by the caller.
struct RequestTables {
  molvex::TMolvexTable* format = nullptr;       // required
  molvex::TMolvexTable* journal = nullptr;      // optional: the style names
  molvex::TMolvexTable* journalName = nullptr;  // required
  molvex::TMolvexTable* ini = nullptr;          // required, on its primary index
  molvex::TMolvexTable* bib = nullptr;          // required
};

struct RequestServices {
  // The installation: the case word list and the preview header.
  const sys::InstallPaths* paths = nullptr;  // required
  // The folder of the label files.
  std::string refTypesDir;
  std::string locale = kDefaultLocale;
  sys::Clock* clock = nullptr;
  EngineProgram program = EngineProgram::WebServer;
  // The questions of the run (the tools script them); none: never asked,
  // every question answered No.
  Prompter* prompter = nullptr;
};

class RequestCitation {
 public:
  RequestCitation(RequestTables tables, RequestServices services);
  ~RequestCitation();
  RequestCitation(const RequestCitation&) = delete;
  RequestCitation& operator=(const RequestCitation&) = delete;

  FormattingEngine& Engine();
  SingleRecord& Single();
  // The web server's run set-up: the installation's preview header, hidden
  // markers always.
  RtfRunConfig RtfConfig() const;
  TableStyleStore& Styles() { return *styles_; }
  TableReferenceStore& References() { return *references_; }
  const IniSettingsStore& Settings() const { return *settings_; }
  NatCitSeam& NatCit() { return natCit_; }

 private:
  RequestTables tables_;
  RequestServices services_;
  std::unique_ptr<core::Settings> ini_;
  std::unique_ptr<TableStyleStore> styles_;
  std::unique_ptr<TableReferenceStore> references_;
  std::unique_ptr<TableJournalNameStore> journalNames_;
  std::unique_ptr<IniSettingsStore> settings_;
  LabelMap labels_;
  NatCitSeam natCit_;
  std::unique_ptr<CaseWordFile> caseWords_;
  sys::FormatSettings formats_;
  std::unique_ptr<StoredDateReader> dates_;
  std::unique_ptr<Prompter> prompter_;
  std::unique_ptr<FormattingEngine> engine_;
  std::unique_ptr<SingleRecord> single_;
};

}  // namespace lumora::citation::binding
