/*
 * Builds the plain text the spelling window checks, one block per reference, and reads the checked
 * text back into field edits. Field names map to labels through the two parallel lists, and a
 * field is written only when its label is also in Listed. Reading keeps the field lines of the
 * open block in a pending list and moves them to the result only when the "|" line closes that
 * block, so a block without "|" yields nothing.
 */
#include "app/references/statements/spelling_text.h"

namespace lumora::references {
namespace {

// Walks the parallel lists only as far as the shorter one; the first matching name wins and
// nullptr means the field has no label.
const std::string* LabelOf(std::string_view field, const TSpellFields& lists) {
  for (std::size_t i = 0; i < lists.FieldNames.size() && i < lists.Labels.size(); ++i) {
    if (lists.FieldNames[i] == field) return &lists.Labels[i];
  }
  return nullptr;
}

bool Listed(std::string_view label, const TSpellFields& lists) {
  for (const std::string& listed : lists.Listed) {
    if (listed == label) return true;
  }
  return false;
}

// Reverse lookup used on read-back; it does not check Listed, so any known label is accepted
// there.
const std::string* FieldOfLabel(std::string_view label, const TSpellFields& lists) {
  for (std::size_t i = 0; i < lists.FieldNames.size() && i < lists.Labels.size(); ++i) {
    if (lists.Labels[i] == label) return &lists.FieldNames[i];
  }
  return nullptr;
}

}  // namespace

std::string spellingBlock(std::string_view refId, const std::vector<std::pair<std::string, std::string>>& fields,
                          const TSpellFields& lists) {
  std::string block = "Reference ID: " + std::string(refId) + "\n";
  for (const auto& [field, text] : fields) {
    if (text.empty()) continue;
    const std::string* label = LabelOf(field, lists);
    if (!label || !Listed(*label, lists)) continue;
    block += *label + ": " + text + "\n";
  }
  // E.g. refId "5" with one listed field labelled "Title" holding "Growth" gives "Reference ID:
  // 5\nTitle: Growth\n|\n".
  return block + "|\n";
}

std::vector<TSpellEdit> readSpellingText(std::string_view text, const TSpellFields& lists) {
  std::vector<TSpellEdit> edits;
  std::vector<TSpellEdit> pending;
  std::string refId;
  bool open = false;
  std::size_t start = 0;
  // The "<=" also reads the segment after the last newline; the loop ends once start passes
  // text.size().
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    // A new "Reference ID: " line drops the pending lines of an earlier block that was never
    // closed; 14 is that prefix's length.
    if (line.rfind("Reference ID: ", 0) == 0) {
      refId = std::string(line.substr(14));
      pending.clear();
      open = true;
      continue;
    }
    if (!open) continue;
    if (line == "|") {
      edits.insert(edits.end(), pending.begin(), pending.end());
      pending.clear();
      open = false;
      continue;
    }
    const std::size_t colon = line.find(": ");
    // A line with no ": " or an unknown label continues the last field, e.g. "Title: A" then "B"
    // gives "A\nB"; such lines before any field line are dropped.
    const std::string* field = colon == std::string_view::npos ? nullptr : FieldOfLabel(line.substr(0, colon), lists);
    if (field) {
      pending.push_back({refId, *field, std::string(line.substr(colon + 2))});
    } else if (!pending.empty()) {
      pending.back().Text += "\n" + std::string(line);
    }
  }
  return edits;
}

// E.g. 6000 selected in the table view gives AllRows, the same count in another view gives
// Selection, and 1 selected gives Current.
TSpellChoice spellingChoice(int selectedCount, bool listVisible, bool tableView) {
  if (selectedCount < 2 || !listVisible) return TSpellChoice::Current;
  if (tableView && selectedCount > 5000) return TSpellChoice::AllRows;
  return TSpellChoice::Selection;
}

}  // namespace lumora::references
