#include "app/core/records/record_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/data/convert_error.h"
#include "platform/data/format_settings.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::core {

namespace {

std::string Digits(std::int64_t value) {
  // |INT64_MIN| has no int64 form; its digits are those of the text.
  std::string text = std::to_string(value);
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  return text;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// The first count characters of text.
std::string_view FirstChars(std::string_view text, std::size_t count) {
  return text.substr(0, Utf8OffsetOfCodePoint(text, count));
}

std::string FileAsOf(std::string_view author, std::string_view year, std::string_view title,
                     std::size_t titleChars, bool cutTitle) {
  std::string out(author);
  out += ' ';
  out += year;
  out += "  ";
  if (cutTitle) {
    out += FirstChars(title, titleChars);
    out += "...";
  } else {
    out += title;
  }
  return TrimText(out);
}

}  // namespace

std::int32_t ParentOrder(std::int64_t parent, std::int64_t order) {
  const std::string digits = Digits(parent) + Digits(order);
  // Ten digits at most reach the 32-bit range; beyond that the key is the
  // largest one, and so it is when the ten digits read past it.
  if (digits.size() > 10) return kParentOrderMax;
  const std::int64_t value = std::stoll(digits);
  return value > kParentOrderMax ? kParentOrderMax : static_cast<std::int32_t>(value);
}

std::vector<std::string> SplitMultiValued(std::string_view text) {
  std::vector<std::string> values;
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    if (semi == std::string_view::npos) {
      values.emplace_back(text);
      break;
    }
    values.emplace_back(text.substr(0, semi));
    text.remove_prefix(semi + 1);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return values;
}

std::string AuthorLookupValue(std::string_view value) {
  std::string out(value);
  const std::size_t open = out.find('<');
  if (open == std::string::npos) return out;
  const std::size_t close = out.find('>', open);
  if (close == std::string::npos) return out;
  out.erase(open, close - open + 1);
  return out;
}

TNameScope SplitNameScope(std::string_view entry) {
  const std::size_t at = entry.find(" : ");
  if (at == std::string_view::npos) return {std::string(entry), {}};
  return {std::string(entry.substr(0, at)), std::string(entry.substr(at + 3))};
}

std::string NormaliseCategories(std::string_view categories) {
  std::string out(categories);
  if (out.empty()) return out;
  ReplaceAll(out, "; ", ";;");
  ReplaceAll(out, " ", "_");
  ReplaceAll(out, ";;", "; ");
  return out;
}

std::string BuildFileAs(std::string_view authors, std::string_view year, std::string_view title,
                        std::size_t maxBytes) {
  std::string author(authors.substr(0, std::min(authors.find(';'), authors.size())));
  if (Utf8CodePointCount(author) > kFileAsAuthorChars) {
    author = std::string(FirstChars(author, kFileAsAuthorChars)) + "...";
  }
  // The title's room: 40 characters less the author, the year and the
  // three blanks between them; a longer title keeps room less 3 characters
  // and gets "...". When author and year leave no room, only "..." stays.
  const std::int64_t room = 40 - static_cast<std::int64_t>(Utf8CodePointCount(year) +
                                                           Utf8CodePointCount(author) + 3);
  const std::size_t titleLength = Utf8CodePointCount(title);
  const bool cut = static_cast<std::int64_t>(titleLength) > room;
  std::size_t keep = cut ? static_cast<std::size_t>(std::max<std::int64_t>(room - 3, 0)) : titleLength;
  std::string out = FileAsOf(author, year, title, keep, cut);
  // Forty characters can take more than forty bytes: shorten the title
  // character by character (it keeps its "..."); past that the title is
  // left out, and as the last resort the whole is cut at a character start.
  while (out.size() > maxBytes && keep > 0) {
    --keep;
    out = FileAsOf(author, year, title, keep, true);
  }
  // Not even "..." fits after the author and the year: the title goes.
  if (out.size() > maxBytes) out = FileAsOf(author, year, {}, 0, false);
  if (Utf8CodePointCount(out) > 40) out.resize(Utf8OffsetOfCodePoint(out, 40));
  if (out.size() > maxBytes) {
    Utf8Truncate(out, maxBytes);
    out = TrimText(out);
  }
  return out;
}

std::string LastPostText(const sys::FormatSettings& settings, TDateTime now, std::size_t maxBytes) {
  std::string text = settings.FormatDateTime("ddddd tt", now);
  Utf8Truncate(text, maxBytes);
  return text;
}

TDateTime myStrToDate(const sys::FormatSettings& settings, std::string_view text, sys::Clock& clock) {
  if (Utf8UpperCase(settings.ShortDateFormat()).find("MMM") == std::string::npos) {
    return settings.StrToDate(text, clock);
  }
  const auto invalid = [&] { RaiseConvertError("'" + std::string(text) + "' is not a valid date"); };
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) invalid();
  const std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) invalid();
  const std::string_view day = text.substr(0, first);
  const std::string_view name = text.substr(first + 1, second - first - 1);
  const std::string_view year = text.substr(second + 1);
  int month = 0;
  for (int m = 1; m <= 12 && month == 0; ++m) {
    if (SameNameText(name, settings.ShortMonthName(m))) month = m;
  }
  if (month == 0) invalid();
  const sys::FormatSettings dayMonthYear = settings.withShortDate("dd-mm-yy", '-');
  return dayMonthYear.StrToDate(std::string(day) + "-" + std::to_string(month) + "-" + std::string(year), clock);
}

std::string RelativeAttachmentPath(std::string_view attachment, std::string_view databaseDir) {
  if (attachment.empty() || databaseDir.empty()) return std::string(attachment);
  std::string path(attachment);
  ReplaceAll(path, "\\", "/");
  std::string dir(databaseDir);
  ReplaceAll(dir, "\\", "/");
  if (dir.back() != '/') dir += '/';
  if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0) return path.substr(dir.size());
  return std::string(attachment);
}

std::string QuotedLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::optional<std::string> EqualsFilterText(std::string_view fieldName, bool numericField,
                                            std::string_view value) {
  std::string out(fieldName);
  out += '=';
  if (!numericField) return out + QuotedLiteral(value);
  const std::string trimmed = TrimText(value);
  std::int64_t whole = 0;
  if (TryStrToInt64(trimmed, whole)) return out + std::to_string(whole);
  // A fraction is written back with "." whatever the user's decimal
  // separator, so the filter reads it as one number.
  double number = 0;
  if (!TryStrToFloat(trimmed, number) || !std::isfinite(number)) return std::nullopt;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return out + std::string(buffer, result.ptr);
}

std::string TrimText(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace lumora::core
