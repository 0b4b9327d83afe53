/*
 * Copies one of the build's installation trees into a test folder, entry by entry, and gives each
 * copied file the permission bits of its source. Program files are left out unless they are asked
 * for. The source tree is checked through its ".lumora-install" marker before the target folder is
 * created.
 */
#include "testing/install_tree.h"

#include <stdexcept>

namespace lumora::testing {

namespace fs = std::filesystem;

namespace {

// The program files of a tree, relative to it.
bool IsProgram(const fs::path& relative) {
  const std::string name = relative.generic_string();
  // Compares the generic form, so the separators are "/". Only these three exact relative paths
  // count as programs.
  return name == "lumora" || name == "Lumonet/lumonet" || name == "Tools/lumoaide";
}

}  // namespace

std::string InstallTreeSource(InstallTreeKind kind) {
  return kind == InstallTreeKind::kShipped ? LUMORA_INSTALL_TREE_DIR : LUMORA_INSTALL_TREE_TEST_DIR;
}

std::string CopyInstallTree(const fs::path& folder, InstallTreeKind kind, bool withPrograms) {
  const fs::path source = InstallTreeSource(kind);
  if (!fs::is_regular_file(source / ".lumora-install"))
    throw std::runtime_error("there is no installation tree in " + source.string() + ": build the target " +
                             (kind == InstallTreeKind::kShipped ? "lumora_tree" : "lumora_tree_test"));
  fs::create_directories(folder);
  // A folder that already holds files is refused, so leftovers from another run never mix with the
  // copy.
  if (!fs::is_empty(folder)) throw std::runtime_error("the folder " + folder.string() + " is not empty");
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(source);
    const fs::path target = folder / relative;
    // Directories are created even when empty, so the copy keeps the tree's layout. Anything that
    // is neither a directory nor a regular file is left out.
    if (it->is_directory()) {
      fs::create_directories(target);
    } else if (it->is_regular_file() && (withPrograms || !IsProgram(relative))) {
      // The permissions go with the file: the password file stays 0600.
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
      // The replace option sets exactly the source's bits instead of merging them with whatever
      // the new file was created with.
      fs::permissions(target, it->status().permissions(), fs::perm_options::replace);
    }
  }
  return folder.string();
}

}  // namespace lumora::testing
