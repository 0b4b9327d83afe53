/*
 * Chooses which sub-style row is current in the style store for the reference currently held by
 * the reference store. format_prep serves the manuscript passes and may ask the prompter, changing
 * formatAvailable, scanProceed and genericForAll; findSubStyle looks up silently. Both begin with
 * FindStyleOrReport, and every error goes through AddScanError, so each line is recorded once. The
 * helpers split template sequences into label lists and map labels to fields.
 */
#include "app/citation/formatting_engine.h"

#include <algorithm>

#include "app/citation/format_row.h"
#include "app/citation/label_map.h"
#include "app/citation/stores.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// Shared by every engine, with all nine fields empty, so CurrentRow gives empty strings rather
// than a null reference when no row is current.
const FormatRow& EmptyRow() {
  static const FormatRow row;
  return row;
}

// Labels of the pseudo-items, which all map to the record ID (never empty,
// so the builders never skip them).
constexpr std::string_view kRecordIdLabels[] = {"Citation Number", "Static Text", "Tab", "CR",
                                                "Carriage Return", "NL", "Cited Pages"};

}  // namespace

EngineOptions EngineOptions::FromSettings(const SettingsStore& settings, EngineProgram program) {
  EngineOptions options;
  options.program = program;
  const auto value = settings.Read(kNoSubStylePromptKey);
  // Only NoSubStylePrompt is read from the settings. The value is trimmed and compared ignoring
  // case, so " Yes " turns it on, while an absent key or any other text leaves it off.
  options.NoSubStylePrompt = value && SameText(Trim(*value), "yes");
  return options;
}

// stores is copied by value here, so later changes to the caller's EngineStores pointers do not
// reach this engine.
FormattingEngine::FormattingEngine(const EngineStores& stores, Prompter& prompter, EngineOptions options)
    : stores_(stores), prompter_(prompter), options_(options), ownDates_(OwnDateReader(stores)) {}

const FormatRow& FormattingEngine::CurrentRow() const {
  const FormatRow* row = stores_.styles->Current();
  return row ? *row : EmptyRow();
}

std::string FormattingEngine::SubStyleQuestion(std::string_view refType, std::string_view style) {
  return "\"" + std::string(refType) + "\" style (format filter) for \"" + std::string(style) +
         "\" not defined. Click \"Yes\" button to proceed using the default filter, "
         "click \"No\" button to quit at here, Click \"Yes to All\" button to always use default filter "
         "without asking.";
}

std::string FormattingEngine::NoSubStyleError(std::string_view style) {
  return "Output style \"" + std::string(style) + "\" has no sub-style.";
}

std::string FormattingEngine::NoTypeOrGenericError(std::string_view style, std::string_view refType) {
  return "Output style \"" + std::string(style) + "\" has no \"" + std::string(refType) +
         "\" or \"Generic\" sub-style; its first sub-style is used.";
}

// A linear search, so the same message raised for many references stays a single line.
void FormattingEngine::AddScanError(const std::string& line) {
  if (std::find(scanErrorList.begin(), scanErrorList.end(), line) == scanErrorList.end()) {
    scanErrorList.push_back(line);
  }
}

bool FormattingEngine::FindStyleOrReport(std::string_view style) {
  if (stores_.styles->FindStyle(style)) return true;
  // Without this the row left current would belong to the style formatted
  // before, and the reference would silently come out in another style.
  stores_.styles->ClearCurrent();
  AddScanError(NoSubStyleError(style));
  return false;
}

void FormattingEngine::UseGeneric(std::string_view style, std::string_view refType) {
  // When the lookup fails the style's first row (step 1) stays current.
  if (!stores_.styles->FindRow(style, kGenericRefType)) AddScanError(NoTypeOrGenericError(style, refType));
}

// format_prep only ever clears formatAvailable, never sets it, so the caller sets it beforehand.
void FormattingEngine::format_prep(FormatPass pass) {
  const std::string style = styleName;
  if (!FindStyleOrReport(style)) {
    formatAvailable = false;
    return;
  }
  const std::string refType = stores_.references->Field("Ref_type");
  if (stores_.styles->FindRow(style, refType)) return;

  // Checked before NoSubStylePrompt, so the web server never asks and always clears
  // formatAvailable.
  if (options_.program == EngineProgram::WebServer) {
    UseGeneric(style, refType);
    formatAvailable = false;
    return;
  }
  // Here and after Yes to All, formatAvailable keeps the caller's value.
  if (options_.NoSubStylePrompt) {
    UseGeneric(style, refType);
    return;
  }
  if (pass == FormatPass::Second) {
    UseGeneric(style, refType);
    formatAvailable = false;
    return;
  }
  if (genericForAll) {
    UseGeneric(style, refType);
    return;
  }
  switch (prompter_.AskYesNoYesToAll(SubStyleQuestion(refType, style))) {
    case PromptAnswer::Yes:
      UseGeneric(style, refType);
      formatAvailable = false;
      break;
    case PromptAnswer::No:
      // No leaves the row of step 1 current and stops the run through scanProceed; formatAvailable
      // is left as it was.
      scanProceed = false;
      break;
    case PromptAnswer::YesToAll:
      genericForAll = true;
      UseGeneric(style, refType);
      break;
  }
}

// Unlike format_prep, a missing type row falls back to Generic without a report; only the absence
// of both is recorded.
bool FormattingEngine::findSubStyle(std::string_view style) {
  if (!FindStyleOrReport(style)) return false;
  const std::string refType = stores_.references->Field("Ref_type");
  if (stores_.styles->FindRow(style, refType)) return true;
  if (stores_.styles->FindRow(style, kGenericRefType)) return true;
  AddScanError(NoTypeOrGenericError(style, refType));
  return false;
}

void FormattingEngine::seperateSequence(std::string_view sequence, std::string_view list) {
  std::vector<std::string>* target = nullptr;
  if (list == "cit") target = &citSeqList;
  else if (list == "bib") target = &bibSeqList;

  std::string rest(sequence);
  while (!rest.empty()) {
    const int comma = Pos(",", rest);
    if (comma == 0) break;  // a rest without its ", " is no label
    // Pos, Copy and Delete count from 1. For "Authors, Year, " Pos gives 8, so "Authors" is stored
    // and nine characters (the label, the comma and the blank) are removed, leaving "Year, ".
    if (target) target->push_back(Copy(rest, 1, comma - 1));
    rest = Delete(rest, 1, comma + 1);
  }
  titleForAuthor = false;
}

std::string FormattingEngine::rightTableFieldName(std::string_view label) const {
  // These labels are checked first, so they give ref_ID even when the label map also lists them.
  for (std::string_view l : kRecordIdLabels) {
    if (SameText(l, label)) return "ref_ID";
  }
  if (SameText(label, "Reference Type")) return "Ref_type";
  if (SameText(label, "Folder")) return "Folder";
  if (!stores_.labels) return {};
  return stores_.labels->Find(label).value_or(std::string());
}

}  // namespace lumora::citation
