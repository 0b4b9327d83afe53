#pragma once
// The files generated from the vocabulary, as the installation ships them:
//
//   refTypes/refTypes.txt     type names, "Generic" included, sorted
//   refTypes/genFldName.txt   the label scheme: one bib field a line
//   refTypes/generic.txt      generic labels, parallel to genFldName.txt
//   refTypes/<Type>.txt       a type's labels, parallel; empty line = unused
//   import/Generic.txt        "Reference Type", then the generic labels but Ref_ID's
//   import/<Type>.txt         a type's import labels, parallel to import/Generic.txt
//   Global/ref_type.txt       "name=number" per type, by number
//   Global/bib_type.sql       the seed rows of the global table bib_type
//   Global/fields.txt         display labels, sorted
//   Global/fldFldName.txt     the field of each line of fields.txt
//   Global/bibGridFlds.txt    the shipped grid columns (field names)
//   Global/spell_fields.txt   generic labels checked for spelling
//   Global/dupCheckFields.txt display labels ticked for the duplicate check
//   Global/<list>.txt         the field lists of the other tables
//
// Every file is UTF-8 without a byte-order mark and every line, the last
// one too, ends in CR LF, so a label file that ends in unused fields keeps
// its empty lines. The output depends on the source alone.

#include <string>
#include <vector>

#include "tools/lumora-datagen/vocab_source.h"

namespace lumora::vocab {

struct OutputFile {
  std::string path;  // relative to the output folder, "/" between parts
  std::string text;
};

std::vector<OutputFile> BuildOutputFiles(const Vocab& vocab);

// Writes the files below `out_dir`, creating folders as needed. Each file
// is first written beside its place under a temporary name; only when all
// are written are they renamed into place, so a failure leaves the earlier
// output as it was. Raises VocabError.
void WriteOutputFiles(const std::string& out_dir, const std::vector<OutputFile>& files);

// The lines of a generated text (CR LF removed), for tests and checks.
std::vector<std::string> OutputLines(const std::string& text);

// Sort order of the sorted lists: without regard to case, then by bytes.
bool SortsBefore(const std::string& a, const std::string& b);

}  // namespace lumora::vocab
