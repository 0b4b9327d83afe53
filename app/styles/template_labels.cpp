/*
 * Translates between the field labels a reference type shows and the generic labels that templates
 * store, using two lists that line up by index. ReadLabelFile loads a label file as lines. The
 * constructors and loadAvlFld pass those lines to SetTypeLines, which fills the gaps in the type
 * list from the generic list and rebuilds the available fields. The two mapping methods first
 * handle the line-break labels and the labels stored as shown, then map the rest through the lists
 * by line index.
 */
#include "app/styles/template_labels.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"

namespace lumora::styles {

namespace {

// Case is ignored only for ASCII letters. Bytes of 0x80 and above, as in multibyte UTF-8, must
// match exactly, so "Title" equals "TITLE" but non-ASCII letters are compared as stored.
bool SameLabel(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

// The label of `to` at the first line where `from` holds label; the label
// itself when `from` does not hold it.
std::string MapThrough(const std::vector<std::string>& from, const std::vector<std::string>& to,
                       std::string_view label) {
  for (std::size_t i = 0; i < from.size(); ++i)
    if (SameLabel(from[i], label)) return i < to.size() ? to[i] : std::string(label);
  return std::string(label);
}

// The labels that templates store as they are shown.
bool IsFixedLabel(std::string_view label) {
  // Compared exactly, unlike SameLabel, so "tab" is not fixed and falls through to the list
  // mapping.
  for (std::string_view fixed : {"Citation Number", "Tab", "Static Text", "Reference Type", "Cited Pages", "Folder"})
    if (label == fixed) return true;
  return false;
}

}  // namespace

std::string JoinLabelPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // Checked before the backslash rewrite, so a trailing "\" counts as a separator: "a\" plus
  // "b.txt" gives "a/b.txt". An empty dir yields the name alone.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::vector<std::string> ReadLabelFile(const std::string& path) {
  // Only the copy is rewritten, so the error message quotes the path exactly as the caller gave
  // it.
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string bytes;
  if (!sys::ReadFileBytes(p, bytes))
    throw sys::ESysFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  return sys::SplitTextLines(sys::DecodeTextBytes(bytes));
}

TemplateLabels::TemplateLabels(std::string refTypesDir)
    : dir_(std::move(refTypesDir)), generic_(ReadLabelFile(JoinLabelPath(dir_, "generic.txt"))) {
  // With no type lines, typeLabels_ becomes a copy of generic_ and available_ holds only the fixed
  // entries.
  SetTypeLines({});
}

TemplateLabels::TemplateLabels(std::vector<std::string> generic, std::vector<std::string> typeLabels)
    : generic_(std::move(generic)) {
  SetTypeLines(typeLabels);
}

void TemplateLabels::loadAvlFld(std::string_view refType) {
  // The file is read before any member is assigned, so a failed read throws while refType_ and the
  // lists are still unchanged.
  std::vector<std::string> lines = ReadLabelFile(JoinLabelPath(dir_, std::string(refType) + ".txt"));
  refType_ = std::string(refType);
  SetTypeLines(lines);
}

void TemplateLabels::SetTypeLines(const std::vector<std::string>& lines) {
  available_ = {"Citation Number"};
  for (const std::string& l : lines)
    if (!l.empty()) available_.push_back(l);
  for (const char* l : {"New Line", "New Paragraph", "Tab", "Static Text", "Cited Pages", "Reference Type", "Folder"})
    available_.push_back(l);
  // Line n of the type file stands for line n of generic.txt; an empty or
  // missing line is the generic label itself. Lines past generic.txt have
  // no generic label and are kept as they are.
  typeLabels_ = lines;
  // Only grows, so a type file longer than generic.txt keeps its extra lines. For example, generic
  // {Author, Year, Title} with lines {Inventor, ""} gives {Inventor, Year, Title}, while
  // available_ gains only Inventor.
  if (typeLabels_.size() < generic_.size()) typeLabels_.resize(generic_.size());
  for (std::size_t i = 0; i < generic_.size(); ++i)
    if (typeLabels_[i].empty()) typeLabels_[i] = generic_[i];
}

std::string TemplateLabels::selToGenericField(std::string_view label) const {
  // Both labels stand for the stored code CR, but mapping CR back always gives "New Paragraph".
  if (label == "New Paragraph" || label == "Carriage Return") return "CR";
  if (label == "New Line") return "NL";
  if (IsFixedLabel(label)) return std::string(label);
  return MapThrough(typeLabels_, generic_, label);
}

std::string TemplateLabels::genericToSelField(std::string_view label) const {
  if (label == "CR") return "New Paragraph";
  if (label == "NL") return "New Line";
  if (IsFixedLabel(label)) return std::string(label);
  return MapThrough(generic_, typeLabels_, label);
}

}  // namespace lumora::styles
