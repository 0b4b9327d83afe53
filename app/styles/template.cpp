/*
 * Parses, rebuilds and edits the two stored texts of a template. Read cuts a detail into
 * contiguous entry texts, each with its label, and checks them against the sequence. Detail joins
 * those texts again and Sequence rebuilds the label list, so both follow the entry vector. Edits
 * act by position: Insert completes the separators, cutField and pasteField move an entry's text
 * unchanged, and setEntryCodes replaces only the part between the braces.
 */
#include "app/styles/template.h"

#include <string>

namespace lumora::styles {

std::string_view DetailKindName(TemplateKind kind) { return kind == TemplateKind::Cit ? "citDetail" : "bibDetail"; }

std::vector<std::string> formDefSeperateSequence(std::string_view sequence) {
  std::vector<std::string> labels;
  // Example: "Authors, Title, " gives "Authors" and then "Title"; the trailing ", " leaves
  // nothing, so no empty label is added.
  while (!sequence.empty()) {
    const std::size_t comma = sequence.find(',');
    if (comma == std::string_view::npos) {
      labels.emplace_back(sequence);
      break;
    }
    labels.emplace_back(sequence.substr(0, comma));
    // The min keeps the cut inside the view when the comma is the last character, as in "Title,".
    sequence.remove_prefix(std::min(sequence.size(), comma + 2));
  }
  return labels;
}

std::string SequenceText(const std::vector<std::string>& labels) {
  std::string s;
  // This is the inverse of formDefSeperateSequence for labels without commas: {"Authors", "Title"}
  // gives "Authors, Title, ", and no labels give an empty string.
  for (const std::string& l : labels) s += l + ", ";
  return s;
}

// Example: ("Volume", "bf()bf") gives "Volume{ bf()bf }Volume; ".
std::string EntryText(std::string_view label, std::string_view codes) {
  std::string s(label);
  s += "{ ";
  s += codes;
  s += " }";
  s += label;
  s += "; ";
  return s;
}

std::string fieldDefault(std::string_view label) {
  // Tested in this order: "Authors" before the other labels holding it.
  if (label == "Citation Number") return "bf()bf bp()bp ff()ff af()af ap(. )ap";
  if (label == "Authors")
    return "bf()bf bp()bp ff()ff af()af ap()ap nf(5)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an "
           "ad(, et al.)ad tf( and )tf mf(, )mf ml( and )ml ab(1)ab ao(no)ao sw(no)sw st(, )st nc(no)nc bs(0)bs ra()ra";
  // This branch is reached by "Secondary Authors" and by any other label that contains "Authors"
  // but is not exactly "Authors".
  if (label.find("Authors") != std::string_view::npos)
    return "bf()bf bp( )bp ff()ff af()af ap()ap nf(1)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an "
           "ad(, et al.)ad tf( and )tf mf(, )mf ml( and )ml";
  if (label == "Title" || label == "Tertiary Title" || label == "Quaternary Title")
    return "bf()bf bp( )bp ff()ff af()af ap(.)ap tc(no)tc";
  if (label == "Secondary Title") return "bf()bf bp( )bp ff()ff af()af ap()ap pn(0)pn rp(no)rp";
  if (label == "Volume") return "bf()bf bp( )bp ff()ff af()af ap()ap";
  if (label == "Number") return "bf()bf bp(, )bp ff()ff af()af ap()ap";
  if (label == "Start Page") return "bf()bf bp( )bp ff()ff af()af ap()ap x1( )x1 y1()y1 b1()b1 f1()f1 a1()a1";
  if (label == "End Page") return "bf()bf bp(-)bp ff()ff af()af ap()ap se(yes)se ep(0)ep";
  if (label == "Cited Pages") return "bf()bf bp()bp ff()ff af()af ap()ap cp(0)cp";
  if (label == "Date")
    return "bf()bf bp( )bp ff()ff af()af ap()ap df(0)df so(2)so s1(/)s1 dz(0)dz mz(0)mz cn(0)cn lo(0)lo cm(0)cm "
           "l1(/)l1 cd(0)cd l2(/)l2 cy(1)cy bd(yes)bd dw(0)dw l3(/)l3";
  if (label == "CR") return "cr";
  if (label == "Tab") return "tb";
  if (label == "Static Text") return "bf()bf bp()bp ff()ff af()af ap()ap st(.)st";
  return "bf()bf bp( )bp ff()ff af()af ap()ap";
}

std::string dialogFor(std::string_view label, std::string_view refType) {
  if (label == "Authors" || label == "Secondary Authors" || label == "Tertiary Authors" || label == "Quaternary Authors")
    return "Authors";
  // "Secondary Title" opens the journal dialog only for a "Journal Article"; for other types it
  // falls through to "Generic".
  if (label == "Secondary Title" && refType == "Journal Article") return "Journal";
  if (label == "Start Page" || label == "End Page" || label == "Cited Pages" || label == "Static Text")
    return std::string(label);
  if (label == "Date" || label == "Date Created" || label == "Date Modified" || label == "Custom Date") return "Date";
  return "Generic";
}

Template Template::Read(std::string_view detail, std::optional<std::string_view> sequence) {
  Template t;
  std::size_t pos = 0;
  // Each pass takes the entry that starts at pos, and pos then moves to that entry's end. The
  // entry texts therefore cover the detail without gaps, and Detail() returns the input unchanged.
  while (pos < detail.size()) {
    const std::size_t brace = detail.find("{ ", pos);
    if (brace == std::string_view::npos)
      throw TemplateError("The template detail is damaged after " + std::to_string(pos) + " characters.");
    Entry e;
    e.label = std::string(detail.substr(pos, brace - pos));
    const std::string close = " }" + e.label + ";";
    // The entry ends after the "; " of its closing label; the last one may
    // have lost its blank or its "; ".
    std::size_t end = detail.find(close + " ", brace + 2);
    if (end != std::string_view::npos) {
      // Example: in "Vol{ x }Vol; Num{ y }Num;", " }Vol; " is found at 6, so the first entry ends
      // at 6 + 6 + 1 = 13. The second entry has no blank after its ";" and is matched by the next
      // branch.
      end += close.size() + 1;
    } else if (detail.size() >= brace + 2 + close.size() && detail.ends_with(close)) {
      end = detail.size();
    } else if (detail.size() >= brace + 2 + close.size() - 1 && detail.ends_with(close.substr(0, close.size() - 1))) {
      end = detail.size();
    } else {
      throw TemplateError("The template detail is damaged after " + std::to_string(pos) + " characters: the entry \"" +
                          e.label + "\" is not closed.");
    }
    e.text = std::string(detail.substr(pos, end - pos));
    pos = end;
    t.entries_.push_back(std::move(e));
  }
  // Without a sequence no check is made. With one, "A, B, " matches only a detail whose entries
  // are A and then B.
  if (sequence && formDefSeperateSequence(*sequence) != t.Labels())
    throw TemplateError("The sequence and the detail of the template do not hold the same fields.");
  return t;
}

std::string Template::Sequence() const { return SequenceText(Labels()); }

std::string Template::Detail() const {
  std::string s;
  for (const Entry& e : entries_) s += e.text;
  return s;
}

std::vector<std::string> Template::Labels() const {
  std::vector<std::string> labels;
  for (const Entry& e : entries_) labels.push_back(e.label);
  return labels;
}

EntryAddress Template::Address(TemplateKind kind, std::size_t i) const {
  EntryAddress a;
  a.kind = kind;
  a.index = i;
  a.label = Label(i);
  if (i > 0) a.previous = entries_[i - 1].label;
  if (i + 1 < entries_.size()) a.next = entries_[i + 1].label;
  return a;
}

std::string Template::entryCodes(std::size_t i) const {
  const Entry& e = entries_.at(i);
  // The codes start after the label and "{ ". rfind takes the last " }" + label, so codes that
  // contain that text are kept whole. Example: "Vol{ x }Vol; " gives from 5 and close 6, so the
  // codes are "x".
  const std::size_t from = e.label.size() + 2;
  const std::size_t close = e.text.rfind(" }" + e.label);
  // An entry text without its closing label gives empty codes; pasteField accepts such a text
  // without checking it.
  if (close == std::string::npos || close < from) return {};
  return e.text.substr(from, close - from);
}

void Template::setEntryCodes(std::size_t i, std::string_view codes) {
  Entry& e = entries_.at(i);
  const std::size_t from = e.label.size() + 2;
  const std::size_t close = e.text.rfind(" }" + e.label);
  if (close == std::string::npos || close < from) {
    // Without a closing label, the entry is rebuilt whole with the new codes and a full "; ".
    e.text = EntryText(e.label, codes);
    return;
  }
  // Everything from the closing " }" on is kept, so a last entry that lost its "; " keeps that
  // form.
  e.text = e.text.substr(0, from) + std::string(codes) + e.text.substr(close);
}

void Template::Insert(std::size_t at, Entry entry) {
  if (at > entries_.size()) throw std::out_of_range("template entry position");
  // A text read from a file may have lost the blank, or the "; ", after
  // its last entry; the next entry needs the boundary.
  if (!entries_.empty()) {
    std::string& last = entries_.back().text;
    // Example: a last text ending in "}Num;" gains " ", and one ending in "}Num" gains "; ". This
    // also happens when inserting at the front, where that entry stays last.
    if (!last.ends_with("; ")) last += last.ends_with(";") ? " " : "; ";
  }
  if (!entry.text.ends_with("; ")) entry.text += entry.text.ends_with(";") ? " " : "; ";
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

void Template::addField(std::size_t at, std::string_view label) {
  Insert(at, Entry{std::string(label), EntryText(label, fieldDefault(label))});
}

void Template::delField(std::size_t i) { cutField(i); }

std::string Template::cutField(std::size_t i) {
  if (i >= entries_.size()) throw std::out_of_range("template entry position");
  std::string text = std::move(entries_[i].text);
  // The entry leaves with its own "; ", so the remaining texts still join entry to entry.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  return text;
}

void Template::pasteField(std::size_t at, std::string_view entryText) {
  const std::size_t brace = entryText.find("{ ");
  Entry e;
  // When there is no "{ ", the whole text is taken as the label.
  e.label = std::string(entryText.substr(0, brace == std::string_view::npos ? entryText.size() : brace));
  e.text = std::string(entryText);
  Insert(at, std::move(e));
}

}  // namespace lumora::styles
