#pragma once
// The "Authors" dialog as a plain state: how the names of an author field
// are written, separated and cut short, and for the primary authors how
// consecutive citations and subsequent works are treated. OK writes every
// code below for every author label, whatever pages the entry hides:
//
//   bf bp ff af ap nf fd fa nn mn an ad tf mf ml ab ao sw st nc bs ra it
//   vb vm va vd vi
//
// Text boxes hold their text as shown (blanks as middle dots unless the
// double-byte format is on); lists and radio groups hold an item number, -1
// for nothing selected. The name lists hold the 30 forms of kNameForms.

#include <string>
#include <string_view>
#include <vector>

#include "app/styles/template.h"

namespace lumora::styles {

// The pages and controls an entry hides, by its generic label, its
// template and the style's "Cite in Note".
struct AuthorPages {
  std::vector<std::string> hiddenPages;     // "Consecutive Citations", "Subsequent Works", "Thereafter"
  std::vector<std::string> hiddenControls;  // "Text if no name"
  // With "Thereafter" hidden the abbreviation page shows "First
  // Appearance" alone; shown, "Thereafter" is the sub-page shown first.
  bool thereafterShown = true;
  bool operator==(const AuthorPages&) const = default;
};
AuthorPages authorPages(std::string_view label, TemplateKind kind, bool citeNote);

struct AuthorEnabling {
  bool firstAuthorList = false;  // fd
  bool separate = false;         // sw: "Separate these citations with"
  bool separator = false;        // st
  bool keepAffixed = false;      // nc: "Do not change citations with prefix or suffix"
  bool replacement = false;      // ra: item 2 of bs
  bool operator==(const AuthorEnabling&) const = default;
};

struct AuthorFormat {
  std::string label;
  bool doubleByte = false;

  std::string bf, ff, af;  // font slots
  std::string bp, ap;
  int nf = 0;
  bool fd = false;
  int fa = -1;
  std::string nn, tf, mf, ml;
  int ab = 1;
  std::string mn, an, ad;
  bool it = false;
  bool ao = false, sw = false;
  std::string st;
  bool nc = false;
  int bs = 0;
  std::string ra;
  int vb = -1;  // "Thereafter"
  std::string vm, va, vd;
  bool vi = false;
  AuthorEnabling enabled;

  // Reads the controls in the dialog's order; the enabling follows the
  // codes as they arrive (a stored sw "yes" enables its box even while ao
  // keeps the rest of the group disabled).
  static AuthorFormat Load(std::string_view label, std::string_view codes, bool formatDoubleByte);

  // Clicks, with the enabling rules.
  void SetFd(bool checked);
  void SetAo(bool checked);
  void SetSw(bool checked);
  void SetBs(int item);
  // Turning to "Thereafter": with nothing selected there, it takes the
  // settings of "First Appearance" (ab, mn, an, ad, it).
  void TurnToThereafter();

  // OK. Raises CodeValueError when a value would not read back.
  std::string Build() const;

 private:
  void ApplyRules();
};

}  // namespace lumora::styles
