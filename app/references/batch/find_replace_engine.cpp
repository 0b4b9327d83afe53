/*
 * Implements the find and replace tool over the rows of the list. FindNext either starts a new
 * search with SearchRows or continues inside the field that was last hit. Hit records that field's
 * text, a copy masked where occurrences were found, the byte offset of the hit and the point where
 * the next search starts. Replace writes the replacement only while the stored field text still
 * lines up with the record, then masks the replaced span so later offsets stay valid. ReplaceAll
 * rewrites every searchable field and clears the search state, so the next FindNext begins anew.
 * The free helpers keep the box histories and build the field label.
 */
#include "app/references/batch/find_replace_engine.h"

#include <array>

#include "app/references/batch/batch_rows.h"

namespace lumora::references {

namespace {

// The size check comes first and skips the lowering for texts of different lengths.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerSameLength(a) == LowerSameLength(b);
}

// Fields a replacement over "Any Field" never touches: the record key, the
// stamps the post handlers keep, and the rich text.
constexpr std::array<std::string_view, 7> kProtectedFields = {
    "Ref_ID", "Created_by", "Date_created", "Modified_by", "Date_modified", "Last_post", "Ref_doc"};

}  // namespace

BatchRows::~BatchRows() = default;
BatchFeedback::~BatchFeedback() = default;

// The first field with an exactly equal name wins; an absent field gives none rather than an empty
// text.
std::optional<std::string> FieldValue(const std::vector<TFieldText>& fields, std::string_view name) {
  for (const auto& [field, value] : fields) {
    if (field == name) return value;
  }
  return std::nullopt;
}

void RememberFindText(std::vector<std::string>& history, const std::string& text) {
  if (text.empty()) return;
  for (auto it = history.begin(); it != history.end(); ++it) {
    // The new spelling replaces the stored one, so "Paris" given after "paris" is kept as "Paris"
    // at the top.
    if (SameIgnoringCase(*it, text)) {
      history.erase(it);
      history.insert(history.begin(), text);
      return;
    }
  }
  history.insert(history.begin(), text);
  if (history.size() > static_cast<std::size_t>(kFindHistoryLimit)) history.erase(history.begin() + 10);
}

std::optional<std::string> FieldNameLabel(std::string_view field, const std::vector<std::string>& genericFieldNames,
                                          const std::vector<std::string>& refTypeLabels,
                                          const std::vector<std::string>& genericLabels) {
  // The three lists run in parallel by index; a missing or empty type label falls back to the
  // generic label at that index, and if that is missing too the label is empty.
  for (std::size_t i = 0; i < genericFieldNames.size(); ++i) {
    if (!SameIgnoringCase(genericFieldNames[i], field)) continue;
    std::string label = i < refTypeLabels.size() ? refTypeLabels[i] : std::string();
    if (label.empty() && i < genericLabels.size()) label = genericLabels[i];
    return label + "   (Editable)";
  }
  return std::nullopt;
}

FindReplaceEngine::FindReplaceEngine(BatchRows& rows, BatchFeedback& feedback, bool replaceMode)
    : rows_(rows), feedback_(feedback), replaceMode_(replaceMode) {}

// A named field matches only itself, in either mode. Without a name, find mode searches every
// field, and replace mode every field except the protected ones.
bool FindReplaceEngine::Searchable(std::string_view field) const {
  if (!FieldName.empty()) return SameIgnoringCase(field, FieldName);
  if (!replaceMode_) return true;
  for (const std::string_view kept : kProtectedFields) {
    if (SameIgnoringCase(field, kept)) return false;
  }
  return true;
}

// Stores the hit as the continuation point for FindNext and Replace. The returned selection is
// converted from byte offsets to character counts of the field text before the hit and of the hit
// itself.
TFindHit FindReplaceEngine::Hit(int row, const std::string& field, int fieldIndex, const TOccurrence& occurrence) {
  findHitRow_ = row;
  findHitField_ = fieldIndex;
  hitField_ = field;
  hit_ = occurrence;
  nextFrom_ = NextFrom(findFieldText_, occurrence);
  findRestText_.replace(occurrence.Start, occurrence.Length, gimeJunk(static_cast<long long>(occurrence.Length)));
  findLastText_ = FindText;
  rows_.GoToRow(row);
  const std::string_view text = findFieldText_;
  return TFindHit{row, field, fieldIndex, static_cast<int>(CharCount(text.substr(0, occurrence.Start))),
                  static_cast<int>(CharCount(text.substr(occurrence.Start, occurrence.Length)))};
}

std::optional<TFindHit> FindReplaceEngine::SearchRows(const TTextMatcher& matcher, int row, int firstField) {
  const std::vector<long long> ids = rows_.ListIds();
  const auto count = static_cast<int>(ids.size());
  for (int r = row; r < count; ++r) {
    feedback_.Progress(r, count);
    if (!rows_.Locate(ids[static_cast<std::size_t>(r)])) continue;
    const std::vector<TFieldText> fields = rows_.Fields();
    // Only the first row resumes at firstField; every later row starts again at field 0.
    for (int f = r == row ? firstField : 0; f < static_cast<int>(fields.size()); ++f) {
      const auto& [name, value] = fields[static_cast<std::size_t>(f)];
      if (!Searchable(name)) continue;
      std::string search = matcher.SearchCopy(value);
      const auto occurrence = matcher.hasOccurrence(search, 0);
      if (!occurrence) continue;
      findFieldText_ = search;
      findRestText_ = std::move(search);
      findPattern_ = matcher.Pattern();
      return Hit(r, name, f, *occurrence);
    }
  }
  return std::nullopt;
}

void FindReplaceEngine::Finished(int rememberedRow) {
  const auto count = static_cast<long long>(rows_.ListIds().size());
  feedback_.Progress(count, count);
  feedback_.Inform(std::string(kFinishedSearching));
  rows_.GoToRow(rememberedRow);
}

std::optional<TFindHit> FindReplaceEngine::FindNext() {
  const int remembered = rows_.CurrentRow();
  std::optional<TFindHit> hit;
  if (!FindText.empty()) {
    const TTextMatcher matcher(FindText, Options, [this](const std::string& text) { feedback_.Inform(text); });
    // A changed find text, or no current hit, restarts at row 0. Otherwise the search looks
    // further in the same field from nextFrom_. Failing that, with a named field it moves to the
    // next row (a row holds only one such field); with Any Field it moves to the next field of the
    // same row.
    if (FindText != findLastText_ || !hit_) {
      hit = SearchRows(matcher, 0, 0);
    } else if (const auto occurrence = matcher.hasOccurrence(findFieldText_, nextFrom_)) {
      findPattern_ = matcher.Pattern();
      hit = Hit(findHitRow_, hitField_, findHitField_, *occurrence);
    } else if (!FieldName.empty()) {
      hit = SearchRows(matcher, findHitRow_ + 1, 0);
    } else {
      hit = SearchRows(matcher, findHitRow_, findHitField_ + 1);
    }
  }
  if (!hit) Finished(remembered);
  // Runs even when nothing was found; an empty find text is ignored by RememberFindText.
  remFindRepl();
  return hit;
}

std::optional<TFindHit> FindReplaceEngine::Replace() {
  const std::vector<long long> ids = rows_.ListIds();
  // The stored hit is used only while the find text is unchanged and its row still exists;
  // otherwise the call acts as a plain Find Next.
  if (hit_ && FindText == findLastText_ && findHitRow_ < static_cast<int>(ids.size()) &&
      rows_.Locate(ids[static_cast<std::size_t>(findHitRow_)])) {
    const auto value = FieldValue(rows_.Fields(), hitField_);
    // The field is written only while it still lines up with the text the
    // hit was found in.
    if (value && value->size() == findFieldText_.size()) {
      std::string changed = *value;
      changed.replace(hit_->Start, hit_->Length, ReplaceText);
      rows_.Edit();
      rows_.SetField(hitField_, changed);
      rows_.Post();
      // The replaced span is masked with as many bytes as the replacement, so both stored texts
      // shrink or grow exactly as the record did. A hit of 3 bytes at offset 4 replaced by "xy"
      // leaves two masked bytes at 4, nextFrom_ at 6 and the hit as {4, 2}, and the size check
      // still passes on the next Replace.
      const std::string junk = gimeJunk(static_cast<long long>(ReplaceText.size()));
      findFieldText_.replace(hit_->Start, hit_->Length, junk);
      findRestText_.replace(hit_->Start, hit_->Length, junk);
      nextFrom_ = hit_->Start + ReplaceText.size();
      // After an empty match the search skips one character, or it would find the same empty spot
      // again.
      if (hit_->Length == 0) nextFrom_ += CharLength(findFieldText_, nextFrom_);
      hit_ = TOccurrence{hit_->Start, ReplaceText.size()};
    }
  }
  return FindNext();
}

int FindReplaceEngine::ReplaceAll() {
  const int remembered = rows_.CurrentRow();
  int count = 0;
  // Runs on both the normal and the exception path, so the count message and the search state
  // reset happen even when a post throws, before the exception is rethrown.
  const auto finish = [&] {
    const auto rowCount = static_cast<long long>(rows_.ListIds().size());
    feedback_.Progress(rowCount, rowCount);
    feedback_.Inform(std::string(kFinishedSearching) + ". " + std::to_string(count) + " replacements were made.");
    rows_.GoToRow(remembered);
    // The fields changed under the search state: the next Find Next starts
    // afresh.
    hit_.reset();
    findLastText_.clear();
    remFindRepl();
  };
  try {
    if (!FindText.empty()) {
      const TTextMatcher matcher(FindText, Options, [this](const std::string& text) { feedback_.Inform(text); });
      const std::vector<long long> ids = rows_.ListIds();
      for (std::size_t r = 0; r < ids.size(); ++r) {
        feedback_.Progress(static_cast<long long>(r), static_cast<long long>(ids.size()));
        if (!rows_.Locate(ids[r])) continue;
        for (const auto& [name, value] : rows_.Fields()) {
          if (!Searchable(name)) continue;
          const auto [changed, replaced] = ReplaceAllIn(matcher, value, ReplaceText);
          // Fields without a replacement are not edited or posted.
          if (replaced == 0) continue;
          rows_.Edit();
          rows_.SetField(name, changed);
          rows_.Post();
          count += replaced;
        }
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return count;
}

void FindReplaceEngine::remFindRepl() {
  RememberFindText(FindHistory, FindText);
  if (replaceMode_) RememberFindText(ReplaceHistory, ReplaceText);
}

void FindReplaceEngine::ReadSettings(const EditableSettings& settings) {
  const auto read = [&](std::string_view key, bool& box) {
    const auto value = settings.Read(key);
    // Only the exact text "yes" checks a box; any other value, or a missing key, leaves it
    // unchecked.
    box = value && *value == "yes";
  };
  read(kWholeWordKey, Options.WholeWord);
  read(kMatchCaseKey, Options.MatchCase);
  read(kRegExprKey, Options.RegExpr);
}

void FindReplaceEngine::WriteSettings(EditableSettings& settings) const {
  const auto write = [&](std::string_view key, bool box) {
    // Keys absent from the settings are not created.
    if (settings.Read(key)) settings.Write(key, box ? "yes" : "no");
  };
  write(kWholeWordKey, Options.WholeWord);
  write(kMatchCaseKey, Options.MatchCase);
  write(kRegExprKey, Options.RegExpr);
}

}  // namespace lumora::references
