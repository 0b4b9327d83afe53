/*
 * Writes and reads the texts of dates, times and numbers. Tokenize splits a pattern into letter
 * runs and literal text. FormatDateTime prints each token from a decoded day number and
 * milliseconds, while ReadPattern fills TParts from a text, and PartsToDay and PartsToTime check
 * those parts. The date and time readers try the pattern from the settings first, then the ISO
 * form. Numbers go through std::to_chars and std::from_chars with the decimal separator swapped,
 * and currencies go through TBcd.
 */
#include "platform/data/format_settings.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/data/bcd.h"
#include "platform/data/text.h"

namespace lumora {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One element of a pattern: a run of one field letter, or literal text.
struct TToken {
  char letter = 0;  // y m d h n s z, or 0 for literal text
  int width = 0;
  std::string literal;
};

// Letters match without regard to case, so "YYYY" and "yyyy" give the same token. For example,
// "dd.mm.yyyy" gives d width 2, ".", m width 2, ".", and y width 4.
std::vector<TToken> Tokenize(std::string_view pattern) {
  std::vector<TToken> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = Lower(pattern[i]);
    if (c == '\'' || c == '"') {
      std::size_t end = pattern.find(pattern[i], i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      tokens.push_back({0, 0, std::string(pattern.substr(i + 1, end - i - 1))});
      // A quote with no closing partner takes the rest of the pattern as literal text; i then
      // passes the end and the loop stops.
      i = end + 1;
      continue;
    }
    if (std::string_view("ymdhnsz").find(c) != std::string_view::npos) {
      std::size_t j = i;
      while (j < pattern.size() && Lower(pattern[j]) == c) ++j;
      tokens.push_back({c, static_cast<int>(j - i), {}});
      i = j;
      continue;
    }
    // Adjacent literal characters join one token, so ReadPattern compares the whole run at once.
    if (!tokens.empty() && tokens.back().letter == 0)
      tokens.back().literal.push_back(pattern[i]);
    else
      tokens.push_back({0, 0, std::string(1, pattern[i])});
    ++i;
  }
  return tokens;
}

void AppendNumber(std::string& out, long long value, int width) {
  // Zeros go between the sign and the digits: -5 with width 3 gives "-005".
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// The parts a pattern reads; -1 for a part the text did not give.
struct TParts {
  int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1, ms = -1;
};

bool ReadPattern(std::string_view text, std::string_view pattern, TParts& parts) {
  std::vector<TToken> tokens = Tokenize(pattern);
  std::size_t pos = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const TToken& token = tokens[t];
    if (pos == text.size()) {
      // A time may stop after its minutes: the rest of the pattern is
      // seconds and milliseconds with their separators.
      if (parts.minute < 0) return false;
      for (std::size_t r = t; r < tokens.size(); ++r)
        if (tokens[r].letter != 0 && tokens[r].letter != 's' && tokens[r].letter != 'z')
          return false;
      return true;
    }
    if (token.letter == 0) {
      std::string_view literal = token.literal;
      // A literal must match exactly; a text too short for it fails the comparison.
      if (text.substr(pos, literal.size()) != literal) return false;
      pos += literal.size();
      continue;
    }
    // Each part takes at most this many digits, so "20240105" read with "yyyymmdd" splits into
    // 2024, 1 and 5; fewer digits are accepted when a non-digit stops the run.
    int maxDigits = token.letter == 'y' ? 4 : token.letter == 'z' ? 3 : 2;
    std::size_t start = pos;
    long long value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < static_cast<std::size_t>(maxDigits))
      value = value * 10 + (text[pos++] - '0');
    if (pos == start) return false;
    int v = static_cast<int>(value);
    switch (token.letter) {
      case 'y':
        // A year of one or two digits is pivoted: 49 becomes 2049, 50 becomes 1950, and 5 becomes
        // 2005.
        if (pos - start <= 2) v += v < 50 ? 2000 : 1900;
        parts.year = v;
        break;
      case 'm': parts.month = v; break;
      case 'd': parts.day = v; break;
      case 'h': parts.hour = v; break;
      case 'n': parts.minute = v; break;
      case 's': parts.second = v; break;
      case 'z': parts.ms = v; break;
    }
  }
  // Text left over after the last token makes the read fail.
  return pos == text.size();
}

bool PartsToDay(const TParts& p, std::int32_t& day) {
  if (p.year < 0 || p.month < 0 || p.day < 0) return false;
  return TryEncodeDayNumber(p.year, p.month, p.day, day);
}

bool PartsToTime(const TParts& p, std::int32_t& ms) {
  // Missing seconds and milliseconds count as zero, so "14:30" read with "hh:nn:ss" gives (14 * 60
  // + 30) * 60 * 1000 = 52,200,000 ms.
  int second = p.second < 0 ? 0 : p.second, milli = p.ms < 0 ? 0 : p.ms;
  if (p.hour < 0 || p.minute < 0 || p.hour > 23 || p.minute > 59 || second > 59 || milli > 999)
    return false;
  ms = ((p.hour * 60 + p.minute) * 60 + second) * 1000 + milli;
  return true;
}

bool ReadDate(std::string_view text, std::int32_t& day) {
  TParts p;
  // A text that fails the settings' pattern, or names a date that PartsToDay rejects, is tried
  // again in the ISO form with fresh parts.
  if (ReadPattern(text, FormatSettings().ShortDateFormat, p) && PartsToDay(p, day)) return true;
  p = {};
  return ReadPattern(text, "yyyy-mm-dd", p) && PartsToDay(p, day);
}

bool ReadTime(std::string_view text, std::int32_t& ms) {
  TParts p;
  if (ReadPattern(text, FormatSettings().LongTimeFormat, p) && PartsToTime(p, ms)) return true;
  p = {};
  return ReadPattern(text, "hh:nn:ss.zzz", p) && PartsToTime(p, ms);
}

}  // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  std::int32_t dayNumber = ZeroDateTimeDay, ms = 0;
  DateTimeToParts(value, dayNumber, ms);
  int year, month, day;
  DecodeDayNumber(dayNumber, year, month, day);
  std::string out;
  for (const TToken& token : Tokenize(pattern)) {
    switch (token.letter) {
      case 0: out += token.literal; break;
      case 'y':
        // A run of one or two y letters prints the year modulo 100 in two digits, so 2024 gives
        // "24"; a longer run prints four digits.
        if (token.width <= 2)
          AppendNumber(out, year % 100, 2);
        else
          AppendNumber(out, year, 4);
        break;
      case 'm': AppendNumber(out, month, token.width >= 2 ? 2 : 1); break;
      case 'd': AppendNumber(out, day, token.width >= 2 ? 2 : 1); break;
      // ms counts from midnight: 52,200,000 gives hour 52,200,000 / 3,600,000 = 14 and minute 870
      // % 60 = 30.
      case 'h': AppendNumber(out, ms / 3600000, token.width >= 2 ? 2 : 1); break;
      case 'n': AppendNumber(out, ms / 60000 % 60, token.width >= 2 ? 2 : 1); break;
      case 's': AppendNumber(out, ms / 1000 % 60, token.width >= 2 ? 2 : 1); break;
      case 'z': AppendNumber(out, ms % 1000, token.width >= 3 ? 3 : 1); break;
    }
  }
  return out;
}

std::string DateToStr(TDateTime value) { return FormatDateTime(FormatSettings().ShortDateFormat, value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings().LongTimeFormat, value); }

std::string DateTimeToStr(TDateTime value) {
  std::int32_t day = 0, ms = 0;
  std::string text = DateToStr(value);
  // At midnight only the date is written, and TryStrToDateTime reads that back as the same value.
  if (DateTimeToParts(value, day, ms) && ms != 0) text += " " + TimeToStr(value);
  return text;
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  std::int32_t day;
  if (!ReadDate(text::TrimmedOf(text, " \t"), day)) return false;
  value = DateTimeFromParts(day, 0);
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  std::int32_t ms;
  if (!ReadTime(text::TrimmedOf(text, " \t"), ms)) return false;
  value = DateTimeFromParts(ZeroDateTimeDay, ms);
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  text = text::TrimmedOf(text, " \t");
  std::int32_t day = ZeroDateTimeDay, ms = 0;
  // Only the first blank splits the date from the time; blanks after it are trimmed from the time
  // part.
  std::size_t blank = text.find(' ');
  bool ok;
  if (blank != std::string_view::npos)
    ok = ReadDate(text.substr(0, blank), day) && ReadTime(text::TrimmedOf(text.substr(blank + 1), " \t"), ms);
  else
    ok = ReadDate(text, day) || (day = ZeroDateTimeDay, ReadTime(text, ms));
  if (!ok) return false;
  value = DateTimeFromParts(day, ms);
  return true;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  // std::to_chars without a format gives the shortest text that reads back to the same double, for
  // example "0.1" for 0.1.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  char separator = FormatSettings().DecimalSeparator;
  if (separator != '.')
    for (char& c : text)
      if (c == '.') c = separator;
  return text;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string s(text::TrimmedOf(text, " \t"));
  char separator = FormatSettings().DecimalSeparator;
  // With ',' as separator, "1,5" becomes "1.5" for from_chars; a '.' already in the text stays, so
  // both forms read.
  for (char& c : s)
    if (c == separator) c = '.';
  if (s.empty()) return false;
  const char* begin = s.data();
  // std::from_chars does not accept a leading '+', so it is skipped here; a '-' is read by
  // from_chars itself.
  if (*begin == '+') ++begin;
  double v;
  auto result = std::from_chars(begin, s.data() + s.size(), v);
  // Trailing characters or a value out of double range fail the whole read, and value is left
  // unchanged.
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

std::string CurrToStr(std::int64_t currency) {
  TBcd bcd;
  // Scale 4 matches value x 10,000, so 12345 gives "1.2345" and 15000 gives "1.5".
  CurrencyToBCD(4, bcd, currency);
  std::string text;
  BCDToText(bcd, text, FormatSettings().DecimalSeparator);
  return text;
}

bool TryStrToCurr(std::string_view text, std::int64_t& currency) {
  TBcd bcd;
  std::string_view t = text::TrimmedOf(text, " \t");
  // The settings' separator is tried first, then '.', so ISO-style text reads under any setting.
  if (!TextToBCD(t, bcd, FormatSettings().DecimalSeparator) && !TextToBCD(t, bcd, '.')) return false;
  return TryBCDToCurrency(bcd, currency);
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::string_view s = text::TrimmedOf(text, " \t");
  // Only the one '+' is removed; "+ 5" still fails, because the blank after the sign reaches
  // from_chars.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::int64_t v;
  auto result = std::from_chars(s.data(), s.data() + s.size(), v);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) {
  std::int64_t v;
  // The text is read in 64 bits first, so "3000000000" fails the 32-bit range check instead of
  // wrapping.
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace lumora
