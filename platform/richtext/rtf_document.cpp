/*
 * Gives Field and Inline their equality and reads field instructions. InstructionWords splits an
 * instruction into words, FieldType upper-cases the first one, and ParseHyperlink walks the rest.
 * ParseHyperlink uses the same split for its type check and its word loop, so both see the same
 * first word.
 */
#include "platform/richtext/rtf_document.h"

#include <cctype>

namespace lumora::rtf {

bool Field::operator==(const Field& other) const {
  return instruction == other.instruction && result == other.result;
}

// Fields and pictures are compared by content, not by pointer, so two separately read documents
// with the same field compare equal. A missing field or picture equals only a missing one.
bool Inline::operator==(const Inline& other) const {
  if (kind != other.kind || format != other.format || text != other.text || result != other.result) return false;
  if ((field == nullptr) != (other.field == nullptr)) return false;
  if (field && !(*field == *other.field)) return false;
  if ((picture == nullptr) != (other.picture == nullptr)) return false;
  return !picture || *picture == *other.picture;
}

namespace {

// The instruction's words: blanks separate them, double quotes group a
// word with blanks in it (the quotes dropped).
std::vector<std::string> InstructionWords(const std::string& instruction) {
  // Example: HYPERLINK "a b" \l x gives HYPERLINK, a b, \l and x. A quote that is never closed
  // takes the rest of the instruction, and "" gives an empty word.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < instruction.size()) {
    while (i < instruction.size() && std::isspace(static_cast<unsigned char>(instruction[i]))) ++i;
    if (i >= instruction.size()) break;
    std::string word;
    if (instruction[i] == '"') {
      ++i;
      while (i < instruction.size() && instruction[i] != '"') word.push_back(instruction[i++]);
      ++i;
    } else {
      while (i < instruction.size() && !std::isspace(static_cast<unsigned char>(instruction[i]))) {
        word.push_back(instruction[i++]);
      }
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace

std::string FieldType(const std::string& instruction) {
  const std::vector<std::string> words = InstructionWords(instruction);
  // An empty or all-blank instruction gives an empty type.
  std::string type = words.empty() ? std::string() : words.front();
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type;
}

std::optional<Hyperlink> ParseHyperlink(const std::string& instruction) {
  const std::vector<std::string> words = InstructionWords(instruction);
  // The type is compared in upper case, so a lower-case hyperlink instruction is read too.
  if (words.empty() || FieldType(instruction) != "HYPERLINK") return std::nullopt;
  Hyperlink link;
  bool haveAddress = false;
  // The first word that is not a switch is the address, and later ones are passed over. A \l, \o
  // or \t standing last has no value to take and is ignored like any switch.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "\\l" && i + 1 < words.size()) {
      link.bookmark = words[++i];
    } else if ((w == "\\o" || w == "\\t") && i + 1 < words.size()) {
      ++i;  // a tip or a target frame: not part of the link
    } else if (!w.empty() && w[0] == '\\') {
      // \m, \n, \h: switches without a value
    } else if (!haveAddress) {
      link.address = w;
      haveAddress = true;
    }
  }
  return link;
}

}  // namespace lumora::rtf
