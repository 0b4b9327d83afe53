#pragma once
// The checks of the references window's small commands before they run:
// Empty Recycle Bin, the word-processor and browser commands, and import
// into a smart collection.

#include <optional>
#include <string>
#include <string_view>

namespace lumora::sys {
class IShell;
}

namespace lumora::references {

// "" when the list is the recycle bin (the statement over the recycle
// store, or the old table bib_del), else the message.
std::string emptyRecycleBinMessage(std::string_view listStatement);
inline constexpr const char* kGoToRecycleBinMessage = "Please Go to Recycle Bin first.";

// What a configured-program command does.
enum class TProgramCommand { Nothing, Started, AskOptions };
// setting: the ini value, nothing when the key is missing. A set command
// line is split into words and started without a shell; an empty one
// asks for the Options window after message (given back in message).
TProgramCommand runConfiguredProgram(const std::optional<std::string>& setting, bool browser, sys::IShell& shell,
                                     std::string& message);
inline constexpr const char* kNoWordProcessorMessage = "Please select your default word processor first.";
inline constexpr const char* kNoBrowserMessage = "Please select your default web browser first.";

// "" unless the current folder is a smart collection (Fld_search "T").
std::string importRefusal(std::string_view fldSearch);
inline constexpr const char* kSmartCollectionImportMessage =
    "Please select a Folder or Collection first. Records cannot be imported into a Smart Collection.";

}  // namespace lumora::references
