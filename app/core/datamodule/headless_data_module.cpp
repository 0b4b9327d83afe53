/*
 * The constructor wires install paths, Cancel-answering dialogs, a form registry and an in-memory
 * registry into config_. Start creates the TDataModule1 lazily. Open checks the marker, opens it
 * with openLmrDB and rejects a template fallback. It then builds the lookups, rules, links and
 * recycle store in dependency order, and the destructor tears them down in reverse.
 */
#include "app/core/datamodule/headless_data_module.h"

#include <filesystem>

#include "app/core/links/link_rules.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "app/core/schema_manager.h"
#include "engine/components/molvex_session_list.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::core {

HeadlessDataModule::HeadlessDataModule(const std::string& installDir, std::string password) {
  // The one folder serves as both program folder and instance root.
  paths_ = std::make_unique<sys::InstallPaths>(installDir, installDir);
  // Every prompt is answered Cancel and its line appended to prompts_, which Failure adds to later
  // error messages.
  dialogs_ = std::make_unique<ui::AutoAnswerDialogs>(ui::TAutoAnswer::kCancel,
                                                     [this](const std::string& line) { prompts_.push_back(line); });
  forms_ = std::make_unique<ui::FormRegistry>();
  registry_ = std::make_unique<sys::MemoryRegistryBackend>();
  config_.Paths = paths_.get();
  config_.Dialogs = dialogs_.get();
  config_.OpenFormNames = forms_.get();
  config_.Registry = registry_.get();
  // The password is moved into the lambda, which returns that same text on each call.
  config_.DatabasePassword = [password = std::move(password)] { return password; };
  config_.RecordStartupDatabase = false;
}

HeadlessDataModule::~HeadlessDataModule() {
  // Closing may post pending edits through the handlers: close first.
  if (module_) module_->CloseAllTables();
  // These are released in the reverse of their creation order in Open, each before the objects it
  // was built on.
  recycle_.reset();
  links_.reset();
  rules_.reset();
  lookups_.reset();
  if (module_) {
    module_->DataModule1Destroy();
    module_.reset();
  }
  molvex::Sessions().DeactivateAll();
}

// For example, "X" with two recorded prompts gives "X\nprompt1\nprompt2".
std::string HeadlessDataModule::Failure(const std::string& what) const {
  std::string text = what;
  for (const std::string& line : prompts_) text += "\n" + line;
  return text;
}

TDataModule1& HeadlessDataModule::Module() {
  // Throws until Start has created the module.
  if (!module_) throw HeadlessOpenError("No database is open.");
  return *module_;
}

void HeadlessDataModule::Start() {
  // Repeated calls do nothing; a failed create resets module_, so the next call tries again.
  if (module_) return;
  module_ = std::make_unique<TDataModule1>(config_);
  if (!module_->DataModule1Create()) {
    module_.reset();
    throw HeadlessOpenError(Failure("The data module could not start on the installation \"" +
                                    paths_->InstanceRootFolder() + "\"."));
  }
}

void HeadlessDataModule::NewDatabase(const std::string& marker) {
  Start();
  if (!module_->Schema().newDatabase(marker))
    throw HeadlessOpenError(Failure("The database \"" + marker + "\" cannot be made."));
}

void HeadlessDataModule::Open(const std::string& marker) {
  // rules_ is set only after a successful open, so a second Open throws even for the same marker.
  // A failed Open leaves rules_ empty and may be retried.
  if (rules_) throw HeadlessOpenError("A database is open already.");
  std::error_code ec;
  // A missing path or a folder fails here, before the module is started.
  if (!std::filesystem::is_regular_file(marker, ec))
    throw HeadlessOpenError("There is no database marker \"" + marker + "\".");
  Start();
  // As File | Open Database opens one: the word tables named after it and
  // made when missing, so real-time full-text updating works on posts.
  module_->openLmrDB(marker);
  // A failed open falls back to the template: for a tool that is no open.
  if (!module_->UserDatabaseOpen() || module_->CurrentDatabasePath != marker)
    throw HeadlessOpenError(Failure("The database \"" + marker + "\" cannot be opened."));
  // Lookups come first because the rules, links and recycle store take them, and the rules are
  // bound before the links and recycle store are made.
  lookups_ = std::make_unique<LookupTables>(*module_);
  rules_ = std::make_unique<RecordRules>(*module_, *lookups_);
  rules_->Bind();
  links_ = std::make_unique<LinkRules>(*module_, *rules_, *lookups_);
  recycle_ = std::make_unique<RecycleStore>(*module_, *rules_, *lookups_);
  links_->Bind();
  recycle_->Bind();
  // lastFolders_ is a member declared before links_, so it outlives the pointer handed over here.
  ResetLastFolderPerModule(lastFolders_);
  links_->LastFolderPerModule = &lastFolders_;
}

}  // namespace lumora::core
