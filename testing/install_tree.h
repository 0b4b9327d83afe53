#pragma once
// A fresh installation for a test: a copy of an installation tree that the
// build made with tools/make-install (build/.../tree, or tree-test with the
// test fixtures of tests/data/install-fixtures) in a folder of the test's
// own, so that what the test writes never reaches the shared tree. The
// trees carry the tests' development password (kInstallTreePassword) in
// their ".db-password".
//
// A test binary that uses it depends on the build target that makes the
// tree: add_dependencies(NAME_tests lumora_tree) (lumora_tree_test for
// the tree with the fixtures).

#include <filesystem>
#include <string>

namespace lumora::testing {

enum class InstallTreeKind {
  kShipped,           // what users get
  kWithTestFixtures,  // and the test fixtures
};

// The password of the build's trees (make-install --dev-secret).
inline constexpr const char* kInstallTreePassword = "lumora-test-pw";

// The build's tree of the kind.
std::string InstallTreeSource(InstallTreeKind kind);

// Copies the build's tree of the kind into folder (made when missing; it
// must be empty) and returns folder as a string. The programs stay behind
// unless withPrograms: tests run the build's own. Throws
// std::runtime_error when the tree has not been made.
std::string CopyInstallTree(const std::filesystem::path& folder, InstallTreeKind kind = InstallTreeKind::kShipped,
                            bool withPrograms = false);

}  // namespace lumora::testing
