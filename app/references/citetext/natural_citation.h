#pragma once
// A natural citation (words in place of a Ref_ID) resolved to a Ref_ID for
// the manuscript formatter and the word-processor bridge:
//  1. an empty key gives 0;
//  2. the text-search statement of the key over "bib" (AND across fields
//     off), its " bib.*" replaced by the columns the choice grid shows;
//  3. no row gives 0; one row its Ref_ID, or 0 when it is deleted;
//  4. several rows: the chooser is shown with the caption, the citation and
//     a context document (also written to temp\natCit_pick.rtf) that sets
//     the citation's first occurrence in bold; it returns a Ref_ID or 0.

#include <string>
#include <string_view>
#include <vector>

#include "app/citation/stores.h"

namespace lumora::references {

class IScratchQuery;
class ITextSearchQueryBuilder;

inline constexpr std::string_view kNatCitCaption = "Select a record to resolve the ambiguity for: ";
inline constexpr std::string_view kNatCitColumns =
    " bib.Ref_ID, Priority, Ref_Type, Ref_Type_ID, Ref_mark, Date_created, Ref_Read, Deleted";
inline constexpr std::string_view kNatCitPickFile = "natCit_pick.rtf";

// What the choice window shows.
struct NatCitChoice {
  std::string caption;
  std::string citationText;
  std::string contextDocument;  // the RTF document
  std::string statement;        // the grid's rows
  std::vector<long long> refIds;
};

class NatCitChooser {
 public:
  virtual ~NatCitChooser();
  // The Ref_ID of the row chosen with "&Continue", or 0 for "S&kip".
  virtual long long Choose(const NatCitChoice& choice) = 0;
};

enum class ContextKind {
  Plain,  // from a word processor: escaped before it goes into RTF
  Rtf,    // from the formatter: put in as it is
};

// The context document: the three default preview header lines,
// "{" + context + "}" with the citation less its first and last character
// set in "{\b " ... "}" at its first occurrence, "\par", "\par }"; lines
// joined by CR LF.
std::string natCitContextDocument(std::string_view citationText, std::string_view context, ContextKind kind);

// The statement the grid shows for key.
std::string natCitStatement(ITextSearchQueryBuilder& textSearch, std::string_view key, std::string_view gridColumns);

class NaturalCitationResolver : public citation::NatCitResolver {
 public:
  // gridColumns: the references grid's visible columns as they follow the
  // fixed ones (", Authors, Title"); tempFolder: where natCit_pick.rtf goes.
  NaturalCitationResolver(IScratchQuery& query, ITextSearchQueryBuilder& textSearch, NatCitChooser& chooser,
                          std::string tempFolder, std::string gridColumns = {});

  long long natCitGetRefID(const std::string& key, const std::string& citationText,
                           const std::string& context) override;
  long long natCitGetRefID(const std::string& key, const std::string& citationText, const std::string& context,
                           ContextKind kind);

 private:
  IScratchQuery& query_;
  ITextSearchQueryBuilder& textSearch_;
  NatCitChooser& chooser_;
  std::string tempFolder_;
  std::string gridColumns_;
};

}  // namespace lumora::references
