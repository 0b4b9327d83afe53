#include "tools/lumora-admin/lumora_admin.h"

#include <filesystem>
#include <ostream>

#include "app/core/settings.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/data/fields/field.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"

namespace lumora::tools {

namespace {

constexpr const char* kUsage =
    "usage: lumora-admin [--install-dir DIR] settings get KEY\n"
    "       lumora-admin [--install-dir DIR] settings read-or-insert|update-if-present|update-or-insert KEY VALUE\n"
    "       lumora-admin seed --db DIR FILE.tsv ...\n";

// Every session inactive (the engine stopped) when the command ends.
struct SessionsGuard {
  ~SessionsGuard() { molvex::Sessions().DeactivateAll(); }
};

std::string DatabaseNameOf(const std::string& folder) {
  std::string name = std::filesystem::absolute(folder).lexically_normal().string();
  if (name.empty() || name.back() != '/') name.push_back('/');
  return name;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[++i];
      out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    parts.push_back(Unescape(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at)));
    if (tab == std::string_view::npos) return parts;
    at = tab + 1;
  }
}

int Settings(const std::string& installDir, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
  const std::string& command = args[0];
  const bool get = command == "get";
  if (!(get || command == "read-or-insert" || command == "update-if-present" || command == "update-or-insert") ||
      args.size() != (get ? 2u : 3u)) {
    err << kUsage;
    return 2;
  }
  const std::string absolute = installDir.empty() ? std::string() : std::filesystem::absolute(installDir).string();
  const sys::InstallPaths paths = sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop, absolute);
  SessionsGuard guard;
  molvex::TMolvexTable table;
  table.SetDatabaseName(DatabaseNameOf(paths.resolve("Global", sys::InstallPaths::Read)));
  table.SetTableName("ini");
  table.Open();
  core::Settings settings(table);
  const std::string& key = args[1];
  if (get) {
    if (const auto value = settings.read(key)) out << *value << '\n';
  } else if (command == "read-or-insert") {
    out << settings.readOrInsert(key, args[2]) << '\n';
  } else if (command == "update-if-present") {
    settings.updateIfPresent(key, args[2]);
  } else {
    settings.updateOrInsert(key, args[2]);
  }
  table.Close();
  return 0;
}

int Seed(const std::string& db, const std::vector<std::string>& files, std::ostream& err) {
  SessionsGuard guard;
  for (const std::string& file : files) {
    std::vector<std::string> lines;
    if (!sys::ReadTextFileLines(file, lines) || lines.empty()) {
      err << "lumora-admin: cannot read \"" << file << "\"\n";
      return 1;
    }
    molvex::TMolvexTable table;
    table.SetDatabaseName(DatabaseNameOf(db));
    table.SetTableName(std::filesystem::path(file).stem().string());
    table.Open();
    const std::vector<std::string> header = SplitTabs(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const std::vector<std::string> values = SplitTabs(lines[i]);
      if (values.size() != header.size()) {
        err << "lumora-admin: " << file << ":" << i + 1 << ": " << values.size() << " fields, the header has "
            << header.size() << "\n";
        return 1;
      }
      table.Append();
      for (std::size_t f = 0; f < header.size(); ++f) {
        TField* field = table.FieldByName(header[f]);
        if (field == nullptr) {
          table.Cancel();
          err << "lumora-admin: " << file << ": no field \"" << header[f] << "\"\n";
          return 1;
        }
        if (!values[f].empty()) field->SetAsString(values[f]);
      }
      table.Post();
    }
    table.Close();
  }
  return 0;
}

}  // namespace

int RunLumoraAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string installDir;
  std::size_t at = 0;
  if (at + 1 < args.size() && args[at] == "--install-dir") {
    installDir = args[at + 1];
    at += 2;
  }
  try {
    if (at < args.size() && args[at] == "settings" && at + 1 < args.size())
      return Settings(installDir, std::vector<std::string>(args.begin() + static_cast<long>(at) + 1, args.end()),
                      out, err);
    if (installDir.empty() && at + 3 < args.size() && args[at] == "seed" && args[at + 1] == "--db")
      return Seed(args[at + 2], std::vector<std::string>(args.begin() + static_cast<long>(at) + 3, args.end()), err);
  } catch (const molvex::EMolvexEngineError& e) {
    out.flush();
    err << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "lumora-admin: " << e.what() << '\n';
    return 1;
  }
  err << kUsage;
  return 2;
}

}  // namespace lumora::tools
