/*
 * Turns one author entry's code string into the plain dialog state and back. Load reads every code
 * in the dialog's order and sets the enabling as each code arrives. The Set* clicks change one
 * control and then rerun ApplyRules over the whole state, so after the first click the separator
 * box follows ao and sw together, no longer sw alone. Build writes all 28 codes in a fixed order
 * and refuses a string that would not read back. authorPages picks, apart from the codes, which
 * pages and controls an entry hides.
 */
#include "app/styles/author_format.h"

#include "app/importexport/code_string.h"
#include "app/styles/cit_misc_form.h"
#include "app/styles/code_builder.h"

namespace lumora::styles {

namespace {
// ReadItem takes its item count as an int; the name lists hold every entry of kNameForms.
constexpr int kNameFormItems = static_cast<int>(kAuthorNameFormCount);
}

AuthorPages authorPages(std::string_view label, TemplateKind kind, bool citeNote) {
  AuthorPages p;
  // Only the "Authors" label keeps any of the three pages; every other label hides all three.
  if (label == "Authors") {
    p.hiddenControls = {"Text if no name"};
    if (kind == TemplateKind::Bib) {
      p.hiddenPages = {"Consecutive Citations", "Thereafter"};
    } else if (citeNote) {
      p.hiddenPages = {"Consecutive Citations", "Subsequent Works"};
    } else {
      p.hiddenPages = {"Subsequent Works"};
    }
  } else {
    p.hiddenPages = {"Consecutive Citations", "Subsequent Works", "Thereafter"};
  }
  // thereafterShown ends false for a Bib template under "Authors" and for every other label, and
  // stays true otherwise.
  for (const std::string& page : p.hiddenPages)
    if (page == "Thereafter") p.thereafterShown = false;
  return p;
}

AuthorFormat AuthorFormat::Load(std::string_view label, std::string_view codes, bool doubleByte) {
  AuthorFormat f;
  f.label = std::string(label);
  f.doubleByte = doubleByte;
  const auto code = [&](std::string_view c) { return importexport::ReadCode(codes, c); };
  const auto shown = [&](std::string_view c) { return ShownText(code(c), doubleByte); };
  f.bf = code("bf");
  f.ff = code("ff");
  f.af = code("af");
  f.bp = shown("bp");
  f.ap = shown("ap");
  // A missing or out-of-range nf reads as form 0; a stored -1 is kept as nothing selected.
  f.nf = ReadItem(code("nf"), kNameFormItems, 0);
  f.fd = ReadYes(code("fd"));
  f.enabled.firstAuthorList = f.fd;
  // With fd clear, fa is -1 whatever is stored, and Build then writes "-1" for fa.
  f.fa = f.fd ? ReadItem(code("fa"), kNameFormItems, 0) : -1;
  f.nn = shown("nn");
  f.mn = shown("mn");
  f.an = shown("an");
  f.ad = shown("ad");
  f.tf = shown("tf");
  f.mf = shown("mf");
  f.ml = shown("ml");
  f.ab = ReadItem(code("ab"), 2, 1);
  f.ao = ReadYes(code("ao"));
  f.enabled.separate = f.enabled.keepAffixed = f.ao;
  // The separator starts disabled here, whatever ao says.
  f.enabled.separator = false;
  f.sw = ReadYes(code("sw"));
  // The box's own click handler runs as sw arrives and looks at sw alone.
  if (f.sw) f.enabled.separator = true;
  f.st = shown("st");
  f.nc = ReadYes(code("nc"));
  f.bs = ReadItem(code("bs"), 3, 0);
  // Only the third item of bs (item 2) enables the replacement text.
  f.enabled.replacement = f.bs == 2;
  f.ra = shown("ra");
  f.it = ReadYes(code("it"));
  // A missing vb reads as -1, the state TurnToThereafter looks for.
  f.vb = ReadItem(code("vb"), 2, -1);
  f.vm = shown("vm");
  f.va = shown("va");
  f.vd = shown("vd");
  f.vi = ReadYes(code("vi"));
  return f;
}

void AuthorFormat::ApplyRules() {
  enabled.firstAuthorList = fd;
  enabled.separate = enabled.keepAffixed = ao;
  // Unlike Load, the separator now needs both ao and sw, so a stored sw "yes" under a clear ao is
  // disabled by the first click.
  enabled.separator = ao && sw;
  enabled.replacement = bs == 2;
}

void AuthorFormat::SetFd(bool checked) {
  fd = checked;
  ApplyRules();
}

void AuthorFormat::SetAo(bool checked) {
  ao = checked;
  ApplyRules();
}

void AuthorFormat::SetSw(bool checked) {
  sw = checked;
  ApplyRules();
}

void AuthorFormat::SetBs(int item) {
  bs = item;
  ApplyRules();
}

void AuthorFormat::TurnToThereafter() {
  // Only an unselected "Thereafter" is filled, so turning to the page a second time keeps what it
  // holds.
  if (vb != -1) return;
  vb = ab;
  vm = mn;
  va = an;
  vd = ad;
  vi = it;
}

std::string AuthorFormat::Build() const {
  const auto text = [&](const std::string& s) { return StoredText(s, doubleByte); };
  const auto item = [](int n) { return std::to_string(n); };
  // Every code is written whatever pages authorPages hides; vb stays "-1" if "Thereafter" was
  // never filled.
  const std::vector<CodeValue> codes = {
      {"bf", bf},         {"bp", text(bp)}, {"ff", ff},         {"af", af},         {"ap", text(ap)},
      {"nf", item(nf)},   {"fd", YesNo(fd)}, {"fa", item(fa)},  {"nn", text(nn)},   {"mn", text(mn)},
      {"an", text(an)},   {"ad", text(ad)}, {"tf", text(tf)},   {"mf", text(mf)},   {"ml", text(ml)},
      {"ab", item(ab)},   {"ao", YesNo(ao)}, {"sw", YesNo(sw)}, {"st", text(st)},   {"nc", YesNo(nc)},
      {"bs", item(bs)},   {"ra", text(ra)}, {"it", YesNo(it)},  {"vb", item(vb)},   {"vm", text(vm)},
      {"va", text(va)},   {"vd", text(vd)}, {"vi", YesNo(vi)}};
  std::string built = JoinCodes(codes);
  // A value holding a code marker throws here, so no string is returned.
  CheckReadBack(built, codes);
  return built;
}

}  // namespace lumora::styles
