/*
 * Keeps registry keys and values in ini files in one folder: a current-user key below the vendor
 * path whose third component passes IsProductName lives in "<product>.ini", the classes and
 * local-machine hives in their own files, everything else in "Other keys.ini". Locate maps a root
 * and key to a file, section and prefix. Reads go through Current, which caches each parsed file
 * until its inode, size or modification time changes; writes go through Modify, which locks the
 * file, rereads it and writes it back. Names are percent-escaped by EncodeName and values typed by
 * EncodeValue; mutex_ guards the cache within the process.
 */
#include "platform/sys/registry_file_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "platform/data/text.h"
#include "platform/sys/disk_names.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/sys_error.h"

namespace lumora::sys {

namespace {

constexpr std::string_view kVendorPath[] = {"Software", "Harnwick Software"};
constexpr const char* kOtherKeysFile = "Other keys.ini";
constexpr const char* kClassesFile = "Classes.ini";
constexpr const char* kLocalMachineFile = "Local machine.ini";
// A normalized key path never is a lone "\", so this section cannot clash with a real key.
constexpr std::string_view kFileKeySection = "\\";
// A product name longer than this is kept in the file of other keys.
constexpr std::size_t kMaxProductNameBytes = 200;

// Splits at every "\" and keeps empty parts; "" gives no parts, "A\B" gives {"A", "B"}.
std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= key.size() && !key.empty()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Joins the parts from index from on; {"Software", "V", "P", "X"} from 3 gives "X".
std::string JoinKey(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += '\\';
    out += parts[i];
  }
  return out;
}

// These base names belong to the hive files, so a product named like one, in any case, stays in
// the file of other keys.
bool IsReservedFileName(std::string_view name) {
  return SameNameText(name, "Other keys") || SameNameText(name, "Classes") ||
         SameNameText(name, "Local machine");
}

// Whether a product key can name a file of its own in the folder.
bool IsProductName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxProductNameBytes && name.front() != '.' &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         !IsReservedFileName(name);
}

// True only for a strict descendant: path "A\B" starts with key "a", but "AB" and "A" do not.
bool StartsWithKey(std::string_view path, std::string_view key) {
  return path.size() > key.size() && path[key.size()] == '\\' &&
         SameNameText(path.substr(0, key.size()), key);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameNameText(text.substr(0, prefix.size()), prefix);
}

const char kHex[] = "0123456789ABCDEF";

// A '%' and two upper-case hex digits: '%' becomes "%25", a tab "%09".
void AppendEscaped(std::string& out, char c) {
  const auto b = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

enum class NameKind { kValueName, kSection };

// Escapes what an ini line could not hold: '%' and control characters always, a space or tab at
// either end, '=' in value names, ']' in section names, and a leading ';' or '[' or, in value
// names, '@', since "@" stands for the empty name. For example the value name " a=b" becomes
// "%20a%3Db".
std::string EncodeName(std::string_view s, NameKind kind) {
  if (kind == NameKind::kValueName && s.empty()) return "@";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool edge = i == 0 || i + 1 == s.size();
    const bool escape = c == '%' || IsControl(c) || (edge && IsSpaceOrTab(c)) ||
                        (kind == NameKind::kValueName && c == '=') ||
                        (kind == NameKind::kSection && c == ']') ||
                        (i == 0 && (c == ';' || c == '[' || (kind == NameKind::kValueName && c == '@')));
    if (escape) AppendEscaped(out, c);
    else out += c;
  }
  return out;
}

// The key path a section names: "\" for the file's own key, else its
// components as NormalizeRegistryKey gives them (a hand-made "[A\\B]" is
// "A\B", "[]" the empty path that names nothing).
std::string SectionKey(std::string_view encoded) {
  const std::string decoded = text::PercentDecoded(encoded);
  return decoded == kFileKeySection ? decoded : NormalizeRegistryKey(decoded);
}

// "@" is the default value's empty name, the reverse of EncodeName.
std::string DecodeValueName(std::string_view s) { return s == "@" ? std::string() : text::PercentDecoded(s); }

std::string EncodeValue(const RegistryValue& value) {
  switch (value.Type) {
    case RegistryDataType::kInteger: {
      // Eight lower-case hex digits of the 32-bit pattern: -1 becomes "dword:ffffffff", 10 becomes
      // "dword:0000000a".
      const auto u = static_cast<std::uint32_t>(value.AsInteger());
      std::string out = "dword:";
      for (int shift = 28; shift >= 0; shift -= 4) out += static_cast<char>(std::tolower(kHex[(u >> shift) & 15]));
      return out;
    }
    case RegistryDataType::kBinary: {
      // Two lower-case hex digits per byte, comma-separated: bytes 0x01, 0xAB become "hex:01,ab";
      // no bytes give "hex:".
      std::string out = "hex:";
      for (std::size_t i = 0; i < value.Data.size(); ++i) {
        const auto b = static_cast<unsigned char>(value.Data[i]);
        if (i > 0) out += ',';
        out += static_cast<char>(std::tolower(kHex[b >> 4]));
        out += static_cast<char>(std::tolower(kHex[b & 15]));
      }
      return out;
    }
    case RegistryDataType::kString:
      break;
  }
  const std::string_view s = value.Data;
  // A string is written bare only when it reads back unchanged: no "sz:", "dword:" or "hex:"
  // prefix in any case, no space or tab at either end, no control character. Otherwise it gets
  // "sz:" and percent escapes, so "hex:1" becomes "sz:hex:1" and " x" becomes "sz:%20x".
  bool plain = !StartsWithNoCase(s, "sz:") && !StartsWithNoCase(s, "dword:") && !StartsWithNoCase(s, "hex:") &&
               (s.empty() || (!IsSpaceOrTab(s.front()) && !IsSpaceOrTab(s.back())));
  for (const char c : s) plain = plain && !IsControl(c);
  if (plain) return std::string(s);
  std::string out = "sz:";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%' || IsControl(c) || ((i == 0 || i + 1 == s.size()) && IsSpaceOrTab(c))) AppendEscaped(out, c);
    else out += c;
  }
  return out;
}

std::optional<RegistryValue> DecodeValue(std::string_view text) {
  if (StartsWithNoCase(text, "dword:")) {
    const std::string_view digits = text.substr(6);
    // One to eight hex digits in either case; more would not fit 32 bits, so the value counts as
    // damaged rather than being cut.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t u = 0;
    for (const char c : digits) {
      const int d = text::HexDigitValue(c);
      if (d < 0) return std::nullopt;
      u = u << 4 | static_cast<std::uint32_t>(d);
    }
    return RegistryValue::Integer(static_cast<std::int32_t>(u));
  }
  if (StartsWithNoCase(text, "hex:")) {
    std::string bytes;
    std::string_view rest = text.substr(4);
    while (!rest.empty()) {
      // Hex pairs separated by single commas; an odd digit, a trailing comma or any other
      // separator rejects the whole value.
      if (rest.size() < 2 || text::HexDigitValue(rest[0]) < 0 || text::HexDigitValue(rest[1]) < 0) return std::nullopt;
      bytes += static_cast<char>(text::HexDigitValue(rest[0]) * 16 + text::HexDigitValue(rest[1]));
      rest.remove_prefix(2);
      if (!rest.empty()) {
        if (rest.front() != ',' || rest.size() == 1) return std::nullopt;
        rest.remove_prefix(1);
      }
    }
    return RegistryValue::Binary(bytes);
  }
  if (StartsWithNoCase(text, "sz:")) return RegistryValue::String(text::PercentDecoded(text.substr(3)));
  // Text without a known prefix is a bare string, taken as it stands.
  return RegistryValue::String(text);
}

// Adds name to names unless it is there in any case.
void AddUnique(std::vector<std::string>& names, std::string name) {
  for (const auto& n : names) {
    if (SameNameText(n, name)) return;
  }
  names.push_back(std::move(name));
}

// Holds an exclusive, blocking flock on a lock file while the object lives; the wait is retried
// after EINTR, and any other failure leaves Held false.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

FileRegistryBackend::FileRegistryBackend(std::string folder) : folder_(std::move(folder)) {}

std::string FileRegistryBackend::DefaultFolder() {
  // LUMORA_REGISTRY_DIR wins when set; then an absolute XDG_CONFIG_HOME; then an absolute HOME or
  // the passwd home, plus "/.config", else "/tmp/.config". Relative environment values are
  // ignored.
  if (const char* dir = ::getenv("LUMORA_REGISTRY_DIR"); dir != nullptr && dir[0] != '\0') return dir;
  std::string config;
  if (const char* xdg = ::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = ::getenv("HOME");
    std::string homeDir = home != nullptr && home[0] == '/' ? home : "";
    if (homeDir.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) homeDir = pw->pw_dir;
    }
    config = (homeDir.empty() ? std::string("/tmp") : homeDir) + "/.config";
  }
  return config + "/Harnwick Software";
}

std::string FileRegistryBackend::PathOf(const std::string& file) const { return folder_ + "/" + file; }

// With a vendor component V, the current-user key "Software\V\Prod\Opts" maps to file "Prod.ini",
// section "Opts" and prefix "Software\V\Prod"; "Software\V\Prod" itself maps to section "\". Other
// keys keep their whole path as section, the empty key "\".
FileRegistryBackend::Location FileRegistryBackend::Locate(RegistryRoot root, const std::string& key) {
  Location loc;
  if (root == RegistryRoot::kClassesRoot) loc.file = kClassesFile;
  else if (root == RegistryRoot::kLocalMachine) loc.file = kLocalMachineFile;
  else loc.file = kOtherKeysFile;
  loc.section = key.empty() ? std::string(kFileKeySection) : key;
  if (root != RegistryRoot::kCurrentUser) return loc;
  const std::vector<std::string> parts = SplitKey(key);
  if (parts.size() >= 3 && SameNameText(parts[0], kVendorPath[0]) &&
      SameNameText(parts[1], kVendorPath[1]) && IsProductName(parts[2])) {
    const std::string given = parts[2] + ".ini";
    // A file already there under another case is reused, so "prod" and "Prod" share one file.
    const std::string found = FindEntryIgnoringCase(folder_, given);
    loc.file = found.empty() ? given : found;
    loc.section = parts.size() == 3 ? std::string(kFileKeySection) : JoinKey(parts, 3);
    loc.prefix = JoinKey(std::vector<std::string>(parts.begin(), parts.begin() + 3), 0);
  }
  return loc;
}

void FileRegistryBackend::NoteDamage(Cached& cached, const std::string& file, const std::string& what) {
  if (cached.damageLogged) return;
  cached.damageLogged = true;
  SysLog("registry store: " + PathOf(file) + " is damaged (" + what + "); it is read as far as it parses");
}

// A missing file empties the cached copy; a file whose inode, size and modification time to the
// nanosecond all match is served from the cache; any other is parsed again. damageLogged is never
// cleared, so each file's damage is logged at most once.
FileRegistryBackend::Cached& FileRegistryBackend::Current(const std::string& file) {
  Cached& cached = files_[file];
  struct stat st {};
  if (::stat(PathOf(file).c_str(), &st) != 0) {
    if (cached.present) {
      cached.ini = IniFile();
      cached.present = false;
    }
    return cached;
  }
  if (cached.present && cached.inode == st.st_ino && cached.size == static_cast<unsigned long long>(st.st_size) &&
      cached.mtimeSec == st.st_mtim.tv_sec && cached.mtimeNsec == st.st_mtim.tv_nsec) {
    return cached;
  }
  cached.ini = IniFile(PathOf(file));
  cached.present = true;
  cached.inode = st.st_ino;
  cached.size = static_cast<unsigned long long>(st.st_size);
  cached.mtimeSec = st.st_mtim.tv_sec;
  cached.mtimeNsec = st.st_mtim.tv_nsec;
  if (const std::size_t bad = cached.ini.IgnoredLineCount(); bad > 0) {
    NoteDamage(cached, file, std::to_string(bad) + " unreadable lines");
  }
  return cached;
}

std::string FileRegistryBackend::LockPathOf(const std::string& file) const {
  // One lock per file whatever the case its name was asked in.
  const std::string base = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
  return PathOf(Utf8UpperCase(base) + ".lock");
}

// change edits a copy read anew from disk and returns whether it changed anything; false skips the
// write and still answers true. Only a failed lock or a failed write answers false.
bool FileRegistryBackend::Modify(const std::string& file, const std::function<bool(IniFile&)>& change) {
  std::error_code ec;
  // The lock file lives in the folder, so the folder must exist before FileLock opens it.
  std::filesystem::create_directories(folder_, ec);
  FileLock lock(LockPathOf(file));
  if (!lock.Held()) return false;
  // Read anew under the lock: another process may have written a moment
  // ago, or made the file in another case.
  const std::string existing = FindEntryIgnoringCase(folder_, file);
  const std::string actual = existing.empty() ? file : existing;
  // The file found under another case is about to be rewritten, so its cache entry is made stale
  // as well.
  if (actual != file) files_[actual].present = false;
  IniFile fresh(PathOf(actual));
  if (!change(fresh)) return true;
  try {
    fresh.UpdateFile();
  } catch (const ESysFileError&) {
    return false;
  }
  files_[file].present = false;  // the next read takes the new file
  return true;
}

// A product key exists as soon as its file does; any other key exists when a section names it or
// one of its descendants. Sections that decode to an empty path name nothing and are skipped.
bool FileRegistryBackend::ExistsIn(Cached& cached, const std::string& section, bool isFileKey) {
  if (isFileKey && cached.present) return true;
  for (const std::string& encoded : cached.ini.ReadSections()) {
    const std::string s = SectionKey(encoded);
    if (s.empty()) continue;
    if (SameNameText(s, section) || (!isFileKey && StartsWithKey(s, section)) ||
        (isFileKey && s != kFileKeySection)) {
      return true;
    }
  }
  return false;
}

// Only writing to the local-machine hive is refused; the key is not looked at.
bool FileRegistryBackend::MayOpen(RegistryRoot root, const std::string& key, bool forWriting) {
  return !(forWriting && root == RegistryRoot::kLocalMachine);
}

bool FileRegistryBackend::KeyExists(RegistryRoot root, const std::string& key) {
  if (key.empty()) return true;  // the hive itself
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  // True for a product key itself, whose values sit in its file's "\" section.
  const bool isFileKey = !loc.prefix.empty() && loc.section == kFileKeySection;
  if (ExistsIn(Current(loc.file), loc.section, isFileKey)) return true;
  if (root != RegistryRoot::kCurrentUser) return false;
  // "Software" is always there; the vendor's key once a product has a file.
  if (SameNameText(key, kVendorPath[0])) return true;
  if (SameNameText(key, std::string(kVendorPath[0]) + "\\" + std::string(kVendorPath[1]))) {
    // The vendor key has no section of its own; it exists while any product file does.
    return !ProductNames().empty();
  }
  return false;
}

// Base names of ".ini" entries that pass IsProductName, which leaves out the hive files; names
// equal but for case are listed once, and the list is sorted bytewise.
std::vector<std::string> FileRegistryBackend::ProductNames() const {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder_.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= 4 || entry.substr(entry.size() - 4) != ".ini") continue;
    const std::string_view product = entry.substr(0, entry.size() - 4);
    if (IsProductName(product)) AddUnique(names, std::string(product));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Adds an empty section for the key; a key whose section already exists answers true without a
// write.
bool FileRegistryBackend::CreateKey(RegistryRoot root, const std::string& key) {
  if (key.empty()) return true;
  if (!MayOpen(root, key, true)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  const std::string section = EncodeName(loc.section, NameKind::kSection);
  return Modify(loc.file, [&](IniFile& ini) {
    if (ini.SectionExists(section)) return false;
    ini.AddSection(section);
    return true;
  });
}

bool FileRegistryBackend::DeleteKey(RegistryRoot root, const std::string& key) {
  // KeyExists takes mutex_ itself and std::mutex is not recursive, so it runs before the guard
  // below.
  if (key.empty() || !MayOpen(root, key, true) || !KeyExists(root, key)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  if (!loc.prefix.empty() && loc.section == kFileKeySection) {
    // The product key itself: its whole file goes.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    FileLock lock(LockPathOf(loc.file));
    if (!lock.Held()) return false;
    files_[loc.file].present = false;
    // Deleting a product key removes its whole file under its lock; a file already gone counts as
    // deleted.
    return ::unlink(PathOf(loc.file).c_str()) == 0 || errno == ENOENT;
  }
  return Modify(loc.file, [&](IniFile& ini) {
    bool changed = false;
    for (const std::string& encoded : ini.ReadSections()) {
      const std::string s = SectionKey(encoded);
      // Erases the key's section and those of its descendants: deleting "A" removes "[A]" and
      // "[A\B]" but not "[AB]".
      if (SameNameText(s, loc.section) || StartsWithKey(s, loc.section)) {
        ini.EraseSection(encoded);
        changed = true;
      }
    }
    return changed;
  });
}

std::optional<RegistryValue> FileRegistryBackend::ReadValue(RegistryRoot root, const std::string& key,
                                                            std::string_view name) {
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  Cached& cached = Current(loc.file);
  const std::string section = EncodeName(loc.section, NameKind::kSection);
  const std::string encodedName = EncodeName(name, NameKind::kValueName);
  if (!cached.ini.ValueExists(section, encodedName)) return std::nullopt;
  // A missing value is nullopt; a present one that does not decode is logged as damage and is
  // nullopt too.
  auto value = DecodeValue(cached.ini.ReadString(section, encodedName, {}));
  if (!value) NoteDamage(cached, loc.file, "a value of an unknown form");
  return value;
}

bool FileRegistryBackend::WriteValue(RegistryRoot root, const std::string& key, std::string_view name,
                                     const RegistryValue& value) {
  if (!MayOpen(root, key, true)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  const std::string section = EncodeName(loc.section, NameKind::kSection);
  const std::string encodedName = EncodeName(name, NameKind::kValueName);
  const std::string text = EncodeValue(value);
  return Modify(loc.file, [&](IniFile& ini) {
    ini.WriteString(section, encodedName, text);
    // The file is written only when IniFile reports itself modified, so writing the same text
    // again leaves it untouched.
    return ini.Modified();
  });
}

bool FileRegistryBackend::DeleteValue(RegistryRoot root, const std::string& key, std::string_view name) {
  if (!MayOpen(root, key, true)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  const std::string section = EncodeName(loc.section, NameKind::kSection);
  const std::string encodedName = EncodeName(name, NameKind::kValueName);
  bool existed = false;
  const bool written = Modify(loc.file, [&](IniFile& ini) {
    existed = ini.ValueExists(section, encodedName);
    ini.DeleteKey(section, encodedName);
    return existed;
  });
  // True only when the value was there and the write succeeded; deleting a missing value answers
  // false without writing.
  return existed && written;
}

std::vector<std::string> FileRegistryBackend::ValueNames(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  std::vector<std::string> names;
  for (const std::string& encoded :
       Current(loc.file).ini.ReadSection(EncodeName(loc.section, NameKind::kSection))) {
    // Value names come in the section's order in the file, with "@" decoded to the empty default
    // name.
    names.push_back(DecodeValueName(encoded));
  }
  return names;
}

std::vector<std::string> FileRegistryBackend::KeyNames(RegistryRoot root, const std::string& key) {
  std::vector<std::string> names;
  // For the current user the top of the vendor path has no sections, so it is listed here:
  // "Software" under the hive, the vendor under "Software" once any product file exists, and each
  // product under the vendor key.
  if (root == RegistryRoot::kCurrentUser) {
    const std::string vendor = std::string(kVendorPath[0]) + "\\" + std::string(kVendorPath[1]);
    if (key.empty()) AddUnique(names, std::string(kVendorPath[0]));
    if (SameNameText(key, kVendorPath[0]) && !ProductNames().empty()) AddUnique(names, std::string(kVendorPath[1]));
    if (SameNameText(key, vendor)) {
      for (auto& product : ProductNames()) AddUnique(names, product);
    }
  }
  std::lock_guard<std::mutex> guard(mutex_);
  const Location loc = Locate(root, key);
  // The hive root and a product key both use section "\", so every other section of the file lies
  // below them.
  const bool wholeFile = loc.section == kFileKeySection;
  for (const std::string& encoded : Current(loc.file).ini.ReadSections()) {
    const std::string s = SectionKey(encoded);
    std::string rest;
    if (wholeFile) {
      if (s == kFileKeySection) continue;
      rest = s;
    } else if (StartsWithKey(s, loc.section)) {
      rest = s.substr(loc.section.size() + 1);
    } else {
      continue;
    }
    // The first component of the rest is the direct child: "A\B" and "a\C" below the root give one
    // child "A".
    const std::string child = rest.substr(0, rest.find('\\'));
    if (!child.empty()) AddUnique(names, child);
  }
  return names;
}

}  // namespace lumora::sys
