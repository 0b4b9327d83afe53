#pragma once
// The texts the references window hands to word processors and to LaTeX:
// temporary citations of one or several references, LaTeX keys and cite
// commands, the category tag of a cited reference and the shoot modifiers.
//
// One reference:   prefix + S + first author + " " + Year_pub + " " + N + Ref_ID + E
//                  prefix + S + N + File_as + E          (use File_as, File_as set)
//                  prefix + LaTeX prefix + "{" + key + "}"
// Several:         S + piece + " / " + piece ... + E     (no prefix)
//                  LaTeX prefix + "{" + key + ", " + key ... + "}"
// The pieces of several references come in the order "multCitOrder" names,
// sorted without regard to case; equal keys are ordered by the Ref_ID as
// text ("12" before "7").

#include <string>
#include <string_view>
#include <vector>

namespace lumora::references {

// The fields of one reference that the texts read.
struct CitedReference {
  long long refId = 0;
  std::string authors;
  std::string yearPub;
  std::string title;
  std::string fileAs;
  std::string categories;
};

struct TempCitationSymbols {
  std::string start;
  std::string end;
  std::string id;
};

struct TempCitationOptions {
  TempCitationSymbols symbols;
  bool useFileAs = false;       // "format use file_as"
  std::string latexCitePrefix;  // "cite for latex prefix"
  std::string multCitOrder;     // "multCitOrder"
};

// The text of authors before its first ";" (all of it without one), cut
// after its first ", " keeping the comma: "Smith, John; Doe, Jane" gives
// "Smith,".
std::string firstAuthor(std::string_view authors);

// The LaTeX key: the surname part upper-cased with ":", then Year_pub,
// ":ID" and the Ref_ID. "Smith, John" and "John Smith" give SMITH:2000:ID12,
// "van Berg, A." VAN:2000:ID12, empty authors 2000:ID12.
std::string genBibTexKey(const CitedReference& ref);

// The one-reference temporary citation, with the selected-text prefix.
std::string singleTempCitation(const CitedReference& ref, const TempCitationOptions& options,
                               std::string_view prefix);
// The one-reference LaTeX cite command.
std::string singleLatexCitation(const CitedReference& ref, const TempCitationOptions& options,
                                std::string_view prefix);

// The sort entry of one of several references: key + "=" + Ref_ID. The key
// of an order other than the three named ones keeps the selection order
// (index is the row's place in the selection).
std::string multCitSortEntry(const CitedReference& ref, std::string_view order, std::size_t index);
// The entries sorted as text without regard to case, the Ref_ID after the
// last "=" deciding between equal keys.
void sortMultCitEntries(std::vector<std::string>& entries);
// The Ref_ID of an entry: the text after its last "=".
std::string refIdOfSortEntry(std::string_view entry);

// The one piece of a several-reference citation and the assembled texts
// from the pieces in sorted order.
std::string multipleTempCitationPiece(const CitedReference& ref, const TempCitationOptions& options);
std::string multipleTempCitation(const std::vector<std::string>& pieces, const TempCitationOptions& options);
std::string multipleLatexCitation(const std::vector<std::string>& keys, const TempCitationOptions& options);

// Categories after tagging with name: empty categories become name; else
// "; " + name is appended unless categories + "; " already holds name
// (blanks written "_") + "; ".
std::string tagCategories(std::string_view categories, std::string_view name);

// text with modifier ("^na " or "^ny ") inserted before the first ID
// symbol; unchanged without one.
std::string insertShootModifier(std::string_view text, std::string_view idSymbol, std::string_view modifier);
inline constexpr std::string_view kSuppressAuthorModifier = "^na ";
inline constexpr std::string_view kSuppressYearModifier = "^ny ";

}  // namespace lumora::references
