/*
 * Turns a reference record's named fields into a CSL-JSON item. Each field is found by a linear
 * scan of the record's key/value pairs, and empty fields are left out. The "Authors" and
 * "Sec_authors" strings are split on ";", and each name is split on its first comma. The year
 * becomes a date-parts number when it parses. CslItems maps the records one at a time, so the
 * array keeps their order.
 */
#include "app/citation/conformance/csl_json.h"

#include <charconv>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumora::citation::conformance {
namespace {

using nlohmann::json;

// Returns the value of the first pair whose key equals name, or an empty string when none does, so
// a missing field and an empty one look the same to every caller.
std::string Field(const ReferenceRecord& record, std::string_view name) {
  for (const auto& [key, value] : record.fields) {
    if (key == name) return value;
  }
  return {};
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Only the space character is stripped, from both ends; tabs and newlines stay. An all-blank
  // text gives an empty string.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "Family, Given" gives family and given names; a name that ends in ","
// (a body such as "World Health Organization,") or holds no comma is one
// literal name.
json CslName(const std::string& name) {
  const std::size_t comma = name.find(',');
  // With no comma, substr(0, npos) keeps the whole name; with a trailing comma it drops the comma.
  // Either way the result is one literal.
  if (comma == std::string::npos || comma + 1 == name.size()) {
    return {{"literal", Trimmed(name.substr(0, comma))}};
  }
  json out = {{"family", Trimmed(name.substr(0, comma))}};
  const std::string given = Trimmed(name.substr(comma + 1));
  // "Smith, " passes the check above but trims to an empty given name, so it becomes {"family":
  // "Smith"} with no given key.
  if (!given.empty()) out["given"] = given;
  return out;
}

// A names field: names separated by ";".
json CslNames(const std::string& field) {
  json names = json::array();
  std::size_t start = 0;
  // The loop runs while start <= size, so an empty field or a trailing ";" yields an empty piece,
  // which is skipped. Example: "A; B;" gives two names, and start = size + 1 ends the loop.
  while (start <= field.size()) {
    std::size_t end = field.find(';', start);
    if (end == std::string::npos) end = field.size();
    const std::string name = Trimmed(std::string_view(field).substr(start, end - start));
    if (!name.empty()) names.push_back(CslName(name));
    start = end + 1;
  }
  return names;
}

// Any other ref type, including an empty one, maps to "document".
const char* CslType(const std::string& refType) {
  if (refType == "Journal Article") return "article-journal";
  if (refType == "Book" || refType == "Book Edited") return "book";
  if (refType == "Book Section") return "chapter";
  return "document";
}

}  // namespace

json CslItem(const ReferenceRecord& record) {
  const std::string type = Field(record, "Ref_type");
  json item = {{"id", std::to_string(record.refId)}, {"type", CslType(type)}};
  const auto text = [&](const char* field, const char* key) {
    const std::string value = Field(record, field);
    if (!value.empty()) item[key] = value;
  };
  const std::string authors = Field(record, "Authors");
  // A "Book Edited" writes its authors as editors, so such an item has no author key.
  if (!authors.empty()) item[type == "Book Edited" ? "editor" : "author"] = CslNames(authors);
  const std::string secAuthors = Field(record, "Sec_authors");
  // Secondary authors count only for a "Book Section", where they are the book's editors; for
  // every other type they are dropped.
  if (!secAuthors.empty() && type == "Book Section") item["editor"] = CslNames(secAuthors);
  text("Title", "title");
  text("Sec_title", "container-title");
  const std::string year = Field(record, "Year_pub");
  int number = 0;
  // Only ec is checked, so leading digits are enough: "1997a" gives [[1997]], while "n.d." fails
  // and becomes a literal.
  if (!year.empty() && std::from_chars(year.data(), year.data() + year.size(), number).ec == std::errc()) {
    item["issued"] = {{"date-parts", json::array({json::array({number})})}};
  } else if (!year.empty()) {
    item["issued"] = {{"literal", year}};
  }
  text("Volume", "volume");
  text("Number", "issue");
  const std::string start = Field(record, "Page_start");
  const std::string end = Field(record, "Page_end");
  // A start alone gives one page, and an end alone is dropped; equal ends give "125-125".
  if (!start.empty()) item["page"] = end.empty() ? start : start + "-" + end;
  text("Publisher", "publisher");
  text("Place_pub", "publisher-place");
  return item;
}

json CslItems(const std::vector<ReferenceRecord>& records) {
  json items = json::array();
  for (const ReferenceRecord& record : records) items.push_back(CslItem(record));
  return items;
}

}  // namespace lumora::citation::conformance
