#pragma once
// The comparison of our formatted texts with citeproc-js's, item by item,
// after one normalisation for both sides (normalise.h), and its report.
//
// Items of a style:
//   "entry N"              reference N alone: our façade's HTML entry, citeproc's one-item bibliography
//   "citation K"           cluster K of the style's script, in our HTML manuscript and citeproc's
//                          clusters processed in sequence
//   "bibliography N"       reference N's entry in the script's bibliography
//   "bibliography order"   the Ref_IDs of that bibliography in order
//   "<item> italics"       the italic spans of an HTML item, joined by " | "
//   "rtf citation K", "rtf bibliography N"
//                          our RTF manuscript's plain text against our own HTML form
//                          (the two forms of one run must agree; no known difference applies)
// Every item is identical, a known difference (known_differences.json: the
// style, the item and both normalised texts exactly, with the reason), or a
// mismatch. A known difference that no longer occurs exactly as written is
// stale. Mismatches and stale entries fail the test.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/citation/conformance/corpus_formatter.h"

namespace lumora::citation::conformance {

enum class ItemStatus { Identical, Known, Mismatch };

struct ItemResult {
  ItemResult(std::string style_, std::string item_, std::string ours_, std::string peer_, bool ownForms_ = false)
      : style(std::move(style_)), item(std::move(item_)), ours(std::move(ours_)), peer(std::move(peer_)),
        ownForms(ownForms_) {}

  std::string style;
  std::string item;
  std::string ours;
  std::string peer;
  bool ownForms = false;  // RTF against our HTML: never a known difference
  ItemStatus status = ItemStatus::Identical;
  std::string reason;
};

struct KnownDifference {
  std::string style;
  std::string item;
  std::string ours;
  std::string citeproc;
  std::string reason;
};

// Reads known_differences.json (an array of objects with the five keys);
// throws std::runtime_error naming the entry for anything else.
std::vector<KnownDifference> ReadKnownDifferences(const std::string& path);

// One cluster of a script: the pieces with their cited pages.
using Cluster = std::vector<CorpusFormatter::Piece>;
// The scripts file: style name to its clusters.
std::vector<std::pair<std::string, std::vector<Cluster>>> ReadScripts(const std::string& path);
// A script's clusters in citeproc's form ([{"id": "12", "locator": "13"}]).
nlohmann::json PeerScript(const std::vector<Cluster>& clusters);

// Compares one style: our side formatted now (manuscripts in workDir),
// citeproc's side as run_citeproc.js printed it.
std::vector<ItemResult> CompareStyle(CorpusFormatter& formatter, const std::string& style,
                                     const std::vector<long long>& refIds, const std::vector<Cluster>& clusters,
                                     const nlohmann::json& peer, const std::string& workDir);

struct Classified {
  std::vector<ItemResult> results;  // status and reason set
  std::vector<KnownDifference> stale;
  int mismatches = 0;
};
// Marks each differing item known or mismatched; an entry of known whose
// style is among styles and that matched no item is stale.
Classified Classify(std::vector<ItemResult> results, const std::vector<KnownDifference>& known,
                    const std::vector<std::string>& styles);

// The report: one line per item ("style<TAB>item<TAB>identical" or "known
// difference (reason)" or "MISMATCH"), each difference followed by both
// texts, then the stale entries.
std::string ReportText(const Classified& classified);

}  // namespace lumora::citation::conformance
