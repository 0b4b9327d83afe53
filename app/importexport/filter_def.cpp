/*
 * Converts import filter definitions between their structured form and the coded text and rows
 * they are stored in. Head fields map to FilterDef members through kHeadSlots. The typeDetail text
 * maps to TypeCodes through kTypeSlots and a repDetail section, and a sub-filter's filterDetail
 * text maps to its field map, excluded list and complex keys. Each writer has a matching parser,
 * and the Unfaithful checks write and then parse again, so FilterToRows can refuse a filter whose
 * values would not read back as they were.
 */
#include "app/importexport/filter_def.h"

#include "app/importexport/code_string.h"

namespace lumora::importexport {

namespace {

// Pairs a two-letter code with the TypeCodes member it fills, so parsing, writing and the
// round-trip check walk one table in one order.
struct CodeSlot {
  const char* code;
  std::string TypeCodes::*member;
};

// The codes of typeDetail in the order the filter dialog writes them.
constexpr CodeSlot kTypeSlots[] = {
    {"sr", &TypeCodes::sr}, {"ts", &TypeCodes::ts}, {"ft", &TypeCodes::ft}, {"lt", &TypeCodes::lt},
    {"df", &TypeCodes::df}, {"fd", &TypeCodes::fd}, {"sd", &TypeCodes::sd}, {"sa", &TypeCodes::sa},
    {"af", &TypeCodes::af}, {"sk", &TypeCodes::sk}, {"ap", &TypeCodes::ap}, {"pf", &TypeCodes::pf},
    {"vg", &TypeCodes::vg}, {"vt", &TypeCodes::vt}, {"dg", &TypeCodes::dg}, {"dt", &TypeCodes::dt},
};

struct HeadSlot {
  const char* field;
  std::string FilterDef::*member;
};

// Head field names, compared exactly; "typeDetail" is handled apart because it is coded text, not
// a plain member.
constexpr HeadSlot kHeadSlots[] = {
    {"Imp_type", &FilterDef::impType},   {"defRefType", &FilterDef::defRefType},
    {"Favorite", &FilterDef::favorite},  {"Last_update", &FilterDef::lastUpdate},
    {"Note", &FilterDef::note},          {"Example", &FilterDef::example},
    {"Category", &FilterDef::category},  {"Database_name", &FilterDef::databaseName},
    {"Provider", &FilterDef::provider},  {"Based_on", &FilterDef::basedOn},
};

// Written after every "field:tags" pair: {Title, TI} and {Authors, AU} give
// "Title:TI/\Authors:AU/\".
constexpr std::string_view kFieldMapSeparator = "/\\";

std::string RuleBody(const ReplaceRule& rule) {
  return CodeText("fw", rule.fw) + " " + CodeText("rw", rule.rw) + " " + CodeText("cc", rule.cc) + " ";
}

// Writes the sq list of item names, then for each item "name( ", its bp and ap codes and " )name;
// ", in list order, which is the order ParseFilterDetail reads them back.
std::string SequenceBody(const ComplexKey& key) {
  std::vector<std::string> names;
  for (const SequenceItem& item : key.items) names.push_back(item.name);
  std::string s = CodeText("sq", ListText(names)) + " ";
  for (const SequenceItem& item : key.items) {
    s += item.name;
    s += "( ";
    s += CodeText("bp", item.bp) + " " + CodeText("ap", item.ap) + " )";
    s += item.name;
    s += "; ";
  }
  return s;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

TypeCodes AsFilterDialogSaves(TypeCodes codes) {
  // ap is kept only when it is all ASCII digits: "12" stays, while "" or "1a" becomes "0". An
  // empty pf becomes "Miscellaneous".
  const bool numeric = !codes.ap.empty() && codes.ap.find_first_not_of("0123456789") == std::string::npos;
  if (!numeric) codes.ap = "0";
  if (codes.pf.empty()) codes.pf = "Miscellaneous";
  return codes;
}

TypeCodes NewFilterCodes() { return AsFilterDialogSaves(ParseTypeDetail(kNewFilterSeed)); }

TypeCodes ParseTypeDetail(std::string_view s) {
  TypeCodes codes;
  for (const CodeSlot& slot : kTypeSlots) codes.*slot.member = ReadCode(s, slot.code);
  // Rule bodies are taken from the repDetail section in the order of the rs key list, with one
  // Next call per key.
  SectionReader section(s, "repDetail");
  for (std::string& key : ReadList(ReadCode(s, "rs"))) {
    const std::string body = section.Next(key);
    codes.rules.push_back({std::move(key), ReadCode(body, "fw"), ReadCode(body, "rw"), ReadCode(body, "cc")});
  }
  return codes;
}

std::string WriteTypeDetail(const TypeCodes& codes) {
  std::string s;
  // The codes are written in table order, each followed by a blank, then the rs key list and the
  // repDetail section in rule order.
  for (const CodeSlot& slot : kTypeSlots) s += CodeText(slot.code, codes.*slot.member) + " ";
  std::vector<std::string> keys;
  std::string entries;
  for (const ReplaceRule& rule : codes.rules) {
    keys.push_back(rule.key);
    // The rule body ends in a blank, so the entry reads " }" before its key.
    entries += SectionEntryText(rule.key, RuleBody(rule));
  }
  s += CodeText("rs", ListText(keys)) + " ";
  s += SectionText("repDetail", entries);
  return s;
}

std::string UnfaithfulTypeCode(const TypeCodes& codes) {
  // Writes the codes and parses them back, then names the first thing that differs: a type code,
  // "rs" for a changed count or key, or text such as fw of rule "A". The result is empty when
  // everything survives.
  const TypeCodes back = ParseTypeDetail(WriteTypeDetail(codes));
  for (const CodeSlot& slot : kTypeSlots)
    if (back.*slot.member != codes.*slot.member) return slot.code;
  if (back.rules.size() != codes.rules.size()) return "rs";
  for (std::size_t i = 0; i < codes.rules.size(); ++i) {
    const ReplaceRule& a = codes.rules[i];
    const ReplaceRule& b = back.rules[i];
    if (a.key != b.key) return "rs";
    if (a.fw != b.fw) return "fw of rule " + Quoted(a.key);
    if (a.rw != b.rw) return "rw of rule " + Quoted(a.key);
    if (a.cc != b.cc) return "cc of rule " + Quoted(a.key);
  }
  return {};
}

SubFilterCodes ParseFilterDetail(std::string_view s) {
  SubFilterCodes codes;
  std::string_view map;
  // mf is kept in a named string because map is a view into it.
  const std::string mf = ReadCode(s, "mf");
  map = mf;
  while (!map.empty()) {
    std::size_t end = map.find(kFieldMapSeparator);
    const std::string_view pair = map.substr(0, end);
    map = end == std::string_view::npos ? std::string_view() : map.substr(end + kFieldMapSeparator.size());
    // Empty pieces, such as the one after the trailing separator, are skipped. The split is at the
    // first colon, so tags may hold colons but a field name cannot; a pair with no colon gets
    // empty tags.
    if (pair.empty()) continue;
    const std::size_t colon = pair.find(':');
    if (colon == std::string_view::npos)
      codes.fieldMap.push_back({std::string(pair), {}});
    else
      codes.fieldMap.push_back({std::string(pair.substr(0, colon)), std::string(pair.substr(colon + 1))});
  }
  codes.excluded = ReadList(ReadCode(s, "ef"));
  SectionReader section(s, "comDetail");
  for (std::string& key : ReadList(ReadCode(s, "fs"))) {
    const std::string body = section.Next(key);
    ComplexKey complex{std::move(key), {}};
    // Items are read in the order of the sq list, each taking its bp and ap from the key's body.
    SequenceItemReader items(body);
    for (std::string& name : ReadList(ReadCode(body, "sq"))) {
      SequenceItem item{std::move(name), {}, {}};
      items.Next(item.name, item.bp, item.ap);
      complex.items.push_back(std::move(item));
    }
    codes.complex.push_back(std::move(complex));
  }
  return codes;
}

std::string WriteFilterDetail(const SubFilterCodes& codes) {
  std::string map;
  for (const FieldMapping& m : codes.fieldMap) {
    map += m.field;
    map += ':';
    map += m.tags;
    map += kFieldMapSeparator;
  }
  std::vector<std::string> keys;
  std::string entries;
  for (const ComplexKey& key : codes.complex) {
    keys.push_back(key.key);
    entries += SectionEntryText(key.key, SequenceBody(key));
  }
  return CodeText("mf", map) + " " + CodeText("ef", ListText(codes.excluded)) + " " +
         CodeText("fs", ListText(keys)) + " " + SectionText("comDetail", entries);
}

std::string UnfaithfulFilterCode(const SubFilterCodes& codes) {
  // The same round trip as UnfaithfulTypeCode: "mf", "ef" or "fs" for a changed list, or comDetail
  // of key with the quoted key when only that key's items differ.
  const SubFilterCodes back = ParseFilterDetail(WriteFilterDetail(codes));
  if (back.fieldMap != codes.fieldMap) return "mf";
  if (back.excluded != codes.excluded) return "ef";
  if (back.complex.size() != codes.complex.size()) return "fs";
  for (std::size_t i = 0; i < codes.complex.size(); ++i) {
    if (back.complex[i].key != codes.complex[i].key) return "fs";
    if (back.complex[i].items != codes.complex[i].items)
      return "comDetail of key " + Quoted(codes.complex[i].key);
  }
  return {};
}

// An unknown field name gives an empty text.
std::string FilterFieldText(const FilterDef& filter, std::string_view field) {
  if (field == "typeDetail") return WriteTypeDetail(filter.codes);
  for (const HeadSlot& slot : kHeadSlots)
    if (field == slot.field) return filter.*slot.member;
  return {};
}

// Returns false for an unknown field name, and the text is then dropped.
bool SetFilterField(FilterDef& filter, std::string_view field, std::string_view text) {
  if (field == "typeDetail") {
    filter.codes = ParseTypeDetail(text);
    return true;
  }
  for (const HeadSlot& slot : kHeadSlots)
    if (field == slot.field) {
      filter.*slot.member = std::string(text);
      return true;
    }
  return false;
}

std::string SubFilterFieldText(const SubFilterDef& sub, std::string_view field) {
  if (field == "Imp_type") return sub.impType;
  if (field == "Ref_type") return sub.refType;
  if (field == "filterDetail") return WriteFilterDetail(sub.codes);
  if (field == "refType_tag") return sub.refTypeTag;
  return {};
}

bool SetSubFilterField(SubFilterDef& sub, std::string_view field, std::string_view text) {
  if (field == "Imp_type")
    sub.impType = std::string(text);
  else if (field == "Ref_type")
    sub.refType = std::string(text);
  else if (field == "filterDetail")
    sub.codes = ParseFilterDetail(text);
  else if (field == "refType_tag")
    sub.refTypeTag = std::string(text);
  else
    return false;
  return true;
}

FilterDef FilterFromRows(const RowGroup& rows, const std::vector<std::string>& headFields,
                         const std::vector<std::string>& subFields) {
  // Names and values are paired up to the shorter list, and names that neither setter knows are
  // ignored. Each sub row becomes one sub-filter, in row order.
  FilterDef filter;
  for (std::size_t i = 0; i < headFields.size() && i < rows.head.size(); ++i)
    SetFilterField(filter, headFields[i], rows.head[i]);
  for (const Row& row : rows.subs) {
    SubFilterDef sub;
    for (std::size_t i = 0; i < subFields.size() && i < row.size(); ++i) SetSubFilterField(sub, subFields[i], row[i]);
    filter.subFilters.push_back(std::move(sub));
  }
  return filter;
}

RowGroup FilterToRows(const FilterDef& filter, const std::vector<std::string>& headFields,
                      const std::vector<std::string>& subFields) {
  // Every check runs before anything is returned: the type codes first, then each sub-filter
  // before its row. So a filter either yields all its rows or throws.
  const std::string where = "Import filter " + Quoted(filter.impType);
  if (std::string code = UnfaithfulTypeCode(filter.codes); !code.empty())
    throw CodeStringError(where + ": the value of " + code +
                          " holds text that reads as a code marker, a list separator or an entry end; "
                          "it cannot be stored.");
  RowGroup rows;
  for (const std::string& field : headFields) rows.head.push_back(FilterFieldText(filter, field));
  for (const SubFilterDef& sub : filter.subFilters) {
    if (std::string code = UnfaithfulFilterCode(sub.codes); !code.empty())
      throw CodeStringError(where + ", sub-filter " + Quoted(sub.refType) + ": the value of " + code +
                            " holds text that reads as a code marker, a list separator or an entry end; "
                            "it cannot be stored.");
    // The copy takes the head's Imp_type, so each sub row stores the filter's type whatever the
    // sub-filter held, and the caller's filter stays unchanged.
    SubFilterDef owned = sub;
    owned.impType = filter.impType;
    Row row;
    for (const std::string& field : subFields) row.push_back(SubFilterFieldText(owned, field));
    rows.subs.push_back(std::move(row));
  }
  return rows;
}

}  // namespace lumora::importexport
