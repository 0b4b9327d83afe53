/*
 * Builds user databases for tests from the shipped creation script. CreateUserDatabase registers
 * the password with the session before running the script with link_rec encryption added.
 * CopyUserDatabase builds one database per password in a temporary folder that lasts for the whole
 * test binary, then copies its files into each test's folder.
 */
#include "app/core/tests/user_database_fixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "app/core/creation_script.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "testing/temp_dir.h"

namespace lumora::core::testing {

std::string ReadCreationScript() {
  std::ifstream in(std::string(LUMORA_DATA_DIR "/Global/") + std::string(kCreationScriptName), std::ios::binary);
  // A missing or unreadable script throws instead of running an empty script.
  if (!in) throw std::runtime_error("cannot read the creation script");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void CreateUserDatabase(const std::string& folder, molvex::TMolvexSession& session, const std::string& password) {
  session.AddPassword(password);
  molvex::TMolvexQuery query;
  query.SetSessionName(session.SessionName());
  query.SetDatabaseName(folder + "/");
  query.SetSQLText(AddLinkRecEncryption(ReadCreationScript(), password));
  query.ExecSQL();
}

void CopyUserDatabase(const std::string& folder, const std::string& password) {
  // Maps each password to the temporary folder holding the database built with it; being static,
  // the folders live until the program ends.
  static std::map<std::string, std::unique_ptr<lumora::testing::TempDir>> made;
  std::unique_ptr<lumora::testing::TempDir>& source = made[password];
  if (!source) {
    auto dir = std::make_unique<lumora::testing::TempDir>();
    CreateUserDatabase(dir->path().string(), molvex::DefaultSession(), password);
    // Closed so that every file is complete on disk before it is copied.
    molvex::Sessions().DeactivateAll();
    source = std::move(dir);
  }
  std::filesystem::create_directories(folder);
  // overwrite_existing lets a test copy into a folder whose files already exist, replacing them.
  std::filesystem::copy(source->path(), folder,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace lumora::core::testing
