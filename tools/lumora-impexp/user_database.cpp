/*
 * Creates new user databases and opens existing ones outside the desktop program. MakeUserDatabase
 * runs a creation script in an empty folder and then writes the folder's marker. UserDatabaseHost
 * builds a throw-away instance root in which Global links to the given global folder and a
 * start-up file names the database's marker. It then hands a data module an in-memory registry,
 * auto-answered dialogs and recording windows. Lookups, record rules, link rules and the recycle
 * store are built and bound in dependency order. Close tears them down in reverse and deactivates
 * every engine session.
 */
#include "tools/lumora-impexp/user_database.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/core/creation_script.h"
#include "app/core/database_marker.h"
#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/datamodule/recording_fakes.h"
#include "app/core/links/link_rules.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::tools {

namespace fs = std::filesystem;

namespace {

// Makes the path absolute and normalized, then strips trailing slashes but keeps a lone "/". For
// example, "./db/" run from "/w" gives "/w/db". Callers append "/" themselves, so the result never
// ends in one unless it is the root.
std::string FolderOf(const std::string& folder) {
  std::string name = fs::absolute(folder).lexically_normal().string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// A private folder removed with everything in it at the end.
class TempRoot {
 public:
  // mkdtemp replaces the trailing XXXXXX of the pattern in place and creates the folder, so path_
  // holds the real name only after it succeeds.
  TempRoot() {
    std::string pattern = (fs::temp_directory_path() / "lumora-impexp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("A temporary folder cannot be made.");
    path_ = pattern;
  }
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind silently.
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string ConfiguredDatabasePassword() {
  return core::ReadDatabaseSecret(core::DatabaseSecretSourcesFromEnvironment());
}

// The script is read first, so a missing script fails before any folder is created. The password
// is registered with the default session before the script runs. The returned name is the
// normalized folder with one trailing "/".
std::string MakeUserDatabase(const std::string& folder, const std::string& scriptPath, const std::string& password) {
  std::string script;
  if (!sys::ReadFileBytes(scriptPath, script)) throw std::runtime_error("There is no \"" + scriptPath + "\".");
  const std::string dir = FolderOf(folder);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("The folder \"" + folder + "\" cannot be made: " + ec.message());
  // Checked after create_directories, so an existing folder is accepted only when it is empty, and
  // no existing database is written over.
  if (!fs::is_empty(dir)) throw std::runtime_error("The folder \"" + folder + "\" is not empty.");
  molvex::DefaultSession().AddPassword(password);
  {
    molvex::TMolvexQuery query;
    query.SetDatabaseName(dir + "/");
    query.SetSQLText(core::AddLinkRecEncryption(script, password));
    query.ExecSQL();
  }
  const std::string marker = dir + "/" + kUserDatabaseMarker;
  // The marker records its own path, the backup folder beside it and the current schema text, and
  // is saved at that same path.
  core::DatabaseMarker({marker, dir + "/backup", core::kCurrentSchemaText}).Save(marker);
  return dir + "/";
}

// Members are built in declaration order and destroyed in reverse, so root, the temporary folder,
// goes last, after everything that points into it.
struct UserDatabaseHost::Parts {
  TempRoot root;
  std::unique_ptr<sys::InstallPaths> paths;
  std::vector<std::string> messages;
  // Each dialog line is tab-separated as kind, caption, text, buttons and answer, and only the
  // text is kept. For example, "Info\tSave\tDisk full\tOK\tOK" gives "Disk full". A line with
  // fewer than two tabs is kept whole, and with no third tab the rest of the line is kept.
  ui::AutoAnswerDialogs dialogs{ui::TAutoAnswer::kOk, [this](const std::string& line) {
                                  // kind, caption, text, buttons, answer: keep the text.
                                  std::size_t a = line.find('\t');
                                  // a moves from the first tab to the second, or stays npos.
                                  a = a == std::string::npos ? a : line.find('\t', a + 1);
                                  const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
                                  messages.push_back(a == std::string::npos ? line : line.substr(a + 1, b - a - 1));
                                }};
  ui::FormRegistry forms;
  sys::MemoryRegistryBackend registry;
  core::RecordingWindows windows;
  sys::FormatSettings format;
  std::unique_ptr<core::TDataModule1> module;
  std::unique_ptr<core::LookupTables> lookups;
  std::unique_ptr<core::RecordRules> rules;
  std::unique_ptr<core::LinkRules> links;
  std::unique_ptr<core::RecycleStore> recycle;
  TStringList lastFolders;
};

// A destructor does not run when a constructor throws, so Close is called here to release whatever
// Open had already opened before the exception is rethrown.
UserDatabaseHost::UserDatabaseHost(const std::string& globalDir, const std::string& databaseDir,
                                   sys::FormatSettings format)
    : parts_(std::make_unique<Parts>()) {
  try {
    Open(globalDir, databaseDir, std::move(format));
  } catch (...) {
    Close();
    throw;
  }
}

void UserDatabaseHost::Open(const std::string& globalDir, const std::string& databaseDir, sys::FormatSettings format) {
  Parts& p = *parts_;
  p.format = std::move(format);
  const std::string global = FolderOf(globalDir);
  const std::string db = FolderOf(databaseDir);
  if (!fs::is_directory(global)) throw std::runtime_error("The folder \"" + globalDir + "\" does not exist.");
  if (!fs::is_directory(db)) throw std::runtime_error("The folder \"" + databaseDir + "\" does not exist.");
  const std::string marker = db + "/" + kUserDatabaseMarker;
  // A missing marker is created with the default backup folder; an existing one is left as it is.
  if (!fs::is_regular_file(marker))
    core::DatabaseMarker({marker, db + "/backup", core::kCurrentSchemaText}).Save(marker);

  // The instance root: Global/ the global database; the program folder
  // beside it holds the start-up file naming the marker, so nothing is
  // written into the global database's folder.
  const std::string root = p.root.path() + "/root";
  const std::string program = p.root.path() + "/program";
  // index holds the word tables. The symlink makes the given global folder appear as Global inside
  // the instance root without copying it; a failure throws and reaches the constructor's catch.
  fs::create_directories(root + "/index");
  fs::create_directories(program + "/Global");
  fs::create_directory_symlink(global, root + "/Global");
  // The start-up file holds the same marker contents, so the data module is led to this database's
  // marker.
  core::DatabaseMarker({marker, db + "/backup", core::kCurrentSchemaText}).Save(program + "/Global/dbReOpen.txt");
  p.paths = std::make_unique<sys::InstallPaths>(program, root);

  const std::string password = ConfiguredDatabasePassword();
  core::TDataModuleConfig config;
  config.Paths = p.paths.get();
  config.Dialogs = &p.dialogs;
  config.OpenFormNames = &p.forms;
  config.Registry = &p.registry;
  config.MainFrame = &p.windows.MainFrame;
  config.Windows = p.windows.Windows();
  // The password is captured by value, so the callback stays valid after Open returns.
  config.DatabasePassword = [password] { return password; };
  // The database is opened as it stands; upgrading is lumora-admin's.
  config.UpgradeDatabase = [](const std::string&) {};
  p.module = std::make_unique<core::TDataModule1>(config);
  core::TDataModule1& dm = *p.module;
  // The global database opens first. The reason given is the last message the auto-answered
  // dialogs collected, if any.
  if (!dm.DataModule1Create())
    throw std::runtime_error("The global database \"" + globalDir + "\" cannot be opened" +
                             (p.messages.empty() ? std::string(".") : ": " + p.messages.back()));
  // The local database is opened from its marker path before UserDatabaseOpen reports whether that
  // worked.
  dm.OpenLocalDB(marker);
  if (!dm.UserDatabaseOpen())
    throw std::runtime_error("The database \"" + databaseDir + "\" cannot be opened" +
                             (p.messages.empty() ? std::string(".") : ": " + p.messages.back()));
  dm.SetRealTimeFullText(false);
  // Construction order follows dependencies: lookups before rules, and rules and lookups before
  // links and recycle. Format is set on the rules before they are bound.
  p.lookups = std::make_unique<core::LookupTables>(dm);
  p.rules = std::make_unique<core::RecordRules>(dm, *p.lookups);
  p.rules->Format = p.format;
  p.rules->Bind();
  p.links = std::make_unique<core::LinkRules>(dm, *p.rules, *p.lookups);
  p.recycle = std::make_unique<core::RecycleStore>(dm, *p.rules, *p.lookups);
  p.links->Bind();
  p.recycle->Bind();
  // The list is reset and then lent to the link rules by pointer. It lives in Parts, so the
  // pointer stays valid for the host's lifetime.
  core::ResetLastFolderPerModule(p.lastFolders);
  p.links->LastFolderPerModule = &p.lastFolders;
}

UserDatabaseHost::~UserDatabaseHost() { Close(); }

// Tables are closed first, then the bound objects are released in reverse order of creation before
// the module itself is destroyed. Sessions are deactivated even when the module was never made,
// for example after a failed Open. A second call skips the module part because module is then
// null.
void UserDatabaseHost::Close() {
  if (parts_->module) {
    parts_->module->CloseAllTables();
    parts_->recycle.reset();
    parts_->links.reset();
    parts_->rules.reset();
    parts_->lookups.reset();
    parts_->module->DataModule1Destroy();
    parts_->module.reset();
  }
  molvex::Sessions().DeactivateAll();
}

// No null checks: a host that finished construction has every one of these set, because Open
// throws otherwise.
core::TDataModule1& UserDatabaseHost::Module() { return *parts_->module; }
core::LinkRules& UserDatabaseHost::Links() { return *parts_->links; }
TStringList& UserDatabaseHost::LastFolders() { return parts_->lastFolders; }
const sys::FormatSettings& UserDatabaseHost::Format() const { return parts_->format; }
const std::vector<std::string>& UserDatabaseHost::Messages() const { return parts_->messages; }

}  // namespace lumora::tools
