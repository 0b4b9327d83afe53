// The engine's side of titles and dates: the case word list, the date
// reader and the names they use.

#include "app/citation/fields/case_words.h"
#include "app/citation/fields/date_fields.h"
#include "app/citation/fields/title_case.h"
#include "app/citation/formatting_engine.h"
#include "platform/sys/format_settings.h"

namespace lumora::citation {

namespace {

// What stands in for the settings and the reader when the owner gives none:
// en_US, immutable, shared by every engine.
struct Defaults {
  sys::FormatSettings names;
  FormatSettingsDateReader dates{names};
};

const Defaults& SharedDefaults() {
  static const Defaults defaults;
  return defaults;
}

}  // namespace

const sys::FormatSettings& FormattingEngine::FormatNames() const {
  return stores_.formatSettings ? *stores_.formatSettings : SharedDefaults().names;
}

std::shared_ptr<const DateReader> FormattingEngine::OwnDateReader(const EngineStores& stores) {
  // The owner's reader is used as it is; its settings alone get a reader
  // of their short date format.
  if (stores.dates || !stores.formatSettings) return nullptr;
  return std::make_shared<FormatSettingsDateReader>(*stores.formatSettings);
}

const DateReader& FormattingEngine::Dates() const {
  if (stores_.dates) return *stores_.dates;
  if (ownDates_) return *ownDates_;
  return SharedDefaults().dates;
}

std::string FormattingEngine::titleCase(std::string_view title, std::string_view codes) {
  static const std::vector<std::string> kNoWords;
  const std::vector<std::string>* words = &kNoWords;
  if (TitleCaseReadsWords(codes) && stores_.caseWords) {
    words = stores_.caseWords->Words();
    if (!words) {
      AddScanError(kCaseWordListError);
      words = &kNoWords;
    }
  }
  const SentenceKeyDigits digits =
      options_.program == EngineProgram::WebServer ? SentenceKeyDigits::Drop : SentenceKeyDigits::Keep;
  return CapitaliseTitle(title, codes, *words, digits);
}

std::optional<std::string> FormattingEngine::dateShort(std::string_view value, std::string_view codes) const {
  const std::optional<CalendarDate> date = Dates().ToDate(value);
  if (!date) return std::nullopt;
  return ShortDateText(*date, codes);
}

std::optional<std::string> FormattingEngine::dateLong(std::string_view value, std::string_view codes) const {
  const std::optional<CalendarDate> date = Dates().ToDate(value);
  if (!date) return std::nullopt;
  return LongDateText(*date, codes, FormatNames());
}

}  // namespace lumora::citation
