#pragma once
// What the tests of field mapping, posting and the duplicate check share:
// an import state with the generated field lists, test filters written as
// source files, and a run of the engine with field posting into a sink.

#include <fstream>
#include <string>
#include <vector>

#include "app/importexport/filter_repository.h"
#include "app/importexport/filter_source.h"
#include "app/importexport/import_run.h"
#include "app/importexport/import_state.h"
#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"

namespace lumora::importexport::testing {

inline const std::string kVocab = LUMORA_VOCAB_OUT;

// A state with the generic lists of refTypes/ and the field lists of
// Global/, dates in the en_US short form.
inline void PrepareState(ImportState& state) {
  state.SetRefTypesDir(kVocab + "/refTypes");
  state.LoadFieldLists(kVocab + "/Global/fields.txt", kVocab + "/Global/fldFldName.txt");
  state.SetCaseWords({});
}

// A state made so: ImportState state{TestFormat()}; PrepareState(state);
inline sys::FormatSettings TestFormat() { return sys::FormatSettings::fromLocale("en_US"); }

// A RIS-like filter with two sub-filters (Journal Article, the default,
// and Book) and a parse sequence on SO.
inline const char* kTestFilter = R"(Imp_type: RIS Test
typeDetail: sr(3)sr ts()ts ft()ft lt(ER  -)lt df(1)df fd(/)fd sd(/)sd sa()sa af(Smith, J. P.)af sk()sk ap(0)ap pf(Notes)pf vg()vg vt()vt dg()dg dt()dt rs()rs repDetail[ ]repDetail
defRefType: Journal Article

[Sub-filter]
Ref_type: Journal Article
filterDetail: mf(Reference Type:TY  -/\Authors:AU  -^[+]^A1  -/\Title:TI  -/\Secondary Title:JO  -/\Tertiary Title:JF  -/\Abstract:AB  -/\Keywords:KW  -/\Year:PY  -/\Start Page:SP  -/\End Page:EP  -/\Volume:<[Vol. ]>VL  -/\Unknown Thing:U1  -/\Date Created:DA  -/\Label:LB  -/\Notes:N1  -/\Source:SO  -/\)mf ef(ER  -; ID  -; )ef fs(SO  -; )fs comDetail[ SO  -{ sq(Secondary Title; Volume; Start Page; )sq Secondary Title( bp()bp ap(, )ap )Secondary Title; Volume( bp(, )bp ap(:)ap )Volume; Start Page( bp(:)bp ap(-)ap )Start Page; }SO  -; ]comDetail
refType_tag: JOUR

[Sub-filter]
Ref_type: Book
filterDetail: mf(Reference Type:TY  -/\Authors:AU  -/\Title:TI  -/\Publisher:PB  -/\Year:PY  -/\)mf ef(ER  -; )ef fs()fs comDetail[ ]comDetail
refType_tag: BOOK
)";

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The engine and field posting over a file, with a filter source text.
struct PostingRun {
  PostingRun(const std::string& dir, const std::string& filterText, const std::string& fileText)
      : filterPath(dir + "/test.filter"), filePath(dir + "/import.ris") {
    PrepareState(state);
    WriteText(filterPath, filterText);
    WriteText(filePath, fileText);
    context.filePath = filePath;
    context.filterName = ReadFilterSource(filterText, filterPath).impType;
  }

  ImportRunReport Run(RecordSink& sink) {
    FolderFilterRepository filters(std::vector<std::string>{filterPath});
    return RunTaggedImport(filters, state, sink, context);
  }

  std::string filterPath, filePath;
  ImportState state{TestFormat()};
  ImportRunContext context;
};

}  // namespace lumora::importexport::testing
