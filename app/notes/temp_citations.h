#pragma once
// Temporary citations written into notes: the plain-text markers that the
// citation formatter later replaces, and the link rows that record the
// cited references. Texts are returned by value; nothing here touches the
// clipboard.
//
// Symbols START, END and NUM come from the settings "startSymbol",
// "endSymbol" and "numberSymbol" and the order of several references from
// "multCitOrder", read at each use (empty when missing, never inserted).
//
//   piece       NUM + File_as                    (useFileAs, File_as set)
//               first author + " " + Year_pub + " " + NUM + Ref_ID
//   page piece  "@12-15 " from a link Description holding "@12-15",
//               inserted before the first NUM of the piece
//   citation    START + piece + " / " + piece ... + END
//
// A reference that no longer exists is skipped; the results count them so
// that the window can say so.

#include <string>
#include <string_view>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::notes {

// The references window's options, as that window holds them.
struct TempCitationOptions {
  bool useFileAs = false;      // "format use file_as"
  bool tagReference = false;   // "tag reference for tempcit"
  std::string tagCategory;     // "category for tagging tempcit"
};

struct CitationResult {
  std::string text;
  int skipped = 0;  // cited references missing from bib
};

// The page piece of a link description: from its "@" to the first blank
// after it (or the end), plus one blank; empty without "@".
std::string pagePiece(std::string_view description);

// The selection's rich text with text and one blank inserted before its
// last four characters (the closing of the RTF group and its line end).
std::string insertBeforeLastFour(std::string_view rtf, std::string_view text);

class TempCitations {
 public:
  TempCitations(NoteStore& notes, LinkStore& links, ReferenceStore& refs, SettingsStore& settings,
                TempCitationOptions options = {})
      : notes_(notes), links_(links), refs_(refs), settings_(settings), options_(std::move(options)) {}

  // The citation of the selected references (Ref_IDs in selection order);
  // one reference gives START + piece + END. Empty for an empty selection.
  CitationResult genTempCit(const std::vector<int>& selection);

  // The "TempCit" (note editor) or "Citation" (composition) rows between
  // the note and the reference, each appended only when no row with the
  // same four key fields exists. The note must be stored (a window saves a
  // note being inserted first). The number of rows written; 0 when the
  // reference is gone.
  int addTempCitAsLink(int noteId, int refId, const std::string& relationship);

  // The citation that a selection dragged out of the note carries: the
  // note's live, non-"TempCit" links to references in row order, tagged
  // when the option is on, with their page pieces: " " + START + pieces +
  // END, or empty without any.
  CitationResult dragOutCitation(int noteId);

  // The citation of the references linked from the note that its text does
  // not cite yet; empty when none remains.
  CitationResult addLinkedRef(int noteId);

 private:
  struct Symbols {
    std::string start, end, num, order;
  };
  Symbols ReadSymbols();
  std::string Piece(const Reference& ref, const Symbols& s, const std::string& page) const;
  // The pieces of (reference, page piece) entries in the order
  // "multCitOrder" gives; the page piece takes part in the sort key.
  std::vector<std::string> OrderedPieces(const std::vector<std::pair<Reference, std::string>>& entries,
                                         const Symbols& s) const;

  NoteStore& notes_;
  LinkStore& links_;
  ReferenceStore& refs_;
  SettingsStore& settings_;
  TempCitationOptions options_;
};

}  // namespace lumora::notes
