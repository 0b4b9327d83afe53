#pragma once
// The registry kept as ini files in one folder of the user's configuration
// ($XDG_CONFIG_HOME/Harnwick Software by default), shared by every program
// that reads the same key.
//
// Files:
//  - current user, "Software\Harnwick Software\<product>\...": one file per
//    product key, "<product>.ini" ("Lumora 8.ini", "Lumoaide 5.ini"); a
//    section per sub-key path below the product ("[MenuBars80]",
//    "[FolderTree]", "[A\B]"), the product key itself being "[\]";
//  - every other key of the current user (other vendors' keys):
//    "Other keys.ini", a section per full key path;
//  - classes root: "Classes.ini", a section per full key path;
//  - local machine: "Local machine.ini", read only: its keys can be read
//    when the file is there, and opening one for writing is refused.
// Names compare without regard to case ("SOFTWARE" and "Software" are one
// key, "lumora 8.ini" is found for "Lumora 8").
//
// Entries: the value name ("@" for the default value) = the value:
//    text             a string that needs no escape
//    sz:<text>        a string with "%", control bytes or blanks at either
//                     end escaped as %HH, or that starts like a prefix
//    dword:0000001e   an integer, 8 hexadecimal digits
//    hex:00,00,01,00  binary bytes
// In names and section names "%", "=", "]", control bytes, blanks at either
// end and a leading ";", "[" or "@" are escaped as %HH.
//
// Writes are atomic and lose nothing between processes: every write reads
// the file anew under an exclusive flock on "<FILE>.lock" beside it (the
// name upper-cased, so every spelling of a key takes one lock), changes
// it and replaces it (temporary file, fsync, rename). Readers keep a parsed
// copy and read the file again when its inode, size or modification time
// changed, so a value written by another program is seen at the next read.
// A damaged file is read as far as it parses; the damage is logged once per
// file (SysLog), never shown.
//
// Thread safety: one mutex guards the parsed copies; it is taken before the
// file lock, never after.

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/sys/ini_file.h"
#include "platform/sys/registry_backend.h"

namespace lumora::sys {

class FileRegistryBackend : public RegistryBackend {
 public:
  // folder holds the store's files; it is made on the first write.
  explicit FileRegistryBackend(std::string folder);

  // $LUMORA_REGISTRY_DIR when set (tests move the whole store with it), else
  // $XDG_CONFIG_HOME/Harnwick Software, else ~/.config/Harnwick Software.
  static std::string DefaultFolder();
  const std::string& Folder() const { return folder_; }

  bool MayOpen(RegistryRoot root, const std::string& key, bool forWriting) override;
  bool KeyExists(RegistryRoot root, const std::string& key) override;
  bool CreateKey(RegistryRoot root, const std::string& key) override;
  bool DeleteKey(RegistryRoot root, const std::string& key) override;
  std::optional<RegistryValue> ReadValue(RegistryRoot root, const std::string& key,
                                         std::string_view name) override;
  bool WriteValue(RegistryRoot root, const std::string& key, std::string_view name,
                  const RegistryValue& value) override;
  bool DeleteValue(RegistryRoot root, const std::string& key, std::string_view name) override;
  std::vector<std::string> ValueNames(RegistryRoot root, const std::string& key) override;
  std::vector<std::string> KeyNames(RegistryRoot root, const std::string& key) override;

 private:
  struct Location {
    std::string file;     // file name in the folder
    std::string section;  // key path below the file's key, "\" for the key itself
    std::string prefix;   // key path of the file's key ("" for hive files)
  };
  struct Cached {
    IniFile ini;
    bool present = false;
    unsigned long long inode = 0, size = 0;
    long long mtimeSec = 0, mtimeNsec = 0;
    bool damageLogged = false;
  };

  Location Locate(RegistryRoot root, const std::string& key);
  // The file's parsed copy, read again when it changed on disk.
  Cached& Current(const std::string& file);
  // Runs change on the file's fresh copy under its lock and writes the file
  // when change made it differ; false when it cannot be written.
  bool Modify(const std::string& file, const std::function<bool(IniFile&)>& change);
  bool ExistsIn(Cached& cached, const std::string& section, bool isFileKey);
  void NoteDamage(Cached& cached, const std::string& file, const std::string& what);
  std::string PathOf(const std::string& file) const;
  std::string LockPathOf(const std::string& file) const;
  // The product keys that have a file, in name order.
  std::vector<std::string> ProductNames() const;

  const std::string folder_;
  std::mutex mutex_;
  std::map<std::string, Cached> files_;  // guarded by mutex_
};

}  // namespace lumora::sys
