#pragma once
// The information messages of the note commands. A command that answers
// with one changes nothing; the window shows the text in an information box.

#include <stdexcept>
#include <string>

namespace lumora::notes {

inline constexpr const char* kOnlyForSnapshot = "This command only applies to a note snapshot.";
inline constexpr const char* kOnlyForSnapshotOfHead =
    "This command only applies to a note snapshot. Also the note on the left cannot be a snapshot itself.";
inline constexpr const char* kSelectLinkFirst = "Please select a linked record or add a link first.";

class NoteMessage : public std::runtime_error {
 public:
  explicit NoteMessage(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace lumora::notes
