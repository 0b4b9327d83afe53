/*
 * Builds the default rows of new sub-styles and keeps a two-list chooser of reference types in
 * step with the FormatStore. Included types start in the store's row order, and available types
 * are kept sorted without regard to case. Each list has a parallel vector of selection flags that
 * every move reassigns. Moving a type into Included appends its row through addRefType, and moving
 * it out deletes the row through delRefType.
 */
#include "app/styles/sub_style.h"

#include <algorithm>
#include <cctype>

#include "app/styles/format_store.h"
#include "app/styles/template.h"
#include "app/styles/template_labels.h"

namespace lumora::styles {

namespace {

constexpr std::string_view kDefaultCitMisc =
    "bf()bf bp(()bp ff()ff af()af ap())ap cs(, )cs rd(-)rd bo()bo oe(false)oe aw(0)aw us(no)us it()it sc(0)sc "
    "co()co cr(no)cr ts(no)ts rr(2)rr rt(ibid)rt sr(1)sr st(ibid)st os(yes)os ai(no)ai nf(2)nf ma(no)ma at(no)at "
    "as(no)as al(yes)al lf(0)lf bt(References:)bt fl(0.0)fl hg(0.5)hg ls(0)ls sa(0)sa";

// The detail field of a new style is derived from this sequence by fieldsDefFormat, so each label
// listed here receives its default entry.
constexpr std::string_view kDefaultBibSequence =
    "Citation Number, Authors, Title, Secondary Title, Year, Volume, Start Page, End Page, Static Text, ";

// The code string of a label's default entry in a new style.
std::string DefaultCodes(std::string_view label) {
  if (label == "Citation Number") return "bf()bf bp()bp ff()ff af()af ap(. )ap";
  if (label == "Authors")
    return "bf()bf bp()bp ff()ff af()af ap()ap nf(5)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an "
           "ad(, et al.)ad tf( and )tf mf(, )mf ml( and )ml ab(1)ab ao(no)ao sw(no)sw st(, )st nc(no)nc bs(0)bs ra()ra";
  if (label == "Year") return "bf()bf bp( )bp ff()ff af()af ap()ap yt(no)yt";
  if (label == "Title" || label == "Tertiary Title" || label == "Quaternary Title")
    return "bf()bf bp( )bp ff()ff af()af ap(.)ap tc(no)tc";
  if (label == "Secondary Title") return "bf()bf bp( )bp ff()ff af()af ap()ap pn(0)pn rp(no)rp";
  if (label == "Secondary Authors" || label == "Tertiary Authors" || label == "Quaternary Authors")
    return "bf()bf bp( )bp ff()ff af()af ap()ap nf(1)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an "
           "ad(, et al.)ad tf( and )tf mf(, )mf ml( and )ml";
  if (label == "Place Published" || label == "Publisher" || label == "Number")
    return "bf()bf bp(, )bp ff()ff af()af ap()ap";
  if (label == "Start Page") return "bf()bf bp( )bp ff()ff af()af ap()ap b1()b1 x1( )x1 f1()f1 a1()a1 y1()y1";
  if (label == "End Page") return "bf()bf bp(-)bp ff()ff af()af ap()ap ep(0)ep se(yes)se";
  if (label == "Date")
    return "bf()bf bp( )bp ff()ff af()af ap()ap df(0)df so(2)so s1(/)s1 dz(0)dz mz(0)mz cn(0)cn lo(0)lo cm(0)cm "
           "l1(/)l1 cd(0)cd l2(/)l2 cy(1)cy bd(yes)bd dw(0)dw l3(/)l3";
  if (label == "Static Text") return "bf()bf bp()bp ff()ff af()af ap()ap st(.)st";
  // Labels not matched above get only the five base codes. "Volume" from the default sequence is
  // one of them.
  return "bf()bf bp( )bp ff()ff af()af ap()ap";
}

bool LessNoCase(const std::string& a, const std::string& b) {
  // Compares bytes after lower-casing them, so "Bill" sorts before "book".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// The position to select after moving entries out of a list: where the
// first moved one stood, the last when fewer remain, the first when none
// had been selected.
void SelectAfterMove(std::vector<bool>& sel, std::size_t size, int firstMoved) {
  sel.assign(size, false);
  if (size == 0) return;
  if (firstMoved < 0) {
    sel[0] = true;
    return;
  }
  // firstMoved is the lowest index moved. Example: 5 items with indices 2 to 4 moved leaves size
  // 2, and min(2, 1) selects index 1, the last item.
  sel[std::min(static_cast<std::size_t>(firstMoved), size - 1)] = true;
}

void SelectNames(const std::vector<std::string>& items, std::vector<bool>& sel, const std::vector<std::string>& names) {
  sel.assign(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i)
    sel[i] = std::find(names.begin(), names.end(), items[i]) != names.end();
}

}  // namespace

// The citation sequence and citation detail fields stay empty.
FormatRow defaultFirstSubStyle(std::string_view style, std::string_view refType) {
  FormatRow r;
  r[kJournalAbbr] = std::string(style);
  r[kRefType] = std::string(refType);
  r[kCitNumber] = "yes";
  r[kCitMisc] = std::string(kDefaultCitMisc);
  r[kBibSort] = "ca";
  r[kBibSequence] = std::string(kDefaultBibSequence);
  r[kBibDetail] = fieldsDefFormat(kDefaultBibSequence);
  return r;
}

std::string fieldsDefFormat(std::string_view sequence) {
  std::string detail;
  for (const std::string& label : formDefSeperateSequence(sequence)) detail += EntryText(label, DefaultCodes(label));
  return detail;
}

void addRefType(FormatStore& store, std::string_view style, std::string_view refType) {
  FormatRow row = defaultFirstSubStyle(style, refType);
  // When the style already has a current sub-style, fields 2 to 8 are copied from it, so the
  // defaults apply only to a style without rows. Append then makes the new row current.
  if (auto current = store.Current(style))
    for (std::size_t i = kCitNumber; i < kFormatFieldCount; ++i) row.fields[i] = current->fields[i];
  store.Append(row);
}

void delRefType(FormatStore& store, std::string_view style, std::string_view refType) {
  // A Delete is issued only when a fresh read of the style lists that type.
  for (const FormatRow& r : store.Rows(style))
    if (r[kRefType] == refType) store.Delete(style, refType);
}

DualList::DualList(FormatStore& store, std::string style, std::string refTypesDir)
    : store_(store), style_(std::move(style)) {
  Fill(ReadLabelFile(JoinLabelPath(refTypesDir, "refTypes.txt")));
}

DualList::DualList(FormatStore& store, std::string style, std::vector<std::string> allTypes)
    : store_(store), style_(std::move(style)) {
  Fill(std::move(allTypes));
}

void DualList::Fill(std::vector<std::string> allTypes) {
  // Included takes the store's order. Empty names and names already included are left out of
  // Available.
  for (const FormatRow& r : store_.Rows(style_)) included_.push_back(r[kRefType]);
  for (std::string& t : allTypes)
    if (!t.empty() && std::find(included_.begin(), included_.end(), t) == included_.end()) AddAvailable(t);
  availableSel_.assign(available_.size(), false);
  includedSel_.assign(included_.size(), false);
}

std::size_t DualList::AddAvailable(const std::string& name) {
  // upper_bound places a name after any name that compares equal ignoring case. The selection
  // flags are not resized here, so each caller reassigns them afterwards.
  const auto at = std::upper_bound(available_.begin(), available_.end(), name, LessNoCase);
  const auto pos = static_cast<std::size_t>(at - available_.begin());
  available_.insert(at, name);
  return pos;
}

void DualList::SelectAvailable(const std::vector<std::string>& names) { SelectNames(available_, availableSel_, names); }
void DualList::SelectIncluded(const std::vector<std::string>& names) { SelectNames(included_, includedSel_, names); }

DualListButtons DualList::SetButtons() const {
  // The first two flags follow whether Available has items and the last two follow Included;
  // selection is not considered.
  return {!available_.empty(), !available_.empty(), !included_.empty(), !included_.empty()};
}

void DualList::Include() {
  int first = -1;
  // The walk runs backwards so that erasing index k does not shift the indices still to be
  // visited. Included therefore receives the moved items in reverse list order: with A and C
  // selected, C is appended before A.
  for (std::size_t k = available_.size(); k-- > 0;) {
    if (!availableSel_[k]) continue;
    const std::string name = available_[k];
    // The row is appended before the name leaves Available, so an Append that throws leaves that
    // name and the lower-indexed ones in Available.
    addRefType(store_, style_, name);
    included_.push_back(name);
    available_.erase(available_.begin() + static_cast<std::ptrdiff_t>(k));
    availableSel_.erase(availableSel_.begin() + static_cast<std::ptrdiff_t>(k));
    first = static_cast<int>(k);
  }
  SelectAfterMove(availableSel_, available_.size(), first);
  includedSel_.assign(included_.size(), false);
}

void DualList::Exclude() {
  int first = -1;
  for (std::size_t k = included_.size(); k-- > 0;) {
    if (!includedSel_[k]) continue;
    const std::string name = included_[k];
    delRefType(store_, style_, name);
    // Re-inserting the name into Available does not disturb the indices of Included that are still
    // to be visited.
    AddAvailable(name);
    included_.erase(included_.begin() + static_cast<std::ptrdiff_t>(k));
    includedSel_.erase(includedSel_.begin() + static_cast<std::ptrdiff_t>(k));
    first = static_cast<int>(k);
  }
  SelectAfterMove(includedSel_, included_.size(), first);
  availableSel_.assign(available_.size(), false);
}

void DualList::IncludeAll() {
  // The items are appended in sorted order. Since each Append becomes the current sub-style, every
  // new row copies fields 2 to 8 carried on from the first current one.
  for (const std::string& name : available_) {
    addRefType(store_, style_, name);
    included_.push_back(name);
  }
  available_.clear();
  availableSel_.clear();
  includedSel_.assign(included_.size(), false);
}

void DualList::ExcludeAll() {
  for (const std::string& name : included_) {
    delRefType(store_, style_, name);
    AddAvailable(name);
  }
  included_.clear();
  includedSel_.clear();
  availableSel_.assign(available_.size(), false);
}

void DualList::Drop(bool fromIncluded, bool toIncluded, int dropOn) {
  // A drop within the same list does not reorder it.
  if (fromIncluded == toIncluded) return;
  std::vector<std::string> moved;
  std::vector<std::string>& source = fromIncluded ? included_ : available_;
  std::vector<bool>& sourceSel = fromIncluded ? includedSel_ : availableSel_;
  for (std::size_t i = 0; i < source.size(); ++i)
    if (sourceSel[i]) moved.push_back(source[i]);
  if (moved.empty()) return;
  for (std::size_t i = source.size(); i-- > 0;)
    if (sourceSel[i]) source.erase(source.begin() + static_cast<std::ptrdiff_t>(i));
  sourceSel.assign(source.size(), false);
  if (toIncluded) {
    // After the item under the mouse, in list order.
    std::size_t at = dropOn < 0 || dropOn >= static_cast<int>(included_.size()) ? included_.size()
                                                                                 : static_cast<std::size_t>(dropOn) + 1;
    const std::size_t firstAt = at;
    for (const std::string& name : moved) {
      addRefType(store_, style_, name);
      included_.insert(included_.begin() + static_cast<std::ptrdiff_t>(at++), name);
    }
    includedSel_.assign(included_.size(), false);
    // moved is not empty, so firstAt is a valid index; only the first dropped item is selected.
    includedSel_[firstAt] = true;
  } else {
    // "Available" stays sorted, so the drop place does not matter.
    std::string first = moved.front();
    for (const std::string& name : moved) {
      delRefType(store_, style_, name);
      AddAvailable(name);
    }
    availableSel_.assign(available_.size(), false);
    for (std::size_t i = 0; i < available_.size(); ++i)
      if (available_[i] == first) {
        availableSel_[i] = true;
        break;
      }
  }
}

}  // namespace lumora::styles
