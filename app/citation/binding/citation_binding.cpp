/*
 * Binds the formatting engine to a program's tables and services. Each constructor checks its
 * inputs, wraps the tables and services in store objects, gathers them into EngineStores, reads
 * the engine options from the settings store, and builds the FormattingEngine and the SingleRecord
 * façade over it. DesktopCitation works over the data module's shared tables with dialogs, a busy
 * state and a pump; RequestCitation works over tables the caller gives and, when no prompter is
 * given, uses one that answers No. The stores are created before the engine that points at them.
 * Engine() refreshes per-call state, which Single() relies on.
 */
#include "app/citation/binding/citation_binding.h"

#include <stdexcept>

#include "app/core/datamodule/data_module.h"
#include "app/core/settings.h"
#include "engine/components/molvex_table.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/event_pump.h"

namespace lumora::citation::binding {

namespace {

// A run that must never ask: every question is answered No.
class NeverAsked : public Prompter {
 public:
  PromptAnswer AskYesNoYesToAll(const std::string&) override { return PromptAnswer::No; }
  bool AskYesNo(const std::string&) override { return false; }
};

std::vector<std::string> HeaderLines(const sys::InstallPaths& paths) {
  // A missing or unreadable preview header gives the façade no header lines rather than an error.
  return ReadPreviewHeader(paths).value_or(std::vector<std::string>{});
}

}  // namespace

// --- The desktop program ------------------------------------------------------------------------

DesktopCitation::DesktopCitation(core::TDataModule1& module, DesktopServices services)
    : module_(module),
      services_(std::move(services)),
      labels_([&module] { return module.RefTypesDir; }),
      formats_(sys::FormatSettings::fromLocale(services_.locale)) {
  const core::TDataModuleConfig& config = module.Config();
  // The dialog service and the configuration's Paths and OpenFormNames are dereferenced below, so
  // their absence is refused with std::invalid_argument before any store is built.
  if (services_.dialogs == nullptr) throw std::invalid_argument("the citation binding needs the dialog service");
  if (config.Paths == nullptr || config.OpenFormNames == nullptr) {
    throw std::invalid_argument("the citation binding needs the installation paths and the window registry");
  }
  // A missing busy state falls back to the process-wide one. A missing pump is replaced by a
  // counting pump kept in ownPump_, which is declared before observer_ and so is destroyed after
  // it.
  if (services_.busy == nullptr) services_.busy = &ui::DefaultBusyState();
  if (services_.pump == nullptr) {
    ownPump_ = std::make_unique<ui::CountingPump>();
    services_.pump = ownPump_.get();
  }
  // Table_format is dereferenced and must exist; Table_journal is passed on as given.
  styles_ = std::make_unique<TableStyleStore>(*module.Table_format, module.Table_journal, TableUse::Shared);
  references_ = std::make_unique<TableReferenceStore>(*module.Table_bib_main_scan, TableUse::Shared);
  journalNames_ = std::make_unique<TableJournalNameStore>(*module.Table_journal_name, TableUse::Shared);
  settings_ = std::make_unique<IniSettingsStore>(module.IniSettings());
  windows_ = std::make_unique<RegistryOpenWindows>(*config.OpenFormNames);
  caseWords_ = std::make_unique<CaseWordFile>(*config.Paths);
  dates_ = std::make_unique<StoredDateReader>(formats_, services_.clock);
  prompter_ = std::make_unique<DialogPrompter>(*services_.dialogs);
  observer_ = std::make_unique<BusyRunObserver>(*services_.busy, *services_.pump, services_.busyUi);

  // The first five members are set by position; the optional stores are set one by one after it.
  EngineStores stores{styles_.get(), references_.get(), journalNames_.get(), settings_.get(), &labels_.Map()};
  stores.natCit = &natCit_;
  stores.openWindows = windows_.get();
  stores.caseWords = caseWords_.get();
  stores.formatSettings = &formats_;
  stores.dates = dates_.get();
  // Options come from the settings store for the desktop program, and then the configured locale
  // sets the collation; ReloadOptions repeats both steps so the locale survives a reload.
  EngineOptions options = EngineOptions::FromSettings(*settings_, EngineProgram::Desktop);
  options.collationLocale = services_.locale;
  engine_ = std::make_unique<FormattingEngine>(stores, *prompter_, options);
  // The header file is read once, here at construction.
  single_ = std::make_unique<SingleRecord>(*engine_, HeaderLines(*config.Paths));
}

DesktopCitation::~DesktopCitation() = default;

FormattingEngine& DesktopCitation::Engine() {
  // Reloads the labels only when RefTypesDir differs from the last folder loaded, and copies
  // FormatDoubleByte on every call, so a database opened after construction is followed.
  labels_.Refresh();
  engine_->formatDoubleByte = module_.FormatDoubleByte;
  return *engine_;
}

SingleRecord& DesktopCitation::Single() {
  // Called only for its refresh; single_ was built over this same engine.
  Engine();
  return *single_;
}

void DesktopCitation::ReloadOptions() {
  EngineOptions options = EngineOptions::FromSettings(*settings_, EngineProgram::Desktop);
  options.collationLocale = services_.locale;
  engine_->SetOptions(options);
}

RtfRunConfig DesktopCitation::RtfConfig() const {
  RtfRunConfig config;
  // Only the header path is set; alwaysMark keeps whatever RtfRunConfig starts with.
  config.headerPath = PreviewHeaderPath(*module_.Config().Paths);
  return config;
}

// --- A request ------------------------------------------------------------------------------------

RequestCitation::RequestCitation(RequestTables tables, RequestServices services)
    : tables_(tables), services_(std::move(services)), formats_(sys::FormatSettings::fromLocale(services_.locale)) {
  // The journal table is optional and is not checked; the others are dereferenced below.
  if (!tables_.format || !tables_.journalName || !tables_.ini || !tables_.bib || !services_.paths) {
    throw std::invalid_argument("a citation request needs the format, journal_name, ini and bib tables and the "
                                "installation paths");
  }
  // ini_ must exist before settings_, which wraps it.
  ini_ = std::make_unique<core::Settings>(*tables_.ini);
  styles_ = std::make_unique<TableStyleStore>(*tables_.format, tables_.journal, TableUse::Given);
  references_ = std::make_unique<TableReferenceStore>(*tables_.bib, TableUse::Given);
  journalNames_ = std::make_unique<TableJournalNameStore>(*tables_.journalName, TableUse::Given);
  settings_ = std::make_unique<IniSettingsStore>(*ini_);
  // Labels are loaded once for the request; an empty folder leaves the map default-built.
  if (!services_.refTypesDir.empty()) labels_ = LabelMap::Load(services_.refTypesDir);
  caseWords_ = std::make_unique<CaseWordFile>(*services_.paths);
  dates_ = std::make_unique<StoredDateReader>(formats_, services_.clock);
  Prompter* prompter = services_.prompter;
  // Without a caller's prompter, an owned NeverAsked answers every question No, so a request never
  // waits on a dialog.
  if (prompter == nullptr) {
    prompter_ = std::make_unique<NeverAsked>();
    prompter = prompter_.get();
  }

  // Unlike the desktop binding, no open-window registry is given here.
  EngineStores stores{styles_.get(), references_.get(), journalNames_.get(), settings_.get(), &labels_};
  stores.natCit = &natCit_;
  stores.caseWords = caseWords_.get();
  stores.formatSettings = &formats_;
  stores.dates = dates_.get();
  EngineOptions options = EngineOptions::FromSettings(*settings_, services_.program);
  options.collationLocale = services_.locale;
  engine_ = std::make_unique<FormattingEngine>(stores, *prompter, options);
  single_ = std::make_unique<SingleRecord>(*engine_, HeaderLines(*services_.paths));
}

RequestCitation::~RequestCitation() = default;

FormattingEngine& RequestCitation::Engine() {
  // The setting is read on every call; only the exact text "yes" turns double-byte formatting on,
  // and a missing key reads as off.
  engine_->formatDoubleByte = settings_->Read("format double byte").value_or("") == "yes";
  return *engine_;
}

SingleRecord& RequestCitation::Single() {
  Engine();
  return *single_;
}

RtfRunConfig RequestCitation::RtfConfig() const {
  RtfRunConfig config;
  config.headerPath = PreviewHeaderPath(*services_.paths);
  // Hidden markers are forced only for the web server program; tools running as Desktop do not get
  // them.
  config.alwaysMark = services_.program == EngineProgram::WebServer;
  return config;
}

}  // namespace lumora::citation::binding
