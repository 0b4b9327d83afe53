#include "app/core/tests/user_database_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/core/creation_script.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"

namespace lumora::core::testing {

std::string ReadCreationScript() {
  std::ifstream in(std::string(LUMORA_DATA_DIR "/Global/") + std::string(kCreationScriptName), std::ios::binary);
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

}  // namespace lumora::core::testing
