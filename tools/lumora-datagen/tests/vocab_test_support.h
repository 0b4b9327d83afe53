#pragma once
// Helpers of the vocabulary tests: a copy of the shipped source to spoil,
// small edits of its files, and a run of the lumora-datagen program.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace lumora::vocab::test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Copies data/vocab into dir/vocab and returns that path.
inline std::string CopyShippedSource(const std::filesystem::path& dir) {
  const std::filesystem::path target = dir / "vocab";
  std::filesystem::copy(LUMORA_VOCAB_DIR, target, std::filesystem::copy_options::recursive);
  return target.string();
}

// 1-based number of the first line that starts with `prefix`, 0 when none.
inline int LineOf(const std::string& path, const std::string& prefix) {
  std::istringstream in(ReadText(path));
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.starts_with(prefix)) return n;
  }
  return 0;
}

inline int LineCount(const std::string& path) {
  const std::string text = ReadText(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Replaces the first occurrence of `from`; fails the test when there is none.
inline void ReplaceIn(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadText(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << path;
  text.replace(at, from.size(), to);
  WriteText(path, text);
}

inline void AppendLine(const std::string& path, const std::string& line) {
  WriteText(path, ReadText(path) + line + "\n");
}

inline void DropLastLine(const std::string& path) {
  std::string text = ReadText(path);
  text.pop_back();
  text.erase(text.rfind('\n') + 1);
  WriteText(path, text);
}

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs lumora-datagen with the arguments, stdout and stderr kept in files of dir.
inline ToolRun RunDatagen(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::string out_file = (dir / "tool.out").string(), err_file = (dir / "tool.err").string();
  std::vector<std::string> argv_text = {LUMORA_DATAGEN_BIN};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ToolRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadText(out_file);
  run.err = ReadText(err_file);
  return run;
}

}  // namespace lumora::vocab::test
