/*
 * Loads the conformance inputs, builds the items to compare, classifies them and prints the
 * report. ReadKnownDifferences and ReadScripts parse the JSON files, and PeerScript turns a script
 * back into citeproc's cite form. CompareStyle formats one style through CorpusFormatter and pairs
 * each of our normalised texts with the peer's as an ItemResult. Classify then runs once over the
 * results of all styles, given the list of styles compared, setting each status and collecting
 * stale known differences. ReportText prints the results, with counts. Malformed input surfaces as
 * exceptions, while a missing peer text becomes empty text.
 */
#include "app/citation/conformance/comparison.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/citation/conformance/normalise.h"

namespace lumora::citation::conformance {
namespace {

using nlohmann::json;

// Parse errors are rethrown with the file path at the start of the message.
json ReadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  // The separator goes only between parts: {"a", "b"} with ", " gives "a, b", and an empty list
  // gives "".
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? separator : "") + parts[i];
  return out;
}

// A missing or non-string peer value, such as null or a number, counts as empty text.
std::string PeerText(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// An HTML item and its italics.
void AddHtmlItem(std::vector<ItemResult>& out, const std::string& style, const std::string& item,
                 const std::string& ours, const std::string& peer) {
  // The main item compares normalised texts, but the italic spans are taken from the raw HTML
  // before normalisation.
  out.push_back({style, item, Normalise(ours), Normalise(peer)});
  const std::string ourItalics = Joined(ItalicSpans(ours), " | ");
  const std::string peerItalics = Joined(ItalicSpans(peer), " | ");
  // The italics item is added only when either side has italic text, so an entry without italics
  // yields one item instead of two.
  if (!ourItalics.empty() || !peerItalics.empty()) out.push_back({style, item + " italics", ourItalics, peerItalics});
}

}  // namespace

std::vector<KnownDifference> ReadKnownDifferences(const std::string& path) {
  const json root = ReadJson(path);
  if (!root.is_array()) throw std::runtime_error(path + ": an array is expected");
  std::vector<KnownDifference> out;
  for (std::size_t i = 0; i < root.size(); ++i) {
    const json& entry = root[i];
    // Each of the five keys must hold a string; a non-object entry, a missing key or a non-string
    // value throws, naming the entry's index.
    const auto text = [&](const char* key) {
      if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string()) {
        throw std::runtime_error(path + ": entry " + std::to_string(i) + " needs the text \"" + key + "\"");
      }
      return entry[key].get<std::string>();
    };
    out.push_back({text("style"), text("item"), text("ours"), text("citeproc"), text("reason")});
    // An empty reason is rejected, so the report always has a reason to print for a known
    // difference.
    if (out.back().reason.empty()) throw std::runtime_error(path + ": entry " + std::to_string(i) + " gives no reason");
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<Cluster>>> ReadScripts(const std::string& path) {
  const json root = ReadJson(path);
  std::vector<std::pair<std::string, std::vector<Cluster>>> out;
  // Each top-level key is a style, and its value is an array of clusters. A cluster is an array of
  // cites, each with a string id parsed by std::stoll and an optional locator that defaults to
  // empty. Styles come out in the parsed object's key order.
  for (const auto& [style, clusters] : root.items()) {
    std::vector<Cluster> list;
    for (const json& cluster : clusters) {
      Cluster pieces;
      for (const json& cite : cluster) {
        pieces.push_back({std::stoll(cite.at("id").get<std::string>()), cite.value("locator", std::string())});
      }
      list.push_back(std::move(pieces));
    }
    out.emplace_back(style, std::move(list));
  }
  return out;
}

json PeerScript(const std::vector<Cluster>& clusters) {
  json out = json::array();
  for (const Cluster& cluster : clusters) {
    json cites = json::array();
    for (const CorpusFormatter::Piece& piece : cluster) {
      json cite = {{"id", std::to_string(piece.refId)}};
      // The locator key is left out, not set to an empty string, when a piece has no pages.
      if (!piece.pages.empty()) cite["locator"] = piece.pages;
      cites.push_back(cite);
    }
    out.push_back(cites);
  }
  return out;
}

std::vector<ItemResult> CompareStyle(CorpusFormatter& formatter, const std::string& style,
                                     const std::vector<long long>& refIds, const std::vector<Cluster>& clusters,
                                     const json& peer, const std::string& workDir) {
  std::vector<ItemResult> out;
  for (const long long id : refIds) {
    // A reference with no peer entry compares against an empty object, so its peer text is empty;
    // a peer without "entries" throws from at.
    const json& entry = peer.at("entries").value(std::to_string(id), json::object());
    AddHtmlItem(out, style, "entry " + std::to_string(id), formatter.Entry(style, id),
                PeerText(entry.value("html", json())));
  }

  std::vector<std::string> citations;
  for (const Cluster& cluster : clusters) citations.push_back(formatter.TemporaryCitation(cluster));
  const FormattedScript html = formatter.HtmlScript(style, citations, workDir);
  const FormattedScript rtf = formatter.RtfScript(style, citations, workDir, html);
  const json& peerCitations = peer.at("citations");
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    const std::string item = "citation " + std::to_string(k + 1);
    // A paragraph missing on either side compares as empty text, so a short output still produces
    // one item per cluster.
    const std::string ours = k < html.paragraphs.size() ? html.paragraphs[k] : std::string();
    AddHtmlItem(out, style, item, ours, k < peerCitations.size() ? PeerText(peerCitations[k].value("html", json())) : "");
    // The RTF item compares our RTF plain text with our own HTML citation (ownForms true), so the
    // two forms of the same run are checked against each other.
    out.push_back({style, "rtf " + item, Normalise(k < rtf.paragraphs.size() ? rtf.paragraphs[k] : std::string()),
                   Normalise(ours), true});
  }

  std::map<long long, std::string> peerEntries;
  std::vector<std::string> peerOrder;
  // The peer order is kept exactly as listed, while the map keeps one text per id; a repeated id
  // appears twice in the order but keeps only its last text.
  for (const json& entry : peer.at("bibliography")) {
    const long long id = std::stoll(entry.at("id").get<std::string>());
    peerEntries[id] = PeerText(entry.value("html", json()));
    peerOrder.push_back(std::to_string(id));
  }
  std::vector<std::string> ourOrder;
  std::map<long long, std::string> ourEntries;
  for (const auto& [id, text] : html.entries) {
    ourEntries[id] = text;
    ourOrder.push_back(std::to_string(id));
  }
  // Our order is the order of the ref_ID anchors in our HTML output.
  out.push_back({style, "bibliography order", Joined(ourOrder, ", "), Joined(peerOrder, ", ")});
  // The union of ids from both sides, in ascending order; an id present on only one side compares
  // against "(none)".
  std::map<long long, bool> ids;
  for (const auto& [id, text] : ourEntries) ids[id] = true;
  for (const auto& [id, text] : peerEntries) ids[id] = true;
  for (const auto& [id, unused] : ids) {
    const auto ours = ourEntries.find(id);
    const auto theirs = peerEntries.find(id);
    AddHtmlItem(out, style, "bibliography " + std::to_string(id), ours == ourEntries.end() ? "(none)" : ours->second,
                theirs == peerEntries.end() ? "(none)" : theirs->second);
  }
  // RTF entries are paired with HTML entries by position, which is sound because RtfScript gave
  // its entries the Ref_IDs of html.entries in the same order.
  for (std::size_t i = 0; i < html.entries.size(); ++i) {
    const std::string ours = Normalise(html.entries[i].second);
    const std::string ourRtf = i < rtf.entries.size() ? Normalise(rtf.entries[i].second) : std::string("(none)");
    out.push_back({style, "rtf bibliography " + std::to_string(html.entries[i].first), ourRtf, ours, true});
  }
  return out;
}

Classified Classify(std::vector<ItemResult> results, const std::vector<KnownDifference>& known,
                    const std::vector<std::string>& styles) {
  Classified out;
  std::vector<bool> used(known.size(), false);
  for (ItemResult& result : results) {
    // Equality is exact string comparison of the already normalised texts.
    if (result.ours == result.peer) {
      result.status = ItemStatus::Identical;
      continue;
    }
    result.status = ItemStatus::Mismatch;
    // ownForms items skip the known differences entirely and stay mismatches when they differ.
    // Otherwise the first known entry that matches style, item and both texts exactly wins.
    for (std::size_t i = 0; i < known.size() && !result.ownForms; ++i) {
      const KnownDifference& k = known[i];
      if (k.style == result.style && k.item == result.item && k.ours == result.ours && k.citeproc == result.peer) {
        result.status = ItemStatus::Known;
        result.reason = k.reason;
        used[i] = true;
        break;
      }
    }
    // Only unexplained differences are counted here; ReportText counts the identical and known
    // items itself.
    if (result.status == ItemStatus::Mismatch) ++out.mismatches;
  }
  for (std::size_t i = 0; i < known.size(); ++i) {
    bool compared = false;
    // A known difference can be stale only when its style was compared in this run, so styles left
    // out do not produce stale entries.
    for (const std::string& style : styles) compared = compared || style == known[i].style;
    if (compared && !used[i]) out.stale.push_back(known[i]);
  }
  out.results = std::move(results);
  return out;
}

std::string ReportText(const Classified& classified) {
  std::ostringstream out;
  int identical = 0;
  int knownCount = 0;
  for (const ItemResult& r : classified.results) {
    out << r.style << "\t" << r.item << "\t";
    // Identical items print one line and skip the texts via continue; the other statuses fall
    // through to print both texts.
    switch (r.status) {
      case ItemStatus::Identical:
        ++identical;
        out << "identical\n";
        continue;
      case ItemStatus::Known:
        ++knownCount;
        out << "known difference (" << r.reason << ")\n";
        break;
      case ItemStatus::Mismatch:
        out << "MISMATCH\n";
        break;
    }
    // For ownForms items the peer field holds our own HTML form, hence the different label.
    out << "\tours:     " << r.ours << "\n\t" << (r.ownForms ? "our HTML: " : "citeproc: ") << r.peer << "\n";
  }
  for (const KnownDifference& k : classified.stale) {
    out << k.style << "\t" << k.item << "\tSTALE known difference\n\tours:     " << k.ours
        << "\n\tciteproc: " << k.citeproc << "\n";
  }
  // The closing summary line; for example "10 identical, 2 known differences, 1 mismatches, 0
  // stale known differences".
  out << "\n" << identical << " identical, " << knownCount << " known differences, " << classified.mismatches
      << " mismatches, " << classified.stale.size() << " stale known differences\n";
  return out.str();
}

}  // namespace lumora::citation::conformance
