#include "app/references/case_insensitive_sql.h"

#include "app/citation/text_helpers.h"
#include "platform/data/strings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"

namespace lumora::references {

namespace {

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c >= 0x80;
}

// Every quoted literal that starts or ends with "%" wrapped in UPPER( ).
// For a pattern '%abc%' this is the same as turning "'%" into "UPPER('%"
// and "%'" into "%')"; a pattern with "%" at one end only ('abc%') gets
// both brackets too, and a quote or "%" inside a literal is never taken
// for its start or end.
std::string UpperPatterns(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\'') {
      out += text[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size()) {
      if (text[end] == '\'') {
        if (end + 1 < text.size() && text[end + 1] == '\'') {
          end += 2;
          continue;
        }
        break;
      }
      ++end;
    }
    if (end >= text.size()) {  // an unclosed literal: left to the engine to refuse
      out.append(text, i, std::string::npos);
      break;
    }
    const std::string_view literal = std::string_view(text).substr(i, end + 1 - i);
    const std::string_view inside = literal.substr(1, literal.size() - 2);
    if (inside.starts_with('%') || inside.ends_with('%')) {
      out += "UPPER(";
      out += literal;
      out += ')';
    } else {
      out += literal;
    }
    i = end + 1;
  }
  return out;
}

}  // namespace

std::string CaseInsensitiveFieldFile(std::string_view tableName) {
  const std::string table = citation::LowerCase(tableName);
  if (table == "bib") return "Global\\fldFldName.txt";
  if (table == "note") return "Global\\noteFldName.txt";
  if (table == "task") return "Global\\taskFldName.txt";
  if (table == "chart") return "Global\\chartFldName.txt";
  if (table == "category") return "Global\\catFldName.txt";
  return "";
}

std::string makeSqlCaseIns(std::string_view statement, const std::vector<std::string>& fields) {
  std::string text(statement);
  for (const std::string& field : fields) {
    if (field.empty()) continue;
    const std::string pattern = citation::UpperCase(field + " LIKE ");
    const std::string replacement = "UPPER(" + field + ") LIKE ";
    // The simple case map keeps byte lengths, so positions in the folded
    // copy hold in the text.
    std::string folded = citation::UpperCase(text);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = folded.find(pattern, from)) != std::string::npos;) {
      if (at > 0 && IsNameByte(static_cast<unsigned char>(folded[at - 1]))) {
        out.append(text, from, at + 1 - from);
        from = at + 1;
        continue;
      }
      out.append(text, from, at - from);
      out += replacement;
      from = at + pattern.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return UpperPatterns(text);
}

std::string makeSqlCaseIns(std::string_view statement, std::string_view tableName, bool caseInsensitive,
                           const sys::InstallPaths& paths) {
  if (!caseInsensitive) return std::string(statement);
  std::vector<std::string> fields;
  const std::string file = CaseInsensitiveFieldFile(tableName);
  if (!file.empty()) {
    TStringList list;
    sys::LoadStringList(paths.resolve(file, sys::InstallPaths::Read), list);
    for (int i = 0; i < list.Count(); ++i) fields.push_back(citation::Trim(list[i]));
  }
  return makeSqlCaseIns(statement, fields);
}

}  // namespace lumora::references
