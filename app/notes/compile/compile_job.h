#pragma once
// CompileJob: the composition's outline of notes turned into one manuscript,
// built as an rtf::Document and written by the RTF core's writers. The
// Compile tab only collects the settings, shows the message and opens the
// file this returns.
//
// compileWp (the body shared by both runs):
//  1. The outline's rows selected by "Notes to be compiled" (all rows, the
//     rows whose Exclude_exp is not "T", those whose Exclude_exp is "T", or
//     the user's selection), in outline order.
//  2. For each row, its note's Title, Abstract, Misc, Metadata, Links and
//     Note sections, each as its node classes include it (compile_sections.h).
//     With the RTF run's outline option the title paragraph carries the
//     node's level as its outline level; with its index option the note is
//     preceded by one index entry per keyword term and surrounded by the
//     bookmark "bkmkNoteID<Note_ID>" that the entries name as their page
//     range. Fields, bookmarks and outline levels are items of the document,
//     so text typed by a user is always text.
//  3. Suggested Reading, Glossary and, in RTF with index terms, the Index.
//
// The runs (compileRtf, compileHtm):
//  1. The document (with the table of contents first in RTF) written to
//     Temp/<stem>.rtf or .htm, stem from the folder name (ManuscriptStem).
//  2. With "convert temporary citations": the intermediate copy
//     Temp/<stem>_p.<ext> deleted if present, the manuscript renamed to it,
//     and the citation engine writes the manuscript from it.
//  3. The intermediate copy deleted if present.
// Every write, rename and delete is checked: a failure stops the run with
// the file's path and the system's message (CompileError). Files already
// written stay in Temp/.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/notes/compile/compile_sections.h"
#include "app/notes/compile/compile_settings.h"
#include "app/notes/composition/composition_outline.h"
#include "platform/richtext/rtf_document.h"

namespace lumora::notes {

// A failed run: the message names the file and the system's reason, or
// carries the citation engine's message.
class CompileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The citation engine as the compile uses it.
class CompileCitations {
 public:
  virtual ~CompileCitations() = default;
  // The bibliography entries of the references, in that order, formatted in
  // style as "Copy Formatted" gives them: RTF fragments (text with RTF
  // control words, no document around them), one per reference found.
  virtual std::vector<std::string> entries(const std::string& style, const std::vector<int>& refIds) = 0;
  // Formats the manuscript inPath into outPath in style (html: an HTML
  // manuscript), silently: temporary citations become citations and the
  // bibliography is added. Raises CompileError with the run's message when
  // the run does not complete.
  virtual void formatManuscript(const std::string& inPath, const std::string& outPath, const std::string& style,
                                bool html) = 0;
};

// The progress bar of the main frame.
class CompileProgress {
 public:
  virtual ~CompileProgress() = default;
  virtual void show(int maximum) = 0;
  virtual void position(int position) = 0;
  virtual void hide() = 0;
};

// What compileWp made.
struct CompiledDocument {
  rtf::Document document;
  // The outline's selection after step 1, in outline order.
  std::vector<int> selectedRows;
  // The notes placed, in order; bookmarked: those with a Note section.
  std::vector<int> noteIds;
  std::vector<int> bookmarkedNotes;
  // Rows whose note no longer exists: left out.
  std::vector<int> missingNotes;
};

struct CompileRunResult {
  std::string path;     // the manuscript, for the shell to open
  std::string message;  // the information message to show, or empty
  CompiledDocument compiled;
};

class CompileJob {
 public:
  // citations: needed for Suggested Reading and the citation pass (a run
  // that needs it without one fails); progress: optional.
  CompileJob(Composition composition, const CompileSettings& settings, NoteStore& notes, RowReader& reader,
             CompileCitations* citations = nullptr, CompileProgress* progress = nullptr);

  // The compiled outline and closing sections; userSelection: the outline
  // rows the user selected (for "Selected in outline").
  CompiledDocument compileWp(bool rtf, const std::vector<int>& userSelection = {});

  // The whole runs; tempDir: the program's Temp/ folder (made when missing).
  CompileRunResult compileRtf(const std::string& tempDir, const std::vector<int>& userSelection = {});
  CompileRunResult compileHtm(const std::string& tempDir, const std::vector<int>& userSelection = {});

 private:
  CompileRunResult Run(bool rtf, const std::string& tempDir, const std::vector<int>& userSelection);

  Composition composition_;
  const CompileSettings& settings_;
  NoteStore& notes_;
  RowReader& reader_;
  CompileCitations* citations_;
  CompileProgress* progress_;
};

// The rows "Notes to be compiled" selects (0 all, 1 included for export,
// 2 excluded for export, 3 the user's selection), in outline order.
std::vector<int> CompileRows(const CompositionOutline& outline, int notesToCompile,
                             const std::vector<int>& userSelection);

// The sample's attributes as a run's and a paragraph's format in doc (the
// font added to doc's table).
rtf::CharFormat SampleCharFormat(rtf::Document& doc, const SampleFormat& sample);
rtf::ParaFormat SampleParaFormat(const SampleFormat& sample);
// A note's rich text reformatted with the sample: font, size, text colour
// of every run; alignment, indents, line spacing and shading of every
// paragraph. Bold, italic and the rest stay.
void ApplySample(rtf::Document& doc, const SampleFormat& sample);
// A stored rich-text field as a document: RTF is read, anything else is
// plain text (one paragraph per line). Malformed RTF raises rtf::RtfError.
rtf::Document RichTextDocument(const std::string& stored);

}  // namespace lumora::notes
