#pragma once
// A user database made by the shipped creation script
// (data/Global/database_create.sql), with link_rec encrypted by the tests'
// own database password, as a new database of the program is made.

#include <string>

namespace molvex {
class TMolvexSession;
}

namespace lumora::core::testing {

// The tests' database password. It lives only under the tests; an
// installation configures its own (LUMORA_DB_PASSWORD or a password file).
inline constexpr const char* kCreationTestPassword = "lumora-test-pw";

// The shipped creation script as it stands in data/Global.
std::string ReadCreationScript();

// Runs the creation script, link_rec's encryption added, in folder through
// a query of session. The session gets the password first: the script
// itself opens link_rec again to index it.
void CreateUserDatabase(const std::string& folder, molvex::TMolvexSession& session,
                        const std::string& password = kCreationTestPassword);

// Copies into folder (made if missing) a user database that the creation
// script made once per test binary and password: running the script is the
// slow part of a test, copying its files is not.
void CopyUserDatabase(const std::string& folder, const std::string& password = kCreationTestPassword);

}  // namespace lumora::core::testing
