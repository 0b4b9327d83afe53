/*
 * Carries out the word-processor bridge. poke turns a parsed request into a reply text through the
 * citation service. close parses the item's command and, with busy_ set, runs either a
 * search-and-paste or a manuscript format. Every outside effect goes through the BridgeParts
 * interfaces; TDiskBridgeFiles is the disk implementation and reports failures through return
 * values rather than exceptions. A format run touches the manuscript only after its backup copy
 * succeeds, and replaces it only after a completed run.
 */
#include "app/references/citetext/bridge_controller.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/references/citetext/temp_citation_copier.h"
#include "app/references/sql_text.h"
#include "platform/data/utf8_text.h"

namespace lumora::references {

IBridgeCitationService::~IBridgeCitationService() = default;
IReferenceSearch::~IReferenceSearch() = default;
IWordProcessorClient::~IWordProcessorClient() = default;
IManuscriptRunner::~IManuscriptRunner() = default;
IBridgeFiles::~IBridgeFiles() = default;
IBridgeMessages::~IBridgeMessages() = default;

namespace {

// Backslashes become forward slashes, so std::filesystem splits a name written with "\" separators
// into its components.
std::filesystem::path DiskPath(const std::string& name) {
  std::string p = name;
  std::replace(p.begin(), p.end(), '\\', '/');
  return std::filesystem::path(p);
}

bool RtfCommand(std::string_view command) { return command.find("Rtf") != std::string_view::npos; }

// The manuscript's extension fits the command: ".rtf" for the two Rtf
// commands, ".htm" or ".html" for the two Html ones.
bool ExtensionFits(std::string_view command, const std::string& path) {
  // The extension is lower-cased, so ".RTF" fits too. This is called only for the four format
  // commands, so any command other than the two Rtf ones is checked as Html.
  std::string ext = Utf8LowerCase(DiskPath(path).extension().string());
  if (command == kRtfToRtf || command == kUnformatRtfToRtf) return ext == ".rtf";
  return ext == ".htm" || ext == ".html";
}

}  // namespace

bool TDiskBridgeFiles::IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(DiskPath(path), ec);
}

std::string TDiskBridgeFiles::Copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  // The error_code overloads keep filesystem failures from throwing. A missing or non-regular
  // source is reported before any copy is tried.
  if (!std::filesystem::is_regular_file(DiskPath(from), ec)) return "Cannot open file " + from;
  std::filesystem::copy_file(DiskPath(from), DiskPath(to), std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return "Cannot create file " + to;
  return {};
}

bool TDiskBridgeFiles::Remove(const std::string& path) {
  std::error_code ec;
  return std::filesystem::remove(DiskPath(path), ec);
}

bool TDiskBridgeFiles::Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(DiskPath(from), DiskPath(to), ec);
  return !ec;
}

BridgeController::BridgeController(BridgeParts parts) : parts_(parts) {}

std::string BridgeController::poke(const std::string& poked) {
  BridgeRequest request = parseRequest(poked);
  const std::string notFound(kNoReferenceFound);
  switch (request.kind) {
    case BridgeRequestKind::None:
      // A command arrives as a poke too; the item keeps its text, and close reads the command from
      // it later.
      return poked;
    case BridgeRequestKind::General: {
      StyleGeneralSettings s = parts_.citations.GeneralSettings();
      return generalSettingsReply(s.citNumber, s.bibSort, s.citMisc);
    }
    case BridgeRequestKind::Citation: {
      std::optional<std::int32_t> id = readInteger(request.refId);
      if (!id) return notFound;
      // A reference id that is not a whole number, and a reference the service does not give, both
      // get the not-found text as the answer.
      return parts_.citations.Citation(*id, request.citRaw).value_or(notFound);
    }
    case BridgeRequestKind::Bibliography: {
      std::optional<std::int32_t> id = readInteger(request.refId);
      // A citation number that is no whole number is answered, not raised.
      std::optional<std::int32_t> number = readInteger(request.citNum);
      if (!id || !number) return notFound;
      return parts_.citations.Bibliography(*id, *number).value_or(notFound);
    }
    case BridgeRequestKind::NaturalCitation: {
      // The nat_cit argument is used as both the key and the citation text.
      long long id =
          parts_.citations.NaturalCitation(request.natCit, request.natCit, std::string(kNatCitRequestContext));
      return id == 0 ? notFound : std::to_string(id);
    }
  }
  return poked;
}

void BridgeController::close(const std::string& itemText) {
  BridgeCommand command = parseCommand(itemText);
  // busy_ is cleared on both the normal and the exceptional path, so Busy() turns false again even
  // when a command throws.
  busy_ = true;
  try {
    if (command.kind == BridgeCommandKind::Search) SearchCommand(command);
    if (command.kind == BridgeCommandKind::Format) FormatCommand(command);
  } catch (...) {
    busy_ = false;
    throw;
  }
  busy_ = false;
}

void BridgeController::SearchCommand(const BridgeCommand& command) {
  std::vector<long long> hits = parts_.search.Search(command.argument);
  if (hits.empty()) {
    parts_.messages.Show(std::string(kMsgNoMatch));
    parts_.messages.BringProgramToFront();
    return;
  }
  // Several hits only bring the program forward and paste nothing. Exactly one hit is copied and
  // then pasted into the target.
  if (hits.size() > 1) {
    parts_.messages.BringProgramToFront();
    return;
  }
  parts_.copier.CopyReferences({hits.front()}, false);
  // Only the Word and WordPerfect targets get a paste; any other target keeps just the copy.
  if (command.target == kTargetWord) {
    // If the conversation fails to open, the command ends with no message, after the reference has
    // already been copied.
    if (!parts_.client.Open(kWordService, kWordTopic)) return;
    if (!parts_.client.Execute(std::string(kWordPaste))) parts_.messages.Show(std::string(kMsgWordPaste));
    parts_.client.Close();
    parts_.client.BringToFront(kWordWindowClass);
  } else if (command.target == kTargetWordPerfect) {
    if (!parts_.client.Open(kWordPerfectService, kWordPerfectTopic)) return;
    if (!parts_.client.Execute(std::string(kWordPerfectPaste))) {
      parts_.messages.Show(std::string(kMsgWordPerfectPaste));
    }
    parts_.client.Close();
  }
}

void BridgeController::FormatCommand(const BridgeCommand& command) {
  // Another unknown command formats nothing and touches no file.
  if (!isFormatCommand(command.command)) return;
  const std::string& f = command.argument;
  // Any local program can name a file here: only a manuscript of the
  // command's kind is formatted.
  if (!parts_.files.IsRegularFile(f) || !ExtensionFits(command.command, f)) {
    parts_.messages.Show(std::string(kMsgCannotFormat) + f);
    return;
  }
  // The runner window is shown before the backup is made, so a failed copy leaves the window open
  // with the copy error shown.
  parts_.runner.Show();
  std::string error = parts_.files.Copy(f, backupPath(f));
  if (!error.empty()) {
    parts_.messages.Show(error);
    return;
  }
  const std::string tmp = tmpPath(f);
  // Example: for "a.rtf" the backup is "a_backup.rtf" and the run writes "a.rtf_tmp", which
  // replaces "a.rtf" only after a completed run.
  citation::RunStatus status = parts_.runner.Run(command.command, f, tmp);
  if (status.Completed()) {
    parts_.files.Remove(f);
    parts_.files.Rename(tmp, f);
    Reopen(command);
  } else {
    // A stopped, declined or failed run may leave a partial output: the
    // manuscript keeps its bytes and the backup stays.
    parts_.files.Remove(tmp);
  }
  if (!status.Completed() || parts_.runner.HasErrors()) {
    parts_.messages.BringProgramToFront();
    return;
  }
  // The window is closed, and Word brought forward, only when the run completed with no errors
  // listed.
  parts_.runner.CloseWindow();
  if (command.target == kTargetWord) parts_.client.BringToFront(kWordWindowClass);
}

void BridgeController::Reopen(const BridgeCommand& command) {
  const std::string& f = command.argument;
  if (command.target == kTargetWord) {
    if (!parts_.client.Open(kWordService, kWordTopic)) return;
    if (!parts_.client.Execute(wordOpenMacro(f))) {
      parts_.messages.Show(std::string(kMsgWordOpen));
    } else if (RtfCommand(command.command) && !parts_.client.Execute(wordSaveAsMacro(f))) {
      parts_.messages.Show(std::string(kMsgWordSave));
    }
    parts_.client.Close();
  } else if (command.target == kTargetWordPerfect) {
    std::string macro;
    if (RtfCommand(command.command)) {
      macro = wordPerfectRtfMacro(f);
    } else if (command.command.find("Html") != std::string::npos) {
      macro = wordPerfectHtmlMacro(f);
    }
    // A command that names neither Rtf nor Html builds no macro, and no conversation is opened.
    if (macro.empty() || !parts_.client.Open(kWordPerfectService, kWordPerfectTopic)) return;
    if (!parts_.client.Execute(macro)) parts_.messages.Show(std::string(kMsgWordPerfectOpen));
    parts_.client.Close();
  }
}

}  // namespace lumora::references
