#pragma once
// The record-choice dialog "Set Links to Current Record" (TForm_biball_link)
// without Qt: its relationship lists, its setting and its width rule.
//
// Relationship files, in Global/ of the instance root:
//  - link_relationship.txt: "name=reverse" lines, the form the other link
//    pickers read; the link-type box shows the part before "=";
//  - linkrev_relationship.txt: the reverse box's lines as they stand.
// A missing file is written with the default list first (the first file
// as "name=reverse" pairs of the two default lists). Blank lines are left
// out of the boxes.

#include <array>
#include <string>
#include <vector>

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::core {

class Settings;

inline constexpr const char* kRecordChoiceCaption = "Set Links to Current Record";
inline constexpr const char* kRecordChoiceHelpTopic = "Lumora.chm::/Link_to_othere_references.htm";
inline constexpr const char* kBiDirectionKey = "bib_link bi-direction";
inline constexpr const char* kRelationshipFile = "Global/link_relationship.txt";
inline constexpr const char* kReverseRelationshipFile = "Global/linkrev_relationship.txt";
// The dialog's width is the right edge of "&Close" plus this.
inline constexpr int kRecordChoiceWidthMargin = 24;

extern const std::array<const char*, 8> kDefaultLinkRelationships;
extern const std::array<const char*, 8> kDefaultReverseRelationships;

struct TRelationshipLists {
  std::vector<std::string> Names;     // the link-type box
  std::vector<std::string> Reverses;  // the reverse-link-type box
};

// Reads both files, writing a missing one with its defaults. Raises
// std::runtime_error when a file cannot be read or written.
TRelationshipLists LoadRelationshipLists(const sys::InstallPaths& paths);

// "bib_link bi-direction": "yes" inserted when missing; on exactly for
// "yes".
bool ReadBiDirection(Settings& ini);
void StoreBiDirection(Settings& ini, bool on);

inline int RecordChoiceWidth(int closeButtonRight) { return closeButtonRight + kRecordChoiceWidthMargin; }

}  // namespace lumora::core
