#pragma once
// The case word list of title capitalisation: one word a line, compared with
// the words of a title (title_case.h says how). The engine asks its
// provider for the list at every capitalised title.
//
// CaseWordFile reads "Global\CaseWord.txt" of the installation, found as
// every installation file is (instance root first, any case of each name;
// the desktop program, the web server and the record tools thus read one
// file). It keeps the lines and reads the file again only when its size,
// time or identity changed, so an edited list is seen at the next title
// without reading the file for every title.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/install_paths.h"

namespace lumora::citation {

class CaseWordProvider {
 public:
  virtual ~CaseWordProvider();
  // The list, valid until the next call; nullptr when it cannot be read.
  virtual const std::vector<std::string>* Words() = 0;
};

// A fixed list (fixtures, tests); unreadable when made so.
class MemoryCaseWords : public CaseWordProvider {
 public:
  MemoryCaseWords() = default;
  explicit MemoryCaseWords(std::vector<std::string> words) : words_(std::move(words)) {}
  void SetWords(std::vector<std::string> words) { words_ = std::move(words); }
  void SetUnreadable(bool unreadable) { unreadable_ = unreadable; }
  const std::vector<std::string>* Words() override { return unreadable_ ? nullptr : &words_; }

 private:
  std::vector<std::string> words_;
  bool unreadable_ = false;
};

class CaseWordFile : public CaseWordProvider {
 public:
  // The list's name relative to the installation.
  static constexpr const char* kFileName = "Global\\CaseWord.txt";

  explicit CaseWordFile(sys::InstallPaths paths);
  const std::vector<std::string>* Words() override;

  // How often the file was read (tests see that an unchanged list is kept).
  int Reads() const { return reads_; }

 private:
  // What tells one state of the file from another.
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };

  sys::InstallPaths paths_;
  std::string path_;
  Stamp stamp_;
  bool loaded_ = false;
  std::vector<std::string> words_;
  int reads_ = 0;
};

}  // namespace lumora::citation
