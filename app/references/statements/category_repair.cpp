/*
 * Cleans category texts. repairCategories normalizes one text in fixed passes. repairAllCategories
 * walks the rows through ICategoryRows, writes back only the texts the repair changes and reports
 * progress as it goes.
 */
#include "app/references/statements/category_repair.h"

#include "app/citation/text_helpers.h"

namespace lumora::references {

namespace {

// Repeats whole passes while from is still present, so a run such as "____" ends as a single "_".
void ReplaceUntilGone(std::string& text, std::string_view from, std::string_view to) {
  while (text.find(from) != std::string::npos) text = citation::ReplaceAll(text, from, to);
}

}  // namespace

std::string repairCategories(std::string_view input) {
  std::string text(input);
  ReplaceUntilGone(text, "__", "_");
  if (text == "_") return {};
  if (text.starts_with('_')) text.erase(0, 1);
  if (text.ends_with('_')) text.pop_back();
  // The replacements can feed each other, e.g. "a; _; b" becomes "a; ; b" and then "a; b", so
  // passes repeat until one changes nothing.
  bool changed = true;
  while (changed) {
    const std::string before = text;
    text = citation::ReplaceAll(text, "_; ", "; ");
    text = citation::ReplaceAll(text, "; _", "; ");
    text = citation::ReplaceAll(text, "; ; ", "; ");
    changed = text != before;
  }
  if (text.starts_with("; ")) text.erase(0, 2);
  // Separators are parked as ";;" so the remaining blanks can become "_" without touching them,
  // then restored to "; ".
  text = citation::ReplaceAll(text, "; ", ";;");
  text = citation::ReplaceAll(text, " ", "_");
  return citation::ReplaceAll(text, ";;", "; ");
}

int repairAllCategories(ICategoryRows& rows, const TRepairProgress& progress) {
  // The guard's destructor calls Done however the function leaves, including by an exception
  // thrown from a post.
  struct TDone {
    const TRepairProgress& P;
    ~TDone() {
      if (P.Done) P.Done();
    }
  } done{progress};
  if (progress.Start) progress.Start(rows.Count() - 1);
  int posted = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string categories = rows.Categories();
    if (!categories.empty()) {
      const std::string repaired = repairCategories(categories);
      if (repaired != categories) {
        rows.WriteCategories(repaired);
        ++posted;
      }
    }
    if (progress.Step) progress.Step();
  }
  return posted;
}

}  // namespace lumora::references
