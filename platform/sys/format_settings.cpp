/*
 * Formats and reads dates and times by a set of format letters, and fills that set from a locale
 * through ICU. Format walks a format string letter by letter, expanding c, ddddd, dddddd and t
 * into the stored date and time formats, at most kMaxFormatDepth levels deep. Reading first splits
 * text into runs of digits and runs of letters, each remembering the separator before it. ReadDate
 * assigns the numbers by the day-month-year order of the short date format, and ReadTime expects
 * time separators between its parts. fromLocale converts ICU patterns and symbols into the stored
 * formats, names and separators. ApplyToFramework copies a numeric subset of them into the
 * framework's settings.
 */
#include "platform/sys/format_settings.h"

#include <unicode/udat.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cctype>
#include <vector>

#include "platform/data/convert_error.h"
#include "platform/data/format_settings.h"
#include "platform/sys/clock.h"
#include "platform/data/utf8_text.h"

namespace lumora::sys {

namespace {

// Formats that name other formats ("c", "ddddd", "t") nest at most this
// deep, so a format that names itself cannot recurse without end.
constexpr int kMaxFormatDepth = 3;

char LowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Lowers only the text, so word must be given in lower case.
bool StartsNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowerChar(s[at + i]) != word[i]) return false;
  }
  return true;
}

// Writes value with at least digits digits and puts the sign before the zeros: -5 with 2 digits
// gives "-05". A longer number is never cut.
void AppendNumber(std::string& out, long value, int digits) {
  std::string text = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  if (value < 0) out += '-';
  out += text;
}

// Whether the format has an am/pm part outside quoted text.
bool HasAmPm(std::string_view format) {
  // Quoted text is skipped up to its closing quote. An unclosed quote ends the search with false,
  // since the rest of the format is then literal.
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = format.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (StartsNoCase(format, i, "am/pm") || StartsNoCase(format, i, "a/p") ||
               StartsNoCase(format, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// The length of the case-insensitive run of the letter at at, capped at max. In "mmmmm" with max 4
// the run is 4, and the next call starts at the fifth m.
std::size_t RunLength(std::string_view format, std::size_t at, std::size_t max) {
  const char c = LowerChar(format[at]);
  std::size_t n = 1;
  while (n < max && at + n < format.size() && LowerChar(format[at + n]) == c) ++n;
  return n;
}

// ---- reading ----

struct Token {
  // The digits or letters of the token. Bytes from 0x80 count as letters, so a UTF-8 month name
  // stays one token.
  std::string text;
  bool number = false;
  // The characters before the token that are neither digits nor letters, blanks included; ReadTime
  // checks these for time separators.
  std::string separatorBefore;
};

// For "12:30 pm" the tokens are 12; then 30 with separator ":"; then pm with separator " ".
// Separators after the last token are dropped.
std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::string separator;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool digit = b >= '0' && b <= '9';
    const bool letter = std::isalpha(b) || b >= 0x80;
    if (!digit && !letter) {
      separator += text[i++];
      continue;
    }
    Token token;
    token.number = digit;
    token.separatorBefore = separator;
    separator.clear();
    while (i < text.size()) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool sameKind = digit ? (c >= '0' && c <= '9') : (std::isalpha(c) || c >= 0x80);
      if (!sameKind) break;
      token.text += text[i++];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Fails for words, for empty tokens and for tokens longer than maxDigits. At most four digits are
// ever requested, so the value cannot overflow.
bool ToNumber(const Token& token, int maxDigits, int& value) {
  if (!token.number || token.text.empty() || static_cast<int>(token.text.size()) > maxDigits) return false;
  value = 0;
  for (const char c : token.text) value = value * 10 + (c - '0');
  return true;
}

// The order of day, month and year in a date format: "MDY", "DMY", "YMD" ...
std::string DateOrder(std::string_view format) {
  // Each of d, m and y adds its field the first time it appears, case-insensitive. Missing fields
  // are then appended in M, D, Y order, so "dd.mm" gives "DMY" and an empty format gives "MDY".
  std::string order;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = format.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    const char l = LowerChar(c);
    const char field = l == 'd' ? 'D' : l == 'm' ? 'M' : l == 'y' ? 'Y' : 0;
    if (field != 0 && order.find(field) == std::string::npos) order += field;
  }
  for (const char field : {'M', 'D', 'Y'}) {
    if (order.find(field) == std::string::npos) order += field;
  }
  return order;
}

// The first character decides, and ':' is accepted besides the locale's own separator. So "12:30"
// still reads when the time separator is '.'.
bool IsTimeSeparator(std::string_view separator, char timeSeparator) {
  return !separator.empty() && (separator.front() == timeSeparator || separator.front() == ':');
}

}  // namespace

FormatSettings::FormatSettings() = default;

// A copy in which only the short date format and the date separator are replaced; names and other
// formats stay.
FormatSettings FormatSettings::withShortDate(std::string_view format, char separator) const {
  FormatSettings copy = *this;
  copy.shortDate_ = std::string(format);
  copy.dateSeparator_ = separator;
  return copy;
}

// Appends value to out according to format. An unreadable value, or nesting past kMaxFormatDepth,
// appends nothing at that level. Each case sets n to the characters it consumed. previous records
// the last field, so m or mm right after an hour means minutes: "hh:mm" writes the minute, "mm/dd"
// the month.
void FormatSettings::Format(std::string& out, std::string_view format, TDateTime value, int depth) const {
  if (depth > kMaxFormatDepth) return;
  std::int32_t day = 0, ms = 0;
  if (!DateTimeToParts(value, day, ms)) return;
  int year = 0, month = 0, dayOfMonth = 0;
  DecodeDayNumber(day, year, month, dayOfMonth);
  const int hour = ms / 3600000;
  const int minute = ms / 60000 % 60;
  const int second = ms / 1000 % 60;
  const int milli = ms % 1000;
  const int weekDay = IsoDayOfWeek(day) % 7 + 1;  // 1 Sunday ... 7 Saturday
  // Decided over the whole format: any am/pm part switches every h to the 12-hour clock, where
  // hours 0 and 12 both show as 12.
  const bool twelveHour = HasAmPm(format);
  char previous = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char l = LowerChar(c);
    std::size_t n = 1;
    switch (l) {
      case '"':
      case '\'': {
        // An unclosed quote copies the rest of the format literally, and n then ends the loop.
        const std::size_t close = format.find(c, i + 1);
        const std::size_t end = close == std::string_view::npos ? format.size() : close;
        out.append(format.substr(i + 1, end - i - 1));
        n = end + 1 - i;
        if (close == std::string_view::npos) n = format.size() - i;
        break;
      }
      // The short date, followed by the long time only when the time of day is not midnight.
      case 'c':
        Format(out, shortDate_, value, depth + 1);
        if (ms != 0) {
          out += ' ';
          Format(out, longTime_, value, depth + 1);
        }
        break;
      case 'd':
        // Up to six d: one or two give the day number, three and four the short and long day name,
        // five the short date and six the long date format.
        n = RunLength(format, i, 6);
        if (n <= 2) AppendNumber(out, dayOfMonth, static_cast<int>(n));
        else if (n == 3) out += shortDays_[weekDay - 1];
        else if (n == 4) out += longDays_[weekDay - 1];
        else Format(out, n == 5 ? shortDate_ : longDate_, value, depth + 1);
        previous = 'd';
        break;
      case 'm':
        n = RunLength(format, i, 4);
        // m right after an h means minutes, but only in its one- or two-letter form. Otherwise
        // three and four letters give the month names.
        if (previous == 'h' && n <= 2) AppendNumber(out, minute, static_cast<int>(n));
        else if (n <= 2) AppendNumber(out, month, static_cast<int>(n));
        else out += n == 3 ? shortMonths_[month - 1] : longMonths_[month - 1];
        previous = 'm';
        break;
      case 'y':
        n = RunLength(format, i, 4);
        // y and yy give a two-digit year; three or four give four digits, so 2004 becomes "04" or
        // "2004".
        if (n <= 2) AppendNumber(out, year % 100, 2);
        else AppendNumber(out, year, 4);
        previous = 'y';
        break;
      case 'h': {
        n = RunLength(format, i, 2);
        int h = hour;
        if (twelveHour) h = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out, h, static_cast<int>(n));
        previous = 'h';
        break;
      }
      case 'n':
        n = RunLength(format, i, 2);
        AppendNumber(out, minute, static_cast<int>(n));
        previous = 'n';
        break;
      case 's':
        n = RunLength(format, i, 2);
        AppendNumber(out, second, static_cast<int>(n));
        previous = 's';
        break;
      case 'z':
        n = RunLength(format, i, 3);
        // z writes the milliseconds unpadded and zzz pads them to three digits. zz consumes two
        // letters but writes unpadded like z.
        AppendNumber(out, milli, n == 3 ? 3 : 1);
        previous = 'z';
        break;
      case 't':
        // t is the short time format, tt the long one.
        n = RunLength(format, i, 2);
        Format(out, n == 1 ? shortTime_ : longTime_, value, depth + 1);
        break;
      case 'a': {
        const bool pm = hour >= 12;
        // Writes the format's own text, so the output case follows the format: "AM/PM" gives "AM"
        // or "PM", "am/pm" gives lower case.
        if (StartsNoCase(format, i, "am/pm")) {
          n = 5;
          const std::string_view half = pm ? format.substr(i + 3, 2) : format.substr(i, 2);
          out.append(half);
        } else if (StartsNoCase(format, i, "a/p")) {
          n = 3;
          // Writes the a or the p exactly as the format spells it.
          out += pm ? format[i + 2] : format[i];
        } else if (StartsNoCase(format, i, "ampm")) {
          n = 4;
          // Only "ampm" uses the locale's am and pm strings.
          out += pm ? pm_ : am_;
        } else {
          // A lone a is written literally.
          out += c;
        }
        break;
      }
      // '/' and ':' stand for the locale's separators; quote them to write the characters
      // themselves.
      case '/':
        out += dateSeparator_;
        break;
      case ':':
        out += timeSeparator_;
        break;
      default:
        out += c;
        break;
    }
    i += n;
  }
}

std::string FormatSettings::FormatDateTime(std::string_view format, TDateTime value) const {
  std::string out;
  Format(out, format, value, 0);
  return out;
}

std::string FormatSettings::DateToStr(TDateTime value) const { return FormatDateTime("ddddd", value); }

std::string FormatSettings::DateTimeToStr(TDateTime value) const { return FormatDateTime("c", value); }

namespace {

// The date of tokens [begin, begin + count) in the order of the format.
bool ReadDate(const std::vector<Token>& tokens, std::size_t begin, std::size_t count, const std::string& order,
              const FormatSettings& settings, int currentYear, std::int32_t& dayNumber) {
  // Takes two or three tokens. With two, the year field is dropped and the current year is used.
  if (count < 2 || count > 3) return false;
  // A month name is the month wherever it stands; the numbers fill the
  // other fields in the order of the format.
  std::size_t named = count;
  // At most one word may stand among the numbers. named holds its index, or count when there is
  // none.
  for (std::size_t k = 0; k < count; ++k) {
    if (tokens[begin + k].number) continue;
    if (named != count) return false;  // two words
    named = k;
  }
  // fields gives the field each token fills. It starts as the format order without the year (two
  // tokens) and without the month (when a name gives it). The month is then put back at the name's
  // position. With order "DMY" and "5 March 2004": "DY", then "DMY".
  std::string fields = order;
  if (count == 2) fields.erase(fields.find('Y'), 1);
  if (named != count) fields.erase(fields.find('M'), 1);
  // A leading number of three or four digits is a year whatever the format
  // says, and then the year-month-day order of ISO dates follows.
  const std::size_t firstNumber = named == 0 ? 1 : 0;
  // With order "MDY", the text "2004-02-29" starts with a four-digit number, so fields becomes
  // "YMD".
  if (count == 3 && tokens[begin + firstNumber].text.size() >= 3 && fields.front() != 'Y') {
    fields = named != count ? "YD" : "YMD";
  }
  if (named != count) fields.insert(named, 1, 'M');
  int year = currentYear, month = 0, day = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Token& token = tokens[begin + k];
    switch (fields[k]) {
      case 'D':
        if (!ToNumber(token, 2, day)) return false;
        break;
      case 'Y': {
        if (!ToNumber(token, 4, year)) return false;
        // With current year 2024, low is 1974, so 1900 is added. "80" gives 1980 and is kept; "30"
        // gives 1930, below low, so it becomes 2030.
        if (token.text.size() <= 2) {
          // Within 50 years of the current year, either way.
          const int low = currentYear - 50;
          year += low - low % 100;
          if (year < low) year += 100;
        }
        break;
      }
      case 'M':
        if (token.number) {
          if (!ToNumber(token, 2, month)) return false;
        } else {
          // The word is compared with each short and long month name through SameNameText; the
          // first month that matches wins.
          for (int m = 1; m <= 12 && month == 0; ++m) {
            if (SameNameText(token.text, settings.ShortMonthName(m)) ||
                SameNameText(token.text, settings.LongMonthName(m))) {
              month = m;
            }
          }
          if (month == 0) return false;
        }
        break;
    }
  }
  // Day and month get no range check above; the outcome rests on TryEncodeDayNumber accepting the
  // combination.
  return TryEncodeDayNumber(year, month, day, dayNumber);
}

// Matches the locale's string, the English word or its single letter, through SameNameText.
bool IsHalfOfDay(std::string_view word, const std::string& text, std::string_view english, std::string_view letter) {
  return SameNameText(word, text) || SameNameText(word, english) || SameNameText(word, letter);
}

// The time of tokens [begin, end): hours, then minutes, seconds and
// milliseconds after time separators, then an optional am or pm.
bool ReadTime(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, const FormatSettings& settings,
              std::int32_t& milliseconds) {
  // Holds hours, minutes, seconds and milliseconds. Up to four numbers are read, and only the last
  // may have three digits.
  int parts[4] = {0, 0, 0, 0};
  std::size_t numbers = 0;
  std::size_t k = begin;
  for (; k < end && tokens[k].number && numbers < 4; ++k, ++numbers) {
    if (numbers > 0) {
      const std::string& sep = tokens[k].separatorBefore;
      // Before the milliseconds a '.' or ',' is also accepted. Each separator must be exactly one
      // character, so ": " fails even though it starts with ':'.
      const bool ok = numbers == 3 ? (sep == "." || sep == "," || IsTimeSeparator(sep, settings.TimeSeparator()))
                                   : IsTimeSeparator(sep, settings.TimeSeparator());
      if (!ok || sep.size() != 1) return false;
    }
    if (!ToNumber(tokens[k], numbers == 3 ? 3 : 2, parts[numbers])) return false;
  }
  if (numbers == 0) return false;
  int half = 0;  // 1 am, 2 pm
  if (k < end) {
    const std::string& word = tokens[k].text;
    if (tokens[k].number) return false;
    if (IsHalfOfDay(word, settings.TimeAMString(), "AM", "A")) half = 1;
    else if (IsHalfOfDay(word, settings.TimePMString(), "PM", "P")) half = 2;
    else return false;
    ++k;
  }
  // Every token must be used, and a lone number needs am or pm: "9 pm" reads, "9" does not.
  if (k != end || (numbers == 1 && half == 0)) return false;
  int hour = parts[0];
  if (half != 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 am becomes hour 0 (12 % 12 + 0) and 12 pm stays 12 (12 % 12 + 12).
    hour = hour % 12 + (half == 2 ? 12 : 0);
  }
  if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
  // For 1:05:30.250 pm the hour is 13, and ((13*60+5)*60+30)*1000+250 = 47130250.
  milliseconds = ((hour * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
  return true;
}

}  // namespace

bool FormatSettings::TryStrToDate(std::string_view text, TDateTime& value, Clock& clock) const {
  const std::vector<Token> tokens = Tokenize(text);
  std::int32_t day = 0;
  // The whole text must form the date. The default year and the two-digit year window come from
  // clock.
  if (!ReadDate(tokens, 0, tokens.size(), DateOrder(shortDate_), *this, clock.CurrentYear(), day)) return false;
  value = DateTimeFromParts(day, 0);
  return true;
}

bool FormatSettings::TryStrToTime(std::string_view text, TDateTime& value) const {
  const std::vector<Token> tokens = Tokenize(text);
  std::int32_t ms = 0;
  if (!ReadTime(tokens, 0, tokens.size(), *this, ms)) return false;
  // A time on its own is placed on ZeroDateTimeDay.
  value = DateTimeFromParts(ZeroDateTimeDay, ms);
  return true;
}

bool FormatSettings::TryStrToDateTime(std::string_view text, TDateTime& value, Clock& clock) const {
  const std::vector<Token> tokens = Tokenize(text);
  // The time starts at the first number that a time separator follows.
  std::size_t timeStart = tokens.size();
  // For "2004-02-29 13:05" the tokens are 2004, 02, 29, 13, 05. 13 is the first number followed by
  // one whose separator is a time separator, so timeStart is 3.
  for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
    if (tokens[k].number && tokens[k + 1].number && IsTimeSeparator(tokens[k + 1].separatorBefore, timeSeparator_)) {
      timeStart = k;
      break;
    }
  }
  // With timeStart 0 there is no date and the day stays ZeroDateTimeDay. When no time is found,
  // the whole text is read as a date.
  std::int32_t day = ZeroDateTimeDay, ms = 0;
  if (timeStart > 0 &&
      !ReadDate(tokens, 0, timeStart, DateOrder(shortDate_), *this, clock.CurrentYear(), day)) {
    return false;
  }
  if (timeStart < tokens.size() && !ReadTime(tokens, timeStart, tokens.size(), *this, ms)) return false;
  // Empty text, or text of separators only, has no tokens and reads as nothing.
  if (tokens.empty()) return false;
  value = DateTimeFromParts(day, ms);
  return true;
}

// The overloads without a clock take the current year from DefaultClock.
TDateTime FormatSettings::StrToDate(std::string_view text) const { return StrToDate(text, DefaultClock()); }

TDateTime FormatSettings::StrToDate(std::string_view text, Clock& clock) const {
  TDateTime value = 0;
  if (!TryStrToDate(text, value, clock)) RaiseConvertError("'" + std::string(text) + "' is not a valid date");
  return value;
}

TDateTime FormatSettings::StrToDateTime(std::string_view text) const { return StrToDateTime(text, DefaultClock()); }

TDateTime FormatSettings::StrToDateTime(std::string_view text, Clock& clock) const {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value, clock)) {
    RaiseConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return value;
}

TDateTime FormatSettings::StrToTime(std::string_view text) const {
  TDateTime value = 0;
  if (!TryStrToTime(text, value)) RaiseConvertError("'" + std::string(text) + "' is not a valid time");
  return value;
}

// ---- locales through ICU ----

namespace {

// Each UTF-16 unit becomes at most three UTF-8 bytes, so length*3+1 is enough. On failure the
// result is empty, which the callers treat as no value.
std::string ToUtf8(const UChar* text, int32_t length) {
  std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, text, length, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// A pattern longer than the buffer fails, gives an empty string, and leaves the default format in
// place.
std::string Pattern(UDateFormat* format) {
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = udat_toPattern(format, false, buffer, 256, &status);
  return U_SUCCESS(status) ? ToUtf8(buffer, length) : std::string();
}

std::string Symbol(UDateFormat* format, UDateFormatSymbolType type, int32_t index) {
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = udat_getSymbols(format, type, index, buffer, 128, &status);
  return U_SUCCESS(status) ? ToUtf8(buffer, length) : std::string();
}

// Blanks that ICU writes as no-break spaces are plain blanks in stored texts.
std::string PlainBlanks(std::string s) {
  for (const std::string_view nbsp : {std::string_view("\xE2\x80\xAF"), std::string_view("\xC2\xA0")}) {
    for (std::size_t at = s.find(nbsp); at != std::string::npos; at = s.find(nbsp)) s.replace(at, nbsp.size(), " ");
  }
  return s;
}

// Quotes text for Format: double quotes, or single quotes when the text holds a double quote.
// Empty text adds nothing.
void AppendLiteral(std::string& out, std::string_view text) {
  if (text.empty()) return;
  const char quote = text.find('"') == std::string_view::npos ? '"' : '\'';
  out += quote;
  out.append(text);
  out += quote;
}

// An ICU date or time pattern in the platform's format letters. With a
// separator to learn, the first one between two fields becomes the
// separator (written "/" or ":"); without, every separator stays literal.
// The year is widened to four digits; eras and time zones are left out.
std::string ConvertPattern(std::string_view icu, bool date, char* separator) {
  // Works on the pattern with plain blanks, so separator detection and the final trimming see ' '.
  const std::string pattern = PlainBlanks(std::string(icu));
  std::string out;
  bool haveSeparator = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // ICU quoting: 'text' is literal and '' stands for one quote, inside or outside quotes. For
    // example, 'o''clock' becomes the literal o'clock.
    if (c == '\'') {
      // Quoted text; '' is a quote.
      std::string literal;
      std::size_t k = i + 1;
      if (k < pattern.size() && pattern[k] == '\'') {
        literal = "'";
        k += 1;
      } else {
        while (k < pattern.size()) {
          if (pattern[k] == '\'') {
            if (k + 1 < pattern.size() && pattern[k + 1] == '\'') {
              literal += '\'';
              k += 2;
              continue;
            }
            ++k;
            break;
          }
          literal += pattern[k++];
        }
      }
      AppendLiteral(out, literal);
      i = k;
      continue;
    }
    // Each run of one letter is mapped as a whole: "y" and "yy" both become yyyy, five or more M
    // give mmmm, and letters not listed are dropped.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t n = 1;
      while (i + n < pattern.size() && pattern[i + n] == c) ++n;
      switch (c) {
        case 'y': case 'Y': case 'u': out += "yyyy"; break;
        case 'M': case 'L': out += n == 1 ? "m" : n == 2 ? "mm" : n == 3 ? "mmm" : "mmmm"; break;
        case 'd': out += n == 1 ? "d" : "dd"; break;
        case 'E': case 'c': case 'e': out += n <= 3 ? "ddd" : "dddd"; break;
        case 'H': case 'k': case 'h': case 'K': out += n == 1 ? "h" : "hh"; break;
        case 'm': out += n == 1 ? "n" : "nn"; break;
        case 's': out += n == 1 ? "s" : "ss"; break;
        case 'S': out += "zzz"; break;
        // Each am/pm field becomes AMPM, which Format writes with the locale's strings.
        case 'a': case 'b': case 'B': out += "AMPM"; break;
        default: break;  // eras, zones, weeks: not shown
      }
      i += n;
      continue;
    }
    // A separator: the first one of a date between fields, and ':' or the
    // first one of a time, stand for the locale's separator.
    const bool punct = c != ' ' && static_cast<unsigned char>(c) < 0x80;
    // The first ASCII punctuation after some output becomes the separator, and later occurrences
    // of it become '/' or ':'. "dd.MM.y" gives '.' and "dd/mm/yyyy". With a null separator this
    // never runs, so '/', ':' and '"' are quoted to stay literal.
    if (separator != nullptr && punct && !haveSeparator && !out.empty()) {
      *separator = c;
      haveSeparator = true;
    }
    if (punct && haveSeparator && c == *separator) out += date ? '/' : ':';
    else if (c == '/' || c == ':' || c == '"') AppendLiteral(out, std::string(1, c));
    else out += c;
    ++i;
  }
  // Trailing blanks left by a dropped zone or era.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Turns a POSIX locale name into an ICU id: the codeset and modifier are cut off and '-' becomes
// '_'. "de_DE.UTF-8" gives "de_DE"; C, POSIX or an empty name give en_US.
std::string IcuLocaleName(std::string_view name) {
  std::string id(name.substr(0, name.find_first_of(".@")));
  if (id.empty() || id == "C" || id == "POSIX") return "en_US";
  for (char& c : id) {
    if (c == '-') c = '_';
  }
  return id;
}

}  // namespace

FormatSettings FormatSettings::fromLocale(std::string_view name) {
  FormatSettings s;
  const std::string locale = IcuLocaleName(name);
  // en_US returns the default-constructed settings without asking ICU.
  if (locale == "en_US") return s;
  UErrorCode status = U_ZERO_ERROR;
  // status is reset before each open. A format that fails to open is skipped, and the fields it
  // would set keep their defaults.
  auto open = [&](UDateFormatStyle timeStyle, UDateFormatStyle dateStyle) {
    status = U_ZERO_ERROR;
    UDateFormat* f = udat_open(timeStyle, dateStyle, locale.c_str(), nullptr, 0, nullptr, 0, &status);
    return U_SUCCESS(status) ? f : nullptr;
  };
  // The short date style supplies the short date format, its separator, the month and day names
  // and the am/pm strings. Any empty result leaves the default.
  if (UDateFormat* f = open(UDAT_NONE, UDAT_SHORT)) {
    char separator = '/';
    const std::string format = ConvertPattern(Pattern(f), true, &separator);
    if (!format.empty()) {
      s.shortDate_ = format;
      s.dateSeparator_ = separator;
    }
    for (int m = 0; m < 12; ++m) {
      const std::string longName = Symbol(f, UDAT_MONTHS, m);
      // Long month names come in their formatting form, short ones in their stand-alone form.
      const std::string shortName = Symbol(f, UDAT_STANDALONE_SHORT_MONTHS, m);
      if (!longName.empty()) s.longMonths_[m] = longName;
      if (!shortName.empty()) s.shortMonths_[m] = shortName;
    }
    // ICU counts weekdays from 1 (Sunday), as the platform does.
    for (int d = 0; d < 7; ++d) {
      const std::string longName = Symbol(f, UDAT_WEEKDAYS, d + 1);
      const std::string shortName = Symbol(f, UDAT_STANDALONE_SHORT_WEEKDAYS, d + 1);
      if (!longName.empty()) s.longDays_[d] = longName;
      if (!shortName.empty()) s.shortDays_[d] = shortName;
    }
    const std::string am = Symbol(f, UDAT_AM_PMS, 0), pm = Symbol(f, UDAT_AM_PMS, 1);
    if (!am.empty()) s.am_ = am;
    if (!pm.empty()) s.pm_ = pm;
    udat_close(f);
  }
  if (UDateFormat* f = open(UDAT_NONE, UDAT_LONG)) {
    const std::string format = ConvertPattern(Pattern(f), true, nullptr);
    if (!format.empty()) s.longDate_ = format;
    udat_close(f);
  }
  // The short time comes from the short style; the long time and the time separator come from the
  // medium style.
  for (const bool longTime : {false, true}) {
    if (UDateFormat* f = open(longTime ? UDAT_MEDIUM : UDAT_SHORT, UDAT_NONE)) {
      char separator = ':';
      const std::string format = ConvertPattern(Pattern(f), false, &separator);
      if (!format.empty()) {
        (longTime ? s.longTime_ : s.shortTime_) = format;
        if (longTime) s.timeSeparator_ = separator;
      }
      udat_close(f);
    }
  }
  status = U_ZERO_ERROR;
  // Only a one-byte decimal separator is taken; a multi-byte one keeps the default.
  if (UNumberFormat* n = unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status); U_SUCCESS(status)) {
    UChar buffer[8];
    UErrorCode symbolStatus = U_ZERO_ERROR;
    const int32_t length = unum_getSymbol(n, UNUM_DECIMAL_SEPARATOR_SYMBOL, buffer, 8, &symbolStatus);
    const std::string decimal = U_SUCCESS(symbolStatus) ? ToUtf8(buffer, length) : std::string();
    if (decimal.size() == 1) s.decimalSeparator_ = decimal[0];
    unum_close(n);
  }
  return s;
}

// Each '/' becomes the separator character and month names (mmm, mmmm) become mm. So "d mmmm yyyy"
// gives "d mm yyyy", and "dd/mm/yyyy" with '.' gives "dd.mm.yyyy".
void ApplyToFramework(const FormatSettings& settings) {
  // The framework's writer knows the numeric letters only: the date with
  // its separator written out and its month as a number, the time on the
  // 24-hour clock.
  std::string date;
  const std::string& format = settings.ShortDateFormat();
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '/') {
      date += settings.DateSeparator();
      ++i;
    } else if (LowerChar(c) == 'm') {
      const std::size_t n = RunLength(format, i, 4);
      date += n >= 3 ? "mm" : std::string(n, 'm');
      i += n;
    } else {
      date += c;
      ++i;
    }
  }
  TFormatSettings& framework = lumora::FormatSettings();
  framework.ShortDateFormat = date;
  // The long time is always hh, nn, ss on the 24-hour clock with the locale's separator, whatever
  // longTime_ holds.
  framework.LongTimeFormat = std::string("hh") + settings.TimeSeparator() + "nn" + settings.TimeSeparator() + "ss";
  framework.DecimalSeparator = settings.DecimalSeparator();
}

}  // namespace lumora::sys
