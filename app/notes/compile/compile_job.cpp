/*
 * Turns a composition's outline into one manuscript. compileWp picks the outline rows, looks up
 * each note through the NoteStore and appends its sections to an rtf::Document through the local
 * Builder. It then adds Suggested Reading, Glossary and Index. Run writes that document as RTF or
 * HTML into the temp folder and, when asked, routes it through the citation engine by way of a
 * "_p" intermediate file. The sample-format helpers restyle stored note text, and RichTextDocument
 * turns stored fields into documents. The checked file helpers turn every filesystem failure into
 * a CompileError naming the path.
 */
#include "app/notes/compile/compile_job.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/notes/composition/draft_find.h"
#include "platform/richtext/document_compose.h"
#include "platform/richtext/html_writer.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/sys/text_file.h"

namespace lumora::notes {

namespace fs = std::filesystem;

namespace {

// Unpacks a colour number byte by byte, the low byte first. For example, 0x0000FF gives {255, 0,
// 0} and 0xFF0000 gives {0, 0, 255}.
rtf::Rgb ColourOf(int number) {
  return {static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>((number >> 8) & 0xFF),
          static_cast<std::uint8_t>((number >> 16) & 0xFF)};
}

// Items 1 to 3 pick right, center and justify. Item 0 and any value out of range fall back to
// left.
rtf::Align AlignOfItem(int item) {
  switch (item) {
    case 1: return rtf::Align::Right;
    case 2: return rtf::Align::Center;
    case 3: return rtf::Align::Justify;
    default: return rtf::Align::Left;
  }
}

// Converts points to RTF half-points, so 12 becomes 24. Zero or a negative size means unset and
// takes rtf::kDefaultFontSize.
int HalfPoints(int points) { return points > 0 ? points * 2 : rtf::kDefaultFontSize; }

// --- Checked file steps: the path and the system's message on failure ------------------------------

void RemoveIfExists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling link count as present, so the link itself is removed. A
  // missing path, or a status that cannot be read, returns without throwing.
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  // remove can return false without setting ec, for example when the file vanished in between.
  // That case still throws, with "not removed" as the reason.
  if (!fs::remove(path, ec) || ec)
    throw CompileError("Cannot delete \"" + path + "\": " + (ec ? ec.message() : std::string("not removed")));
}

void RenameChecked(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw CompileError("Cannot rename \"" + from + "\" to \"" + to + "\": " + ec.message());
}

void WriteChecked(const std::string& path, const std::string& bytes) {
  if (!sys::WriteFileAtomically(path, bytes))
    throw CompileError("Cannot write \"" + path + "\": " + std::strerror(errno));
}

void MakeFolder(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // create_directories does not fail on an existing directory. The is_directory check catches a
  // path that exists as a plain file.
  if (ec || !fs::is_directory(dir, ec))
    throw CompileError("Cannot make the folder \"" + dir + "\": " + (ec ? ec.message() : std::string("not a folder")));
}

// --- Building the document -------------------------------------------------------------------------

class Builder {
 public:
  // text_ and para_ are derived once from the sample. SampleCharFormat registers the sample font
  // in doc_, so text_.font indexes doc_.fonts. doc_ is declared before text_, so it exists when
  // the constructor body runs.
  Builder(const CompileSettings& settings, bool rtf) : settings_(settings), rtf_(rtf) {
    text_ = SampleCharFormat(doc_, settings.sample);
    para_ = SampleParaFormat(settings.sample);
  }

  rtf::Document& doc() { return doc_; }
  const rtf::CharFormat& text() const { return text_; }
  const rtf::ParaFormat& para() const { return para_; }

  // A paragraph of text in the writing attributes, the size raised by
  // `larger` points.
  void Heading(const std::string& text, int larger) {
    rtf::CharFormat f = text_;
    // Sizes are held in half-points, so each extra point adds 2. For example, a 12-point text of
    // 24 raised by 4 gives 32.
    f.size += 2 * larger;
    doc_.blocks.emplace_back(rtf::TextParagraph(text, f, para_));
  }
  void Empty() { doc_.blocks.emplace_back(rtf::Paragraph{para_, {}}); }
  void Add(rtf::Paragraph p) { doc_.blocks.emplace_back(std::move(p)); }

  // Builds a paragraph holding a single field item with the given instruction. The TOC and Index
  // use it, so their instructions stay field items and never become literal text.
  void Field(const std::string& instruction) {
    rtf::Inline item;
    item.kind = rtf::InlineKind::Field;
    item.field = std::make_shared<rtf::Field>();
    item.field->instruction = instruction;
    rtf::Paragraph p{para_, {}};
    p.items.push_back(std::move(item));
    Add(std::move(p));
  }

  // A title uses its title block's own font, size and alignment instead of the sample's. Only the
  // RTF run with the outline option sets an outline level, capped at 8, so a level-11 node gets 8.
  void Title(const std::string& title, const TitleBlock& block, int level) {
    rtf::CharFormat f;
    f.font = rtf::FontIndexOf(doc_, block.font.name);
    f.size = HalfPoints(block.font.size);
    f.bold = block.font.bold;
    f.italic = block.font.italic;
    f.underline = block.font.underline ? rtf::Underline::Single : rtf::Underline::None;
    rtf::ParaFormat pf;
    pf.align = AlignOfItem(block.alignItem);
    if (rtf_ && settings_.includeOutline) pf.outlineLevel = level > 8 ? 8 : level;
    Add(rtf::TextParagraph(title, f, pf));
  }

 private:
  const CompileSettings& settings_;
  bool rtf_;
  rtf::Document doc_;
  rtf::CharFormat text_;
  rtf::ParaFormat para_;
};

// An RTF fragment of the citation engine (an entry) as a document in the
// writing font and size.
rtf::Document FragmentDocument(const std::string& fragment, const std::string& font, int halfPoints) {
  // Wraps the fragment in a minimal RTF document with a one-font table. Braces, backslashes and
  // semicolons are dropped from the font name so it cannot end the table early. The fragment
  // itself is inserted unchanged at the given half-point size and then parsed.
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil ";
  for (char c : font)
    if (c != '{' && c != '}' && c != '\\' && c != ';') rtf += c;
  rtf += ";}}\\pard\\plain\\f0\\fs" + std::to_string(halfPoints) + " " + fragment + "\\par}";
  return rtf::RtfReader().Read(rtf);
}

}  // namespace

// --- Helpers ---------------------------------------------------------------------------------------

rtf::CharFormat SampleCharFormat(rtf::Document& doc, const SampleFormat& sample) {
  // FontIndexOf looks the sample's font up in doc, so the returned index is valid only for that
  // document.
  rtf::CharFormat f;
  f.font = rtf::FontIndexOf(doc, sample.fontName);
  f.size = HalfPoints(sample.fontSize);
  // Colour number 0 is black, the automatic colour of text.
  if (sample.textColor != 0) f.color = ColourOf(sample.textColor);
  return f;
}

rtf::ParaFormat SampleParaFormat(const SampleFormat& sample) {
  rtf::ParaFormat p;
  p.align = sample.alignment;
  p.leftIndent = sample.indentLeft;
  p.rightIndent = sample.indentRight;
  p.firstIndent = sample.indentFirst;
  // 240 twips is single spacing, the paragraph's own default.
  if (sample.lineSpacing > 0 && sample.lineSpacing != 240) {
    p.lineSpacing = sample.lineSpacing;
    p.lineMultiple = true;
  }
  // White is the page: no shading.
  if ((sample.paragraphColor & 0xFFFFFF) != 0xFFFFFF) p.shading = ColourOf(sample.paragraphColor);
  return p;
}

// Every paragraph takes all of the sample's paragraph fields, including unset spacing and shading.
// Any spacing or shading the note had is therefore replaced, not kept.
void ApplySample(rtf::Document& doc, const SampleFormat& sample) {
  const rtf::CharFormat base = SampleCharFormat(doc, sample);
  const rtf::ParaFormat para = SampleParaFormat(sample);
  rtf::ForEachParagraph(doc, [&](rtf::Paragraph& p) {
    p.format.align = para.align;
    p.format.leftIndent = para.leftIndent;
    p.format.rightIndent = para.rightIndent;
    p.format.firstIndent = para.firstIndent;
    p.format.lineSpacing = para.lineSpacing;
    p.format.lineMultiple = para.lineMultiple;
    p.format.shading = para.shading;
    rtf::ForEachRun(p.items, [&](rtf::Inline& run) {
      run.format.font = base.font;
      run.format.size = base.size;
      run.format.color = base.color;
    });
    // Runs that now read alike are one run (invariant 1 of the model).
    std::vector<rtf::Inline> merged;
    // Only neighbouring Text items with equal formats are joined. A field, bookmark or other item
    // between two runs keeps them apart.
    for (rtf::Inline& item : p.items) {
      if (item.kind == rtf::InlineKind::Text && !merged.empty() && merged.back().kind == rtf::InlineKind::Text &&
          merged.back().format == item.format) {
        merged.back().text += item.text;
      } else {
        merged.push_back(std::move(item));
      }
    }
    p.items = std::move(merged);
  });
}

rtf::Document RichTextDocument(const std::string& stored) {
  // rfind with position 0 is a prefix test: only text that starts with "{\rtf" is read as RTF.
  if (stored.rfind("{\\rtf", 0) == 0) return rtf::RtfReader().Read(stored);
  rtf::Document doc;
  std::size_t from = 0;
  for (;;) {
    // "\r\n" counts as one break, and a lone CR or LF as one each. For example, "a\n\nb" gives
    // "a", "" and "b", and "a\r\nb\n" gives "a" and "b", because a final break adds no empty
    // paragraph. An empty field gives one empty paragraph.
    const std::size_t eol = stored.find_first_of("\r\n", from);
    doc.blocks.emplace_back(rtf::TextParagraph(stored.substr(from, eol == std::string::npos ? eol : eol - from), {}));
    if (eol == std::string::npos) break;
    from = eol + (stored.compare(eol, 2, "\r\n") == 0 ? 2 : 1);
    if (from >= stored.size()) break;
  }
  return doc;
}

std::vector<int> CompileRows(const CompositionOutline& outline, int notesToCompile,
                             const std::vector<int>& userSelection) {
  // Any value other than 1 to 3 compiles all rows, matching 0.
  switch (notesToCompile) {
    case 1: return DraftRows(outline, DraftMode::AllExportable, userSelection);
    case 2: return DraftRows(outline, DraftMode::AllUnExportable, userSelection);
    case 3: return DraftRows(outline, DraftMode::Selected, userSelection);
    default: return DraftRows(outline, DraftMode::All, userSelection);
  }
}

namespace {

// A note's rich-text field as a document; a field the reader refuses stops
// the run naming the note.
rtf::Document ReadNoteText(const std::string& stored, int noteId, const char* field) {
  try {
    return RichTextDocument(stored);
  } catch (const rtf::RtfError& e) {
    throw CompileError("The " + std::string(field) + " of note " + std::to_string(noteId) +
                       " cannot be read: " + e.what());
  }
}

// Suggested Reading: the heading, then each chapter with references: its
// name 2 points larger, an empty paragraph, and the chapter's entries as
// the citation engine formats them in the Suggested Reading style.
void SuggestedReadingSection(Builder& b, RowReader& reader, CompileCitations* citations, int folderId,
                             const CompileSettings& s) {
  b.Empty();
  b.Heading(kSuggestedReadingHeading, 4);
  b.Empty();
  for (const FieldTexts& c : reader.rows(SuggestedReadingChaptersSql(folderId))) {
    const std::string chapter = FieldText(c, "Description");
    std::vector<int> ids;
    for (const FieldTexts& r : reader.rows(SuggestedReadingRefsSql(folderId, chapter, s.suggestedReadingSort))) {
      try {
        ids.push_back(std::stoi(FieldText(r, "Ref_ID")));
      } catch (const std::exception&) {
      }
    }
    if (ids.empty()) continue;
    if (!citations) throw CompileError("The suggested reading needs the citation engine, which is not available.");
    b.Heading(chapter, 2);
    b.Empty();
    const std::vector<rtf::Font>& fonts = b.doc().fonts;
    // A negative font index means the writing attributes name no font, and the fragment then gets
    // an empty font name.
    const std::string fontName =
        b.text().font >= 0 ? fonts[static_cast<std::size_t>(b.text().font)].name : std::string();
    // Each entry is parsed into its own document and appended in the engine's order. One
    // unreadable entry stops the whole run.
    for (const std::string& entry : citations->entries(s.suggestedReadingStyle, ids)) {
      try {
        rtf::AppendDocument(b.doc(), FragmentDocument(entry, fontName, b.text().size));
      } catch (const rtf::RtfError& e) {
        throw CompileError(std::string("A suggested reading entry cannot be read: ") + e.what());
      }
    }
  }
}

}  // namespace

// --- The job ---------------------------------------------------------------------------------------

CompileJob::CompileJob(Composition composition, const CompileSettings& settings, NoteStore& notes, RowReader& reader,
                       CompileCitations* citations, CompileProgress* progress)
    : composition_(std::move(composition)),
      settings_(settings),
      notes_(notes),
      reader_(reader),
      citations_(citations),
      progress_(progress) {}

CompiledDocument CompileJob::compileWp(bool rtf, const std::vector<int>& userSelection) {
  const CompileSettings& s = settings_;
  CompiledDocument out;
  Builder b(s, rtf);
  // Index entries, bookmarks and the Index section all depend on this flag, so HTML output never
  // carries them.
  const bool indexTerms = rtf && s.includeIndex;

  // The table of contents opens an RTF manuscript.
  if (rtf && s.includeOutline) {
    b.Heading(kTocHeading, 4);
    b.Empty();
    b.Field(kTocInstruction);
  }

  const CompositionOutline outline = ReadOutline(reader_, composition_.id);
  out.selectedRows = CompileRows(outline, s.notesToCompile, userSelection);
  const int count = static_cast<int>(out.selectedRows.size());
  // Positions run from 0 to count-1, so that is the maximum. An empty selection shows 0.
  if (progress_) progress_->show(count > 0 ? count - 1 : 0);
  for (int i = 0; i < count; ++i) {
    if (progress_) progress_->position(i);
    const int linkId = out.selectedRows[static_cast<std::size_t>(i)];
    const OutlineRow* row = outline.row(linkId);
    // A link ID with no outline row, or a row whose note is gone, goes into missingNotes and adds
    // nothing to the document.
    const std::optional<FieldTexts> note = row ? notes_.note(row->noteId) : std::nullopt;
    if (!note) {
      out.missingNotes.push_back(linkId);
      continue;
    }
    out.noteIds.push_back(row->noteId);
    const int level = outline.level(linkId);
    // Which sections appear depends on whether the node has children and on its depth in the
    // outline.
    const NodeFields fields = FieldsOfNode(s, !outline.children(linkId).empty(), level);

    if (fields.titleClass)
      b.Title(FieldText(*note, "Title"), s.titles[static_cast<std::size_t>(*fields.titleClass)], level);

    if (fields.has(NoteField::Abstract) && !FieldText(*note, "Abstract").empty()) {
      rtf::Paragraph p{b.para(), {}};
      // The abstract head and "Abstract: " text share one paragraph, separated by a newline, in
      // the writing format.
      rtf::AppendText(p, std::string(kAbstractHead) + "\n" + "Abstract: " + FieldText(*note, "Abstract"), b.text());
      b.Add(std::move(p));
    }

    if (fields.has(NoteField::Misc) && !FieldText(*note, "Note_misc").empty()) {
      b.Add(rtf::TextParagraph(std::string(kMiscHead) + "\n", b.text(), b.para()));
      rtf::Document misc = ReadNoteText(FieldText(*note, "Note_misc"), row->noteId, "Note_misc");
      // Misc is always restyled with the sample. The Note section below is restyled only when
      // useDefinedFormat is on and the row is not marked preserveFmt "T".
      ApplySample(misc, s.sample);
      rtf::AppendDocument(b.doc(), misc);
    }

    if (fields.has(NoteField::Metadata)) {
      std::string text = std::string(kMetadataHead) + "\n";
      const std::vector<std::string> lines = MetadataLines(*note);
      // The lines are joined with newlines, with none after the last, so no empty line ends the
      // paragraph.
      for (std::size_t l = 0; l < lines.size(); ++l) text += lines[l] + (l + 1 < lines.size() ? "\n" : "");
      b.Add(rtf::TextParagraph(text, b.text(), b.para()));
    }

    if (fields.has(NoteField::Links)) {
      const std::vector<FieldTexts> links = reader_.rows(NoteLinksSql(row->noteId));
      if (!links.empty()) {
        std::string text = kLinksHead;
        for (const FieldTexts& l : links)
          text += "\n" + LinkLine(FieldText(l, "Link_to"), FieldText(l, "Link_to_rec"), FieldText(l, "Link_to_ID"));
        b.Add(rtf::TextParagraph(text, b.text(), b.para()));
      }
    }

    if (fields.has(NoteField::Note) && !FieldText(*note, "Note").empty()) {
      rtf::Document text = ReadNoteText(FieldText(*note, "Note"), row->noteId, "Note");
      if (s.useDefinedFormat && row->preserveFmt != "T") {
        ApplySample(text, s.sample);
        setListStyle(text, s.listStyle);
      }
      if (indexTerms) {
        std::vector<rtf::Inline> entries;
        // The bookmark is the prefix plus the note ID, for example note 42 gives the prefix
        // followed by "42". One index entry per keyword term names it, and only notes with a
        // non-empty Note section are bookmarked.
        const std::string bookmark = kNoteBookmarkPrefix + std::to_string(row->noteId);
        for (const std::string& term : KeywordTerms(FieldText(*note, "Keywords")))
          entries.push_back(rtf::IndexEntryItem(term, bookmark));
        rtf::SurroundWithBookmarks(text, bookmark, bookmark, std::move(entries), b.para());
        out.bookmarkedNotes.push_back(row->noteId);
      }
      rtf::AppendDocument(b.doc(), text);
    }
  }
  if (progress_) progress_->hide();

  // The closing sections come in this order: Suggested Reading, then Glossary, then Index.
  if (s.includeSuggestedReading) SuggestedReadingSection(b, reader_, citations_, composition_.id, s);
  if (s.includeGlossary) {
    const std::vector<FieldTexts> rows = reader_.rows(GlossarySql(composition_.id));
    if (!rows.empty()) {
      b.Heading(kGlossaryHeading, 4);
      // Each glossary row gets an empty paragraph before it, then a bold "Category: " and the
      // definition in the plain writing format.
      for (const FieldTexts& r : rows) {
        b.Empty();
        rtf::CharFormat bold = b.text();
        bold.bold = true;
        rtf::Paragraph p{b.para(), {}};
        rtf::AppendText(p, FieldText(r, "Category") + ": ", bold);
        rtf::AppendText(p, FieldText(r, "Definition"), b.text());
        b.Add(std::move(p));
      }
    }
  }
  if (indexTerms) {
    b.Empty();
    b.Heading(kIndexHeading, 4);
    b.Field(kIndexInstruction);
  }
  // The document is moved out of the Builder, which is not used afterwards.
  out.document = std::move(b.doc());
  return out;
}

CompileRunResult CompileJob::compileRtf(const std::string& tempDir, const std::vector<int>& userSelection) {
  return Run(true, tempDir, userSelection);
}

CompileRunResult CompileJob::compileHtm(const std::string& tempDir, const std::vector<int>& userSelection) {
  return Run(false, tempDir, userSelection);
}

CompileRunResult CompileJob::Run(bool rtf, const std::string& tempDir, const std::vector<int>& userSelection) {
  CompileRunResult result;
  // This is checked before compiling, so a run that cannot finish does no work and writes no file.
  if (settings_.convertTempCitations && !citations_)
    throw CompileError("Converting temporary citations needs the citation engine, which is not available.");
  result.compiled = compileWp(rtf, userSelection);

  std::string dir = tempDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  MakeFolder(dir);
  const std::string ext = rtf ? ".rtf" : ".htm";
  const std::string stem = ManuscriptStem(composition_.name);
  const std::string manuscript = dir + stem + ext;
  // For a stem "Thesis" in RTF, the names are Thesis.rtf and Thesis_p.rtf.
  const std::string intermediate = dir + stem + "_p" + ext;

  WriteChecked(manuscript, rtf ? rtf::RtfWriter().Write(result.compiled.document)
                               : rtf::HtmlWriter().Write(result.compiled.document, {composition_.name}));
  if (settings_.convertTempCitations) {
    // A stale intermediate is removed first so that the rename meets no existing file. The
    // citation engine then reads the intermediate and writes the manuscript path. If the engine
    // throws, the intermediate stays in the folder.
    RemoveIfExists(intermediate);
    RenameChecked(manuscript, intermediate);
    citations_->formatManuscript(intermediate, manuscript, settings_.citationStyle, !rtf);
  }
  // The message is set only for RTF runs that placed fields, meaning a TOC or an Index.
  if (rtf && (settings_.includeOutline || settings_.includeIndex)) result.message = kCompileFieldsMessage;
  // After a citation pass this removes the intermediate. Without one the file is normally absent,
  // and the call does nothing.
  RemoveIfExists(intermediate);
  result.path = manuscript;
  return result;
}

}  // namespace lumora::notes
