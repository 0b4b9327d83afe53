#pragma once
// The word-processor bridge: what the references window does with the
// requests a word-processor add-in pokes (poke) and with the command it
// leaves in the item when it closes its conversation (close). The
// conversation transport, the formatter, the reference search, the
// word-processor client, files and messages are reached through the small
// interfaces below.
//
// Format commands ("target; rtfToRtf; F" and the three others):
//  1. F must be an existing regular file with the command's extension
//     (".rtf", or ".htm"/".html"); anything else is refused with a message
//     and nothing is written;
//  2. F is copied to its backup (an existing backup is overwritten);
//  3. the formatter runs from F into F + "_tmp";
//  4. only a completed run replaces F by the "_tmp" file; after a stopped,
//     declined or failed run F keeps its bytes, the "_tmp" file is removed
//     and the backup stays;
//  5. Word or WordPerfect is asked to open the formatted manuscript again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/citation/manuscript/run_status.h"
#include "app/references/citetext/bridge_texts.h"

namespace lumora::references {

class TempCitationCopier;

struct StyleGeneralSettings {
  std::string citNumber;
  std::string bibSort;
  std::string citMisc;
};

// The formatter's side of the requests. Citation and Bibliography give
// nothing for a reference that is missing or deleted.
class IBridgeCitationService {
 public:
  virtual ~IBridgeCitationService();
  virtual StyleGeneralSettings GeneralSettings() = 0;
  virtual std::optional<std::string> Citation(long long refId, const std::string& rawCitation) = 0;
  // The entry numbered citNumber (LastFormattedText of "Copy Formatted").
  virtual std::optional<std::string> Bibliography(long long refId, int citNumber) = 0;
  // natCitGetRefID with a plain-text context; 0 when nothing was chosen.
  virtual long long NaturalCitation(const std::string& key, const std::string& citationText,
                                    const std::string& context) = 0;
};

// The fast search run as the references list; the Ref_IDs of its hits.
class IReferenceSearch {
 public:
  virtual ~IReferenceSearch();
  virtual std::vector<long long> Search(const std::string& words) = 0;
};

// A conversation with Word or WordPerfect, opened and closed around each
// macro.
class IWordProcessorClient {
 public:
  virtual ~IWordProcessorClient();
  virtual bool Open(std::string_view service, std::string_view topic) = 0;
  virtual bool Execute(const std::string& macro) = 0;
  virtual void Close() = 0;
  virtual void BringToFront(std::string_view windowClass) = 0;
};

// The Format/Unformat Manuscript window and its four runs.
class IManuscriptRunner {
 public:
  virtual ~IManuscriptRunner();
  virtual void Show() = 0;
  virtual citation::RunStatus Run(std::string_view command, const std::string& input, const std::string& output) = 0;
  // The first line of the window's error list is not empty.
  virtual bool HasErrors() = 0;
  virtual void CloseWindow() = 0;
};

class IBridgeFiles {
 public:
  virtual ~IBridgeFiles();
  virtual bool IsRegularFile(const std::string& path) = 0;
  // Empty, or the copy's error ("Cannot open file %s", "Cannot create file %s").
  virtual std::string Copy(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
};

// The disk; "\" in a name is taken as "/".
class TDiskBridgeFiles : public IBridgeFiles {
 public:
  bool IsRegularFile(const std::string& path) override;
  std::string Copy(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
};

class IBridgeMessages {
 public:
  virtual ~IBridgeMessages();
  virtual void Show(const std::string& text) = 0;
  virtual void BringProgramToFront() = 0;
};

struct BridgeParts {
  IBridgeCitationService& citations;
  IReferenceSearch& search;
  TempCitationCopier& copier;
  IWordProcessorClient& client;
  IManuscriptRunner& runner;
  IBridgeFiles& files;
  IBridgeMessages& messages;
};

class BridgeController {
 public:
  explicit BridgeController(BridgeParts parts);

  // DdeServerItem_scanPokeData: the item's text after the poke (the reply,
  // or the poked text unchanged for a command).
  std::string poke(const std::string& poked);
  // DdeServerConv_scanClose: runs the command in the item's last text.
  void close(const std::string& itemText);
  // True while a command runs; the conversation layer queues pokes then.
  bool Busy() const { return busy_; }

 private:
  void SearchCommand(const BridgeCommand& command);
  void FormatCommand(const BridgeCommand& command);
  void Reopen(const BridgeCommand& command);

  BridgeParts parts_;
  bool busy_ = false;
};

}  // namespace lumora::references
