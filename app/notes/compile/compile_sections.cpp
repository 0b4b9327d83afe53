/*
 * Builds the pieces of text a compiled manuscript is made of, each from its arguments alone: which
 * fields a node shows and which class styles its title, the Metadata lines of a note row, one line
 * per link, a note's index terms, the SQL that fetches links, Suggested Reading and Glossary rows,
 * and a file-name stem. No function keeps state, so they may be called in any order.
 */
#include "app/notes/compile/compile_sections.h"

namespace lumora::notes {

namespace {

// Doubles each single quote so the text can sit inside a '...' SQL literal: O'Neil becomes
// O''Neil.
std::string Quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

// A parent at level 0 matches both FirstLevel and OtherParent, one at level 1 both SecondLevel and
// OtherParent, and a deeper parent only OtherParent.
bool InNodeClass(NodeClass c, bool parent, int level) {
  switch (c) {
    case NodeClass::FirstLevel: return parent && level == 0;
    case NodeClass::SecondLevel: return parent && level == 1;
    case NodeClass::OtherParent: return parent;
    case NodeClass::Child: return !parent;
  }
  return false;
}

// ORs in the six boxes of every matching class, in enum order. Example: a level-0 parent with
// Title checked only under Other parent notes gets titleClass OtherParent, because FirstLevel is
// tried first but lacks Title.
NodeFields FieldsOfNode(const CompileSettings& settings, bool parent, int level) {
  NodeFields out;
  for (int c = 0; c < 4; ++c) {
    const NodeClass cls = static_cast<NodeClass>(c);
    if (!InNodeClass(cls, parent, level)) continue;
    for (std::size_t f = 0; f < 6; ++f)
      if (settings.fields[static_cast<std::size_t>(c)][f]) out.include[f] = true;
    if (!out.titleClass && settings.field(cls, NoteField::Title)) out.titleClass = cls;
  }
  return out;
}

// The three first lines and the Mark and Status lines always appear; the four between them only
// for non-empty fields, so five to nine lines result.
std::vector<std::string> MetadataLines(const FieldTexts& n) {
  auto f = [&](const char* name) -> const std::string& { return FieldText(n, name); };
  std::vector<std::string> lines;
  lines.push_back("Created by: " + f("Created_by") + "  |  Date Created: " + f("Date_created"));
  lines.push_back("Modified by: " + f("Modified_by") + "  |  Date Modified: " + f("Date_modified"));
  lines.push_back("Folder: " + f("Folder") + "  |  Note type: " + f("Note_type"));
  if (!f("Categories").empty()) lines.push_back("Categories: " + f("Categories"));
  if (!f("Keywords").empty()) lines.push_back("Keywords: " + f("Keywords"));
  if (!f("Web_url").empty()) lines.push_back("Web URL: " + f("Web_url"));
  if (!f("Attachment").empty()) lines.push_back("Web Local: " + f("Attachment"));
  lines.push_back("Mark: " + f("Note_mark") + "  |  Priority: " + f("Priority") + "  |  Label: " + f("Label") +
                  "  |  Date Target: " + f("Date_target") + "  |  Web Post Hide: " + f("Web_post_hide"));
  lines.push_back("Status: " + f("Status") + "  |  Wordcount: " + f("Wordcount") + "  |  Target Wordcount: " +
                  f("Target_wc") + "  |  Progress Wordcount: " + f("Progress_wc"));
  return lines;
}

std::string LinkLine(const std::string& to, const std::string& rec, const std::string& id) {
  if (to == "Reference") return "*Reference: " + rec + " (lumora://RefID=" + id + ")";
  if (to == "Note") return "*Note: " + rec + " (lumora://NoteID=" + id + ")";
  if (to == "Task") return "*Task: " + rec + " (lumora://TaskID=" + id + ")";
  if (to == "Chart") return "*Chart: " + rec + " (lumora://ChartID=" + id + " )";
  if (to == "Category") return "*Category: " + rec + " (lumora://CategoryID=" + id + " )";
  if (to == "Folder") return "*Folder: " + rec + " (lumora://FolderID=" + id + " )";
  if (to == "Web") return "*Web: " + rec;
  return "*" + to + ": " + rec;
}

// noteId is written in decimal, so it needs no quotes.
std::string NoteLinksSql(int noteId) {
  return "select * from link_rec where link_from_ID=" + std::to_string(noteId) +
         " and link_from='Note' and deleted <> 'T' order by Link_to";
}

// Example: "a; b" becomes "a; b; ", split at 1 and 4 into "a" and "b"; the search resumes two
// bytes past each separator, so a ";" without the blank does not split.
std::vector<std::string> KeywordTerms(const std::string& keywords) {
  std::vector<std::string> terms;
  if (keywords.empty()) return terms;
  const std::string all = keywords + "; ";
  std::size_t from = 0;
  for (std::size_t at; (at = all.find("; ", from)) != std::string::npos; from = at + 2)
    terms.push_back(all.substr(from, at - from));
  return terms;
}

std::string SuggestedReadingChaptersSql(int folderId) {
  return "select distinct Description from link_rec where Link_from='Folder' and Link_from_ID=" +
         std::to_string(folderId) +
         " and Link_to='Reference' and Link_relationship='Suggested Reading' order by Description";
}

std::string SuggestedReadingRefsSql(int folderId, const std::string& chapter, const std::string& sortBy) {
  return "select bib.* from bib, link_rec where link_rec.Link_from='Folder' and link_rec.Link_from_ID=" +
         std::to_string(folderId) +
         " and link_rec.Link_to='Reference' and link_rec.Link_relationship='Suggested Reading' and "
         "link_rec.Description='" +
         Quoted(chapter) + "' and link_rec.Link_to_ID=bib.Ref_ID and bib.Deleted <> 'T' order by " +
         (sortBy == "Year" ? "Year_pub" : "Authors");
}

// One row per Glossary link of the folder, joined to its category through Link_to_ID =
// Category_ID; the statement has no order by.
std::string GlossarySql(int folderId) {
  return "select link_rec.Link_ID, link_rec.Link_from_ID, link_rec.Link_to_ID, link_rec.Description, "
         "link_rec.Link_mark, category.Category_ID, category.Cat_type, category.Cat_type_ID, category.Category, "
         "category.Definition, category.Cat_mark from link_rec, category where category.Deleted <> 'T' and "
         "Link_from='Folder' and Link_from_ID=" +
         std::to_string(folderId) + " and Link_relationship='Glossary' and link_rec.Link_to_ID=category.Category_ID";
}

// Each run of two or more dots becomes one "_", so "a...b" gives "a_b", while a single dot, as in
// "v1.2", is kept.
std::string ManuscriptStem(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
      out += '_';
      while (i + 1 < name.size() && name[i + 1] == '.') ++i;
      continue;
    }
    const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
                         c == '"' || c == '|' || c == '?' || c == '*';
    out += refused ? '_' : static_cast<char>(c);
  }
  // A stem over 200 bytes is cut before any UTF-8 continuation byte: if byte 200 continues a
  // character begun at 199, cut backs up to 199 and that character goes whole.
  if (out.size() > kMaxManuscriptStemBytes) {
    std::size_t cut = kMaxManuscriptStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // A lone "." would leave a hidden file named by the extension alone.
  if (out.empty() || out == ".") return kDefaultManuscriptStem;
  return out;
}

}  // namespace lumora::notes
