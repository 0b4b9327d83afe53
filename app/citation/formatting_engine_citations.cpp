// The engine's side of temporary citations: symbols, keys and turning
// formatted citations back.

#include "app/citation/temp_citations/citation_markers.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_clean.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

// The symbols read here are used by the unformat calls below and by BibEntryAffixes.
void FormattingEngine::ReadSymbols() { symbols.Read(*stores_.settings); }

// A key resolves by parsing it first, then through keys recorded earlier, then, on the first pass
// only, through the natCit store. Each first-pass call records the key with its id, even a repeat
// or an unresolved 0, in the parallel lists natCitKeys and natCitIDs.
long long FormattingEngine::ResolveKey(const std::string& key, const std::string& citationFromPiece,
                                       const std::string& paragraph, ScanPass pass) {
  long long refId = 0;
  if (auto id = RefIdOfKey(key)) {
    refId = *id;
  } else {
    bool known = false;
    // The search stops at the end of the shorter list.
    for (std::size_t i = 0; i < natCitKeys.size() && i < natCitIDs.size(); ++i) {
      if (natCitKeys[i] == key) {
        refId = natCitIDs[i];
        known = true;
        break;
      }
    }
    if (!known && pass == ScanPass::First && stores_.natCit) {
      refId = stores_.natCit->natCitGetRefID(key, citationFromPiece, paragraph);
    }
  }
  if (pass == ScanPass::First) {
    natCitKeys.push_back(key);
    natCitIDs.push_back(refId);
  }
  return refId;
}

// An id of 0 stands for an unresolved key and is never looked up.
bool FormattingEngine::LocateReference(long long refId) { return refId != 0 && stores_.references->Locate(refId); }

std::string FormattingEngine::unformatParTxtRtf(const std::string& text, bool dropMarkerGroup) {
  // Without formatDoubleByte, no rebuild callback is passed.
  if (!formatDoubleByte) return UnformatRtfParagraph(text, symbols, nullptr, dropMarkerGroup);
  ReferenceStore& refs = *stores_.references;
  const long long previous = refs.CurrentRefId();
  const DisplayTextRebuild rebuild = [&](std::string_view key) -> std::string {
    // The key of a group's hidden citation runs on over its later pieces
    // ("2 / Smith 2001 #1"): the display text is the first piece's.
    std::string first = Trim(key);
    // Only the text up to the first space is parsed as the id.
    first = first.substr(0, first.find(' '));
    const auto refId = RefIdOfKey(first);
    if (!refId || *refId == 0 || !refs.Locate(*refId)) return {};
    const std::string authors = refs.Field("Authors");
    const int semicolon = Pos(";", authors);
    // Pos is 1-based and returns 0 when not found. "Smith; Jones" gives Copy(authors, 1, 5) =
    // "Smith".
    const std::string firstAuthor = semicolon == 0 ? authors : Copy(authors, 1, semicolon - 1);
    return docFontSwitch + firstAuthor + " " + refs.Field("Year_pub") + " ";
  };
  std::string out = UnformatRtfParagraph(text, symbols, &rebuild, dropMarkerGroup);
  // The reference being formatted stays current.
  if (previous != 0) refs.Locate(previous);
  return out;
}

std::string FormattingEngine::unformatParTxtHtml(const std::string& text) const {
  return UnformatHtmlParagraph(text, symbols);
}

}  // namespace lumora::citation
