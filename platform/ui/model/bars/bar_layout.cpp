/*
 * Saves a BarModel's bar layout as name/value pairs in a registry key or an ini section and loads
 * it back. Build flattens each bar into one escaped, pipe-separated line; Parse checks every field
 * against the model before anything changes; Apply resets the model to its designed bars and lays
 * the parsed ones over them. A missing or rejected layout leaves the designed bars. ApplyBarFlags
 * sets one hidden or visible flag per bar from a plain key=value section.
 */
#include "platform/ui/model/bars/bar_layout.h"

#include <charconv>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include "platform/data/utf8_text.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/model/bars/bar_model.h"

namespace lumora::ui {

namespace {

// Format and Version must match exactly on load; any other version is rejected.
constexpr const char* kFormat = "LumoraBarLayout";
constexpr int kVersion = 1;

using Pairs = std::map<std::string, std::string>;

std::string Escape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Ini values lose spaces at their ends, so a field keeps its own.
    bool endSpace = c == ' ' && (i == 0 || i + 1 == text.size());
    // Percent, the field separators and line breaks become "%" plus two upper-case hex digits; a
    // space is escaped only at either end, so " a b" becomes "%20a b".
    if (c == '%' || c == '|' || c == ',' || c == '\t' || c == '\r' || c == '\n' || endSpace) {
      out += '%';
      out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
      out += hex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A "%" needs two following characters; "%4" at the end fails.
    if (i + 2 >= text.size()) return false;
    unsigned value = 0;
    // Both characters must be hex digits; with an unsigned value from_chars takes no sign, so
    // "%-1" fails.
    auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (ec != std::errc() || end != text.data() + i + 3) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// Every separator splits, so "a||b" gives three parts with an empty middle one, and an empty text
// gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The whole text must be a number within low and high; "12x" or an empty text fails.
bool ParseInt(std::string_view text, int low, int high, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool ParseFlag(std::string_view text, bool& value) {
  if (text != "0" && text != "1") return false;
  value = text == "1";
  return true;
}

// Bars are numbered from 1 in model order; each line holds name, caption, dock, row, index,
// user-made, hidden, visible and the comma-separated items, nine fields in all.
Pairs Build(const BarModel& model) {
  Pairs pairs;
  pairs["Format"] = kFormat;
  pairs["Version"] = std::to_string(kVersion);
  pairs["Bars"] = std::to_string(model.BarCount());
  for (int i = 0; i < model.BarCount(); ++i) {
    const Bar& b = model.BarAt(i);
    std::string items;
    // Items are escaped one by one before joining, so a comma inside an item name does not split
    // it.
    for (std::size_t k = 0; k < b.items.size(); ++k) items += (k ? "," : "") + Escape(b.items[k]);
    pairs["Bar" + std::to_string(i + 1)] = Escape(b.name) + "|" + Escape(b.caption) + "|" + DockAreaName(b.dock) +
                                           "|" + std::to_string(b.row) + "|" + std::to_string(b.index) + "|" +
                                           (b.userMade ? "1" : "0") + "|" + (b.hidden ? "1" : "0") + "|" +
                                           (b.visible ? "1" : "0") + "|" + items;
  }
  return pairs;
}

// The bars a set of pairs describes, checked against the model; "" when
// they are sound, else why not.
std::string Parse(const BarModel& model, const Pairs& pairs, std::vector<Bar>& bars) {
  auto get = [&](const std::string& name) -> const std::string* {
    auto it = pairs.find(name);
    return it == pairs.end() ? nullptr : &it->second;
  };
  const std::string* format = get("Format");
  if (!format || *format != kFormat) return "not a bar layout";
  int version = 0, count = 0;
  const std::string* v = get("Version");
  if (!v || !ParseInt(*v, 0, 1 << 30, version) || version != kVersion) return "another version";
  const std::string* c = get("Bars");
  // Between 1 and kMaxBars bars; a layout with no bars is not sound.
  if (!c || !ParseInt(*c, 1, kMaxBars, count)) return "bad bar count";
  std::set<std::string> names;
  for (int i = 1; i <= count; ++i) {
    const std::string* line = get("Bar" + std::to_string(i));
    if (!line) return "bar " + std::to_string(i) + " missing";
    std::vector<std::string_view> f = Split(*line, '|');
    // Escaping keeps "|" out of the fields, so exactly nine parts are expected.
    if (f.size() != 9) return "bar " + std::to_string(i) + ": wrong number of fields";
    Bar bar;
    std::string dock;
    if (!Unescape(f[0], bar.name) || bar.name.empty() || !Unescape(f[1], bar.caption) ||
        !ParseDockArea(std::string(f[2]), bar.dock) || !ParseInt(f[3], 0, kMaxBarPlace, bar.row) ||
        !ParseInt(f[4], 0, kMaxBarPlace, bar.index) || !ParseFlag(f[5], bar.userMade) || !ParseFlag(f[6], bar.hidden) ||
        !ParseFlag(f[7], bar.visible))
      return "bar " + std::to_string(i) + ": bad field";
    // Names compare without case, so "Main" and "MAIN" count as one bar listed twice.
    std::string upper = bar.name;
    Utf8UpperCaseInPlace(upper.data(), upper.size());
    if (!names.insert(upper).second) return "bar " + bar.name + " twice";
    // Designed bars must still exist in the model; user-made ones are created on apply.
    if (!bar.userMade && model.FindBar(bar.name) < 0) return "unknown bar " + bar.name;
    // An empty last field means a bar with no items, not one item with an empty name.
    if (!f[8].empty()) {
      for (std::string_view part : Split(f[8], ',')) {
        std::string item;
        if (!Unescape(part, item) || model.FindItem(item) < 0) return "unknown item in bar " + bar.name;
        bar.items.push_back(item);
      }
    }
    bars.push_back(std::move(bar));
  }
  return {};
}

BarLayoutLoad Apply(BarModel& model, const Pairs& pairs, const std::string& where) {
  // No pairs at all means no saved layout, and the model is left untouched.
  if (pairs.empty()) return BarLayoutLoad::Missing;
  std::vector<Bar> bars;
  std::string why = Parse(model, pairs, bars);
  // Parsing came first, so even a rejected layout resets the model to the designed bars within one
  // update.
  model.BeginUpdate();
  // The bars before the first load are the designed ones.
  if (!model.HasDesigned()) model.MarkDesigned();
  // Each load starts from the designed bars, so a layout never stacks on an earlier load.
  model.RestoreDesigned();
  if (!why.empty()) {
    std::cerr << "bar layout " << where << " not loaded: " << why << "; designed bars used\n";
    model.EndUpdate();
    return BarLayoutLoad::Rejected;
  }
  for (auto& bar : bars) {
    // User-made bars are always added anew and designed ones found by name; the saved name
    // replaces whatever AddUserBar gave the new bar.
    int at = bar.userMade ? -1 : model.FindBar(bar.name);
    if (at < 0) {
      at = model.AddUserBar(bar.caption);
      model.SetBarName(at, bar.name);
    }
    model.SetBarPlace(at, bar.dock, bar.row, bar.index);
    model.SetBarHidden(at, bar.hidden);
    model.SetBarVisible(at, bar.visible);
    model.SetBarItems(at, std::move(bar.items));
  }
  model.EndUpdate();
  return BarLayoutLoad::Loaded;
}

}  // namespace

void SaveBarLayout(const BarModel& model, sys::RegistryStore& registry, const std::string& key) {
  // A fresh key, so that bars gone since the last save leave no lines.
  registry.DeleteKey(key);
  // A failed open throws, and no pairs are written.
  if (!registry.OpenKey(key, true)) throw sys::ERegistryException("Cannot create the key " + key);
  for (const auto& [name, value] : Build(model)) registry.WriteString(name, value);
  registry.CloseKey();
}

BarLayoutLoad LoadBarLayout(BarModel& model, sys::RegistryStore& registry, const std::string& key) {
  Pairs pairs;
  // A key that cannot be opened gives no pairs, so the load reports Missing.
  if (registry.OpenKeyReadOnly(key)) {
    for (const auto& name : registry.GetValueNames()) {
      try {
        pairs[name] = registry.ReadString(name);
      } catch (const sys::ERegistryException&) {
        pairs[name] = {};  // a value of another type: the layout is damaged
      }
    }
    registry.CloseKey();
  }
  return Apply(model, pairs, key);
}

void SaveBarLayout(const BarModel& model, sys::IniFile& ini, const std::string& section) {
  // The section is rebuilt from scratch on each save.
  ini.EraseSection(section);
  for (const auto& [name, value] : Build(model)) ini.WriteString(section, name, value);
}

BarLayoutLoad LoadBarLayout(BarModel& model, const sys::IniFile& ini, const std::string& section) {
  Pairs pairs;
  for (const auto& name : ini.ReadSection(section)) pairs[name] = ini.ReadString(section, name, {});
  return Apply(model, pairs, "[" + section + "]");
}

// Only "true" in any case is true; "1", "yes" or an empty text give false.
bool StrToBool(std::string_view text) {
  std::string upper(text);
  Utf8UpperCaseInPlace(upper.data(), upper.size());
  return upper == "TRUE";
}

const char* BoolToStr(bool value) { return value ? "true" : "false"; }

// Returns how many pairs hit a known bar, counting a repeated key each time; lines without "=" and
// unknown bars are skipped.
int ApplyBarFlags(BarModel& model, const sys::IniFile& ini, const std::string& section, BarFlag flag) {
  // Each key once with its first value: applying the file's pairs from the
  // last to the first leaves every bar with its key's first value, which
  // is what this gives in any order.
  std::vector<std::string> pairs = ini.ReadSectionValues(section);
  int applied = 0;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    std::size_t eq = it->find('=');
    if (eq == std::string::npos) continue;
    int bar = model.FindBar(it->substr(0, eq));
    if (bar < 0) continue;
    // The value is everything after the first "=", so "Main=TRUE" sets the flag.
    bool value = StrToBool(std::string_view(*it).substr(eq + 1));
    if (flag == BarFlag::Hidden) model.SetBarHidden(bar, value);
    else model.SetBarVisible(bar, value);
    ++applied;
  }
  return applied;
}

}  // namespace lumora::ui
