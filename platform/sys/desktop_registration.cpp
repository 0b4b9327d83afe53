/*
 * Writes the per-user desktop registration of the program and the matching registry entries. The
 * desktop entry, the MIME package XML and the merged mimeapps.list are first built as strings,
 * then each is written atomically under the data and config homes that the constructor resolves.
 * Register runs the steps in a fixed order and stops at the first file that fails, leaving error_
 * set. The database update tools run only when HasTool finds them, and the registry entries are
 * written last without affecting the result. DesktopExecValue and MergeMimeAppsList are pure text
 * functions, so file contents can be checked without touching the disk.
 */
#include "platform/sys/desktop_registration.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/data/text.h"
#include "platform/sys/registry_store.h"
#include "platform/sys/text_file.h"

namespace lumora::sys {

// One row per registered extension. MimePackageText writes one mime-type element per row, and
// MimeTypes lists their MIME types in this order, followed by the scheme type.
const RegisteredFileType kRegisteredFileTypes[kRegisteredFileTypeCount] = {
    {".lsl", "application/x-lumora-localdb", "Lumora Local Database"},
    {".lsr", "application/x-lumora-remotedb", "Lumora Remote Database"},
    {".lrf", "application/x-lumora-refer", "Lumora Refer File"},
    {".ltf", "application/x-lumora-tag", "Lumora Tag File"},
    {".ris", "application/x-research-info-systems", "RIS Formatted File"},
    {".enw", "application/x-endnote-refer", "EndNote Import file"},
    {".ciw", "application/x-inst-for-scientific-info", "ISI Common Export Format"},
    {".ovd", "application/x-bibliographic", "OVID Direct"},
};

namespace {

// Takes the folder an XDG variable names when it holds an absolute path. Otherwise it uses HOME
// plus fallback, or /tmp plus fallback when HOME is unset or relative. For example, with
// XDG_DATA_HOME unset and HOME=/home/u, the data home is /home/u/.local/share.
std::string HomeFolder(const char* variable, const char* fallback) {
  if (const char* xdg = ::getenv(variable); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = ::getenv("HOME");
  return std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + fallback;
}

// Splits PATH at each colon and reports whether dir/tool is executable in any non-empty entry.
// Empty entries, as in "a::b" or a trailing colon, are skipped rather than read as the current
// folder.
bool OnPath(const std::string& tool) {
  const char* path = ::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // When no colon remains, substr(0, npos) took the whole rest as the last entry, so rest
    // empties and the loop ends.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// True for an empty line or one of only blanks, tabs and line breaks; used to find where a
// section's trailing blank lines begin.
bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Escapes the characters that would break XML text or a double-quoted attribute. Only descriptions
// pass through it; extensions and MIME types are inserted as they are.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

// Builds the quoted argument first, then escapes that again as a string value. For /opt/a$b, the
// argument is "/opt/a\$b" %u and the returned value is "/opt/a\\$b" %u. An empty result is what
// Register treats as a path that cannot be registered.
std::string DesktopExecValue(std::string_view programPath) {
  std::string argument = "\"";
  for (const char c : programPath) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    if (c == '"' || c == '`' || c == '$' || c == '\\') argument.push_back('\\');
    // A % is doubled so that it is not read as a field code such as %u.
    if (c == '%') argument.push_back('%');
    argument.push_back(c);
  }
  argument += "\" %u";
  // The Exec key is a string value, whose "\" is itself escaped.
  std::string value;
  for (const char c : argument) {
    if (c == '\\') value += "\\\\";
    else value.push_back(c);
  }
  return value;
}

// Splits existing into lines that keep their own breaks. Lines of the first [Default Applications]
// section whose key is one of mimeTypes are rewritten. Keys still missing are inserted before that
// section's trailing blank lines, or into a new section appended at the end.
std::string MergeMimeAppsList(std::string_view existing, const std::vector<std::string>& mimeTypes,
                              std::string_view desktopEntry) {
  // Lines with their own breaks, so untouched lines come back byte for byte.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < existing.size();) {
    const std::size_t nl = existing.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? existing.size() : nl + 1;
    lines.emplace_back(existing.substr(at, end - at));
    at = end;
  }
  // A last line without a break gets one, so an appended section starts on a line of its own.
  if (!lines.empty() && lines.back().back() != '\n') lines.back().push_back('\n');
  const auto ourLine = [&](const std::string& type) { return type + "=" + std::string(desktopEntry) + ";\n"; };

  // done[t] marks mimeTypes[t] as already written, so a second occurrence of that key in the
  // section is blanked instead of written twice.
  std::vector<bool> done(mimeTypes.size(), false);
  // Stays at lines.size() when the found section runs to the end of the text; later it is moved
  // back over trailing blank lines.
  std::size_t sectionEnd = lines.size();
  bool inSection = false;
  bool found = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The line without its break and without outer blanks, tabs and carriage returns, so "[Default
    // Applications] \r" still matches the header.
    const std::string line = std::string(text::TrimmedOf(lines[i].substr(0, lines[i].size() - 1), " \t\r"));
    if (!line.empty() && line[0] == '[') {
      // Any header ends the current section. sectionEnd keeps that header's index, so insertions
      // land before it.
      if (inSection) {
        sectionEnd = i;
        inSection = false;
      }
      // Only the first [Default Applications] section is edited; a later one is passed over like
      // any other section.
      if (line == "[Default Applications]" && !found) {
        inSection = found = true;
      }
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find('=');
    // Comments and other lines without '=' are kept unchanged.
    if (eq == std::string::npos) continue;
    const std::string key = std::string(text::TrimmedOf(line.substr(0, eq), " \t\r"));
    for (std::size_t t = 0; t < mimeTypes.size(); ++t) {
      if (key == mimeTypes[t]) {
        lines[i] = done[t] ? std::string() : ourLine(mimeTypes[t]);  // a repeated key of ours goes
        done[t] = true;
      }
    }
  }
  std::vector<std::string> added;
  for (std::size_t t = 0; t < mimeTypes.size(); ++t)
    if (!done[t]) added.push_back(ourLine(mimeTypes[t]));
  // With no such section, the additions go under a new header at the end. A blank line is put
  // before the header unless the text is empty or already ends in a blank line.
  if (!found) {
    if (!lines.empty() && !IsBlank(lines.back())) lines.emplace_back("\n");
    lines.emplace_back("[Default Applications]\n");
    sectionEnd = lines.size();
  } else {
    // Before the blank lines that end the section.
    while (sectionEnd > 0 && IsBlank(lines[sectionEnd - 1])) --sectionEnd;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), added.begin(), added.end());
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

// Resolves the two homes once, so DataHome() and ConfigHome() report the folders Register will
// use. Empty Run and HasTool are filled with SpawnDetached and the PATH search, so tests can pass
// their own instead.
DesktopRegistration::DesktopRegistration(DesktopRegistrationOptions options) : options_(std::move(options)) {
  dataHome_ = options_.DataHome.empty() ? HomeFolder("XDG_DATA_HOME", "/.local/share") : options_.DataHome;
  configHome_ = options_.ConfigHome.empty() ? HomeFolder("XDG_CONFIG_HOME", "/.config") : options_.ConfigHome;
  if (!options_.Run) options_.Run = SpawnDetached;
  if (!options_.HasTool) options_.HasTool = OnPath;
}

// The scheme type comes after the file types, so the desktop entry and mimeapps.list claim it
// along with them.
std::vector<std::string> DesktopRegistration::MimeTypes() {
  std::vector<std::string> types;
  for (const RegisteredFileType& t : kRegisteredFileTypes) types.emplace_back(t.MimeType);
  types.emplace_back(kSchemeMimeType);
  return types;
}

// The MimeType value has a ';' after each type, the list form of desktop entries. Register checks
// that DesktopExecValue is non-empty before this text is written.
std::string DesktopRegistration::DesktopEntryText() const {
  std::string mime;
  for (const std::string& t : MimeTypes()) mime += t + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumora\n"
         "GenericName=Reference Manager\n"
         "Comment=References, notes and research projects\n"
         "Exec=" + DesktopExecValue(options_.ProgramPath) + "\n"
         "Terminal=false\n"
         "Categories=Office;Education;\n"
         "MimeType=" + mime + "\n";
}

// Each glob is '*' followed by the extension, so files named *.lsl match the first row's type.
std::string DesktopRegistration::MimePackageText() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const RegisteredFileType& t : kRegisteredFileTypes) {
    xml += std::string("  <mime-type type=\"") + t.MimeType + "\">\n";
    xml += "    <comment>" + XmlEscape(t.Description) + "</comment>\n";
    xml += std::string("    <glob pattern=\"*") + t.Extension + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  return xml;
}

// Creates the parent folders first and ignores errors there, since a failed write reports them. On
// failure, error_ names the path together with the message for the current errno.
bool DesktopRegistration::WriteFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  if (WriteFileAtomically(path, text)) return true;
  error_ = "Cannot write \"" + path + "\": " + std::strerror(errno) + ".";
  return false;
}

// Clears the previous error and checks the path. It then writes the desktop entry, the MIME
// package and mimeapps.list in that order; the first failure returns false and leaves the earlier
// files in place.
bool DesktopRegistration::Register() {
  error_.clear();
  // A relative path, or one that DesktopExecValue rejects, is refused before anything is written.
  if (options_.ProgramPath.empty() || options_.ProgramPath[0] != '/' || DesktopExecValue(options_.ProgramPath).empty()) {
    error_ = "The program path \"" + options_.ProgramPath + "\" cannot be registered.";
    return false;
  }
  const std::string applications = dataHome_ + "/applications";
  const std::string mime = dataHome_ + "/mime";
  if (!WriteFile(applications + "/" + kDesktopEntryName, DesktopEntryText())) return false;
  if (!WriteFile(mime + "/packages/lumora.xml", MimePackageText())) return false;
  const std::string listPath = configHome_ + "/mimeapps.list";
  std::string existing;
  // A missing mimeapps.list (ENOENT) counts as empty, so the merge creates it. Any other read
  // error stops here, so a list that cannot be read is never replaced by one holding only our
  // lines.
  if (!ReadFileBytes(listPath, existing) && errno != ENOENT) {
    error_ = "Cannot read \"" + listPath + "\": " + std::strerror(errno) + ".";
    return false;
  }
  if (!WriteFile(listPath, MergeMimeAppsList(existing, MimeTypes(), kDesktopEntryName))) return false;
  // The tools run only after their files are written. What Run returns is not examined, so their
  // failures leave Register true.
  if (options_.HasTool("update-mime-database")) options_.Run({"update-mime-database", mime}, {});
  if (options_.HasTool("update-desktop-database")) options_.Run({"update-desktop-database", applications}, {});
  // Called last; nothing it does changes the result.
  WriteRegistry();
  return true;
}

// Writes the classes-root key and value pairs in table order. Each entry opens its key, creating
// it, and writes one named value; an empty Name writes the key's default value. editFlags is built
// with an explicit length because it holds zero bytes.
void DesktopRegistration::WriteRegistry() {
  const std::string program = options_.ProgramPath;
  // The open command: the quoted program path and a quoted %1 for the file or URL.
  const std::string command = "\"" + program + "\" \"%1\"";
  const std::string editFlags("\x00\x00\x01\x00", 4);
  struct Entry {
    const char* Key;
    const char* Name;
    std::string Value;
    bool Binary;
  };
  const std::vector<Entry> entries = {
      {"\\.lrf", "", "Lumora.LRF", false},
      {"\\.lrf", "Content Type", "application/x-lumora-refer", false},
      {"\\Lumora.LRF", "", "Lumora Refer File", false},
      {"\\Lumora.LRF", "EditFlags", editFlags, true},
      {"\\Lumora.LRF\\Shell\\open\\command", "", command, false},
      {"\\MIME\\Database\\Content Type\\application/x-lumora-refer", "", "", false},
      {"\\MIME\\Database\\Content Type\\application/x-lumora-refer", "Extension", ".lrf", false},
      {"\\.ltf", "", "Lumora.LTF", false},
      {"\\.ltf", "Content Type", "application/x-lumora-tag", false},
      {"\\Lumora.LTF", "", "Lumora Tag File", false},
      {"\\Lumora.LTF", "EditFlags", editFlags, true},
      {"\\Lumora.LTF\\Shell\\open\\command", "", command, false},
      {"\\MIME\\Database\\Content Type\\application/x-lumora-tag", "", "", false},
      {"\\MIME\\Database\\Content Type\\application/x-lumora-tag", "Extension", ".ltf", false},
      {"\\.LSL", "", "Lumora.LocalDB", false},
      {"\\Lumora.LocalDB", "", "Lumora Local Database", false},
      {"\\Lumora.LocalDB\\shell\\open\\command", "", command, false},
      {"\\Lumora.LocalDB\\DefaultIcon", "", program + ",0", false},
      {"\\.LSR", "", "Lumora.RemoteDB", false},
      {"\\Lumora.RemoteDB", "", "Lumora Remote Database", false},
      {"\\Lumora.RemoteDB\\shell\\open\\command", "", command, false},
      {"\\Lumora.RemoteDB\\DefaultIcon", "", program + ",0", false},
      {"\\Applications\\Lumora.exe\\shell\\open\\command", "", command, false},
      {"\\lumora", "", "URL: Lumora Protocol", false},
      {"\\lumora", "URL Protocol", "", false},
      {"\\lumora\\shell\\open\\command", "", command, false},
      {"\\PROTOCOLS\\Handler\\lumora", "", "lumora: Lumora Protocol", false},
  };
  // Uses the supplied back end when one is set, otherwise the store's default.
  RegistryStore store = options_.Registry ? RegistryStore(*options_.Registry, RegistryRoot::kClassesRoot)
                                          : RegistryStore(RegistryRoot::kClassesRoot);
  // Without the right to the first key nothing is written; a later key
  // that fails ends the writing, and what was written stays.
  if (!store.OpenKey(entries.front().Key, true)) return;
  // A registry exception from any write ends the loop without a report, as a failed OpenKey does.
  try {
    for (const Entry& e : entries) {
      if (!store.OpenKey(e.Key, true)) return;
      if (e.Binary) store.WriteBinary(e.Name, e.Value);
      else store.WriteString(e.Name, e.Value);
    }
  } catch (const ERegistryException&) {
  }
  store.CloseKey();
}

}  // namespace lumora::sys
