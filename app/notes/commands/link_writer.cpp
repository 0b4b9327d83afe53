/*
 * Turns a link picker's caption and choices into link rows. ParsePickerCaption yields the source
 * kind and IDs. addLinks walks each source and each target, fetches record texts through
 * RecordTexts, and hands every target to Link. Link appends a forward row unless a matching one
 * exists and, when asked, a reverse row. Typed targets get IDs from freeTypedTargetId, drawn
 * through the random function, and categoryLinks_ and baseLinkParent_ carry the Link_IDs that
 * parent category rows within one source. The remaining functions build hyperlink addresses and
 * read the relationship file for the link editor.
 */
#include "app/notes/commands/link_writer.h"

#include <charconv>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "app/core/records/record_text.h"
#include "app/notes/commands/record_texts.h"
#include "app/notes/note_messages.h"

namespace lumora::notes {

namespace {

struct CaptionKey {
  const char* key;
  const char* kind;
};
constexpr CaptionKey kCaptionKeys[] = {{"Ref_ID", "Reference"},    {"Note_ID", "Note"},
                                       {"Task_ID", "Task"},        {"Chart_ID", "Chart"},
                                       {"Category_ID", "Category"}, {"Folder_ID", "Folder"}};

// Typed target IDs are drawn from 0 to 999 before any higher number is used.
constexpr int kTypedIdRange = 1000;

// " 12 " gives 12. "12a", an empty text or a value past the int range give nullopt, because
// from_chars must consume the whole trimmed text.
std::optional<int> WholeNumber(std::string_view text) {
  const std::string trimmed = core::TrimText(text);
  int value = 0;
  const char* end = trimmed.data() + trimmed.size();
  auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
  if (trimmed.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// "a; b" as its pieces; empty pieces are dropped.
std::vector<std::string> FilePieces(std::string_view text) {
  // Cuts only at "; ", so "a;b" stays one piece and "a; ; b" gives "a" and "b".
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t cut = text.find("; ", start);
    const std::string_view piece = text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    start = cut + 2;
  }
  return pieces;
}

// Indices 0 to 4, Reference to Category, are the kinds that get reverse rows; Folder and the typed
// kinds do not.
bool IsRecordKind(std::string_view kind) {
  const int index = LinkKindIndex(kind);
  return index >= 0 && index <= 4;
}

}  // namespace

int LinkKindIndex(std::string_view kind) {
  for (int i = 0; i < kLinkKindCount; ++i)
    if (kind == kLinkKinds[i]) return i;
  return -1;
}

std::optional<PickerSource> ParsePickerCaption(std::string_view caption) {
  // "Note_ID=3,7 - Notes" gives key "Note_ID", list "3,7" and IDs 3 and 7. "Note_ID=3," fails on
  // the empty piece after the comma.
  const std::size_t equals = caption.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = caption.substr(0, equals);
  PickerSource source;
  for (const CaptionKey& k : kCaptionKeys)
    if (key == k.key) source.kind = k.kind;
  if (source.kind.empty()) return std::nullopt;
  const std::size_t dash = caption.find(" -", equals);
  std::string_view list = caption.substr(equals + 1, dash == std::string_view::npos ? std::string_view::npos
                                                                                      : dash - equals - 1);
  while (true) {
    const std::size_t comma = list.find(',');
    std::optional<int> id = WholeNumber(list.substr(0, comma));
    if (!id) return std::nullopt;
    source.ids.push_back(*id);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return source;
}

LinkWriter::LinkWriter(LinkStore& links, RecordTexts& texts, std::string databaseDir,
                       std::function<int(int n)> random)
    : links_(links), texts_(texts), databaseDir_(std::move(databaseDir)), random_(std::move(random)) {
  if (!random_) {
    // The engine sits behind a shared pointer, so every copy of random_ draws from one generator
    // seeded once.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    random_ = [engine](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*engine); };
  }
}

int LinkWriter::freeTypedTargetId(const std::string& sourceKind, int sourceId, const std::string& targetKind) {
  std::set<int> used;
  // Only links from this source to the same target kind count as used.
  for (const LinkRow& row : links_.linksFrom(sourceKind, sourceId))
    if (row.to == targetKind) used.insert(row.toId);
  std::vector<int> free;
  for (int id = 0; id < kTypedIdRange; ++id)
    if (!used.count(id)) free.push_back(id);
  // A random choice among the free IDs. When 0 to 1000 are all used, the loop below returns 1001.
  if (!free.empty()) return free[random_(static_cast<int>(free.size()))];
  int id = kTypedIdRange;
  while (used.count(id)) ++id;
  return id;
}

LinkWriteResult LinkWriter::addLinks(std::string_view caption, const LinkTargets& targets,
                                     const LinkOptions& options) {
  std::optional<PickerSource> source = ParsePickerCaption(caption);
  // Checked before any write, so a bad caption or an unknown kind writes nothing.
  if (!source || LinkKindIndex(targets.kind) < 0) throw NoteMessage(kBadPickerCaption);
  LinkWriteResult result;
  const std::string& kind = targets.kind;
  for (int sourceId : source->ids) {
    const std::string sourceText = texts_.text(source->kind, sourceId).value_or("");
    // Category parents are tracked per source, so a Link_ID from one source never parents a row
    // written for the next.
    categoryLinks_.clear();
    baseLinkParent_ = -1;
    auto linkRecord = [&](const std::string& targetKind, int id, std::optional<CategoryNode> node,
                          bool base) {
      std::optional<std::string> text = texts_.text(targetKind, id);
      // A target whose text is gone is counted as missing and skipped.
      if (!text) {
        ++result.missing;
        return;
      }
      Link(source->kind, sourceId, sourceText, Target{targetKind, id, *text, node, base}, options, result);
    };
    if (kind == "Category") {
      for (const CategoryNode& node : targets.categories) linkRecord(kind, node.id, node, false);
    } else if (kind == "Folder") {
      for (const FolderTarget& folder : targets.folders) {
        // Each folder resets the base, so only its own link parents its top-level categories; a
        // missing folder leaves them at -1.
        baseLinkParent_ = -1;
        linkRecord(kind, folder.id, std::nullopt, true);
        if (folder.type == "Categories")
          for (const CategoryNode& node : folder.categories) linkRecord("Category", node.id, node, false);
      }
    } else if (kind == "Web" || kind == "Text") {
      // Typed targets skip the text lookup because the typed text is the target text itself; an
      // empty box writes nothing.
      if (!targets.typed.empty())
        Link(source->kind, sourceId, sourceText,
             Target{kind, freeTypedTargetId(source->kind, sourceId, kind), targets.typed, std::nullopt, false}, options,
             result);
    } else if (kind == "File") {
      // Each piece becomes its own target, with its path made relative to the database folder and
      // a fresh typed ID.
      for (const std::string& piece : FilePieces(targets.typed))
        Link(source->kind, sourceId, sourceText,
             Target{kind, freeTypedTargetId(source->kind, sourceId, kind),
                    core::RelativeAttachmentPath(piece, databaseDir_), std::nullopt, false},
             options, result);
    } else {
      for (int id : targets.ids) linkRecord(kind, id, std::nullopt, false);
    }
  }
  return result;
}

void LinkWriter::Link(const std::string& sourceKind, int sourceId, const std::string& sourceText,
                      const Target& target, const LinkOptions& options, LinkWriteResult& result) {
  // Topic Maps replaces the relationship with the link type, for the existence check's row and the
  // new row alike.
  const std::string& relationship = options.topicMaps ? options.linkType : options.relationship;
  std::optional<int> linkId = links_.find(sourceKind, sourceId, target.kind, target.id, options.shapeTag);
  if (!linkId) {
    LinkRow row;
    row.from = sourceKind;
    row.fromId = sourceId;
    row.fromRec = sourceText;
    row.to = target.kind;
    row.toId = target.id;
    row.toRec = target.text;
    row.relationship = relationship;
    row.description = options.topicMaps ? std::string() : options.description;
    if (options.topicMaps) {
      row.fromRole = options.fromRole;
      row.toRole = options.toRole;
      row.scope = options.scope;
    }
    row.fromTag = options.shapeTag;
    // Only Category targets under "Metadata" get a parent. A top-level node hangs under this run's
    // folder link, or -1. A child hangs under its parent node's link if that node was linked
    // earlier for this source, else -1.
    if (target.kind == "Category" && relationship == "Metadata" && target.node) {
      row.parent = baseLinkParent_;
      if (target.node->parent) {
        auto parent = categoryLinks_.find(*target.node->parent);
        row.parent = parent == categoryLinks_.end() ? -1 : parent->second;
      }
    }
    row.stamp = true;
    linkId = links_.append(row);
    ++result.forward;
    ++result.perKind[target.kind];
  }
  // A link that existed already still parents what hangs below it in this
  // run: the user picked the tree as it stands.
  if (target.node) categoryLinks_[target.node->id] = *linkId;
  if (target.baseOfCategories) baseLinkParent_ = *linkId;

  const bool reverse = options.topicMaps || options.addReverse;
  // A reverse row is written only for record kinds, and not when any row from the target to the
  // source exists, whatever its tags.
  if (!reverse || !IsRecordKind(target.kind) || links_.exists(target.kind, target.id, sourceKind, sourceId)) return;
  LinkRow row;
  row.from = target.kind;
  row.fromId = target.id;
  row.fromRec = target.text;
  row.to = sourceKind;
  row.toId = sourceId;
  row.toRec = sourceText;
  // Roles swap below, so the reverse row reads from the target's side.
  row.relationship = options.topicMaps ? options.linkType : options.reverseRelationship;
  row.description = options.topicMaps ? std::string() : options.description;
  if (options.topicMaps) {
    row.fromRole = options.toRole;
    row.toRole = options.fromRole;
    row.scope = options.scope;
  }
  row.toTag = options.shapeTag;
  row.stamp = true;
  links_.append(row);
  ++result.reverse;
}

std::string PickedHyperlink(std::string_view kind, int currentRowId, int currentFolderId) {
  static constexpr const char* kPrefixes[] = {"lumora://refid=", "lumora://noteid=", "lumora://taskid=",
                                              "lumora://chartid=", "lumora://catid=", "lumora://folderid="};
  const int index = LinkKindIndex(kind);
  if (index < 0 || index > 5) return {};
  return kPrefixes[index] + std::to_string(index == 5 ? currentFolderId : currentRowId);
}

Relationships ParseRelationships(std::string_view fileText) {
  Relationships out;
  std::istringstream in{std::string(fileText)};
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of CR LF lines. The split is at the first "=", so "a=b=c" gives name "a" and
    // reverse "b=c".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    // A line without "=" adds an empty entry to both lists to keep their indexes paired.
    if (equals == std::string::npos) {
      out.names.emplace_back();
      out.reverses.emplace_back();
    } else {
      out.names.push_back(line.substr(0, equals));
      out.reverses.push_back(line.substr(equals + 1));
    }
  }
  return out;
}

std::vector<std::string> LinkEditorItems(const std::filesystem::path& relationshipFile) {
  std::string text;
  if (std::ifstream in{relationshipFile, std::ios::binary}) {
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  } else {
    // A file that cannot be opened is written with the defaults, and the defaults are used.
    text = kDefaultRelationships;
    std::ofstream(relationshipFile, std::ios::binary) << text;
  }
  Relationships list = ParseRelationships(text);
  std::vector<std::string> items = list.names;
  // With the defaults this gives four names, the separator and four reverse names: nine items.
  items.emplace_back("------------");
  items.insert(items.end(), list.reverses.begin(), list.reverses.end());
  return items;
}

bool EditLink(LinkStore& links, int linkId, const std::string& relationship, const std::string& description) {
  return links.setRelationship(linkId, relationship, description);
}

}  // namespace lumora::notes
