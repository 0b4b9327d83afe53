// The "Authors" dialog: loading, the enabling rules, "Thereafter", the
// whole string written on OK, and the pages each entry hides.

#include <gtest/gtest.h>

#include "app/importexport/code_string.h"
#include "app/styles/author_format.h"
#include "app/styles/code_builder.h"

namespace lumora::styles {
namespace {

// kDot is what the text boxes show in place of a blank when the third Load argument is false.
const std::string kDot = "\xC2\xB7";

TEST(AuthorFormat, SecondaryAuthorsConfirmedOnceGainEveryCode) {
  // The expected string pins down both the order in which Build writes every code and the value
  // each code holds after one load of the default string.
  const AuthorFormat f = AuthorFormat::Load("Secondary Authors", fieldDefault("Secondary Authors"), false);
  EXPECT_EQ(f.Build(),
            "bf()bf bp( )bp ff()ff af()af ap()ap nf(1)nf fd(no)fd fa(-1)fa nn()nn mn(50)mn an(50)an ad(, et al.)ad "
            "tf( and )tf mf(, )mf ml( and )ml ab(1)ab ao(no)ao sw(no)sw st()st nc(no)nc bs(0)bs ra()ra it(no)it "
            "vb(-1)vb vm()vm va()va vd()vd vi(no)vi");
}

TEST(AuthorFormat, LoadingReadsMissingAndDependentCodes) {
  // Each row gives the input and the values nf, fa, ab, bs and vb must hold. Missing codes give 0,
  // -1, 1, 0 and -1. fa is read only when fd is yes, and then defaults to 0. A stored -1 stays.
  // "x" and the out-of-range 2 and 3 fall back to defaults, while vb 1 is kept.
  const struct {
    const char* name;
    std::string in;
    int nf, fa, ab, bs, vb;
  } cases[] = {
      {"all missing", "", 0, -1, 1, 0, -1},
      {"fa read only with fd yes", "fd(no)fd fa(1)fa", 0, -1, 1, 0, -1},
      {"fd yes, fa missing", "fd(yes)fd", 0, 0, 1, 0, -1},
      {"fd yes, fa given", "fd(yes)fd fa(29)fa nf(28)nf", 28, 29, 1, 0, -1},
      {"nothing selected kept", "nf(-1)nf ab(-1)ab vb(-1)vb", -1, -1, -1, 0, -1},
      {"non-numbers and out of range", "nf(x)nf ab(2)ab bs(3)bs vb(1)vb", 0, -1, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AuthorFormat f = AuthorFormat::Load("Authors", c.in, false);
    EXPECT_EQ(f.nf, c.nf);
    EXPECT_EQ(f.fa, c.fa);
    EXPECT_EQ(f.ab, c.ab);
    EXPECT_EQ(f.bs, c.bs);
    EXPECT_EQ(f.vb, c.vb);
    // Build writes nf and fa as the loaded numbers, including -1.
    const std::string built = f.Build();
    EXPECT_EQ(importexport::ReadCode(built, "nf"), std::to_string(c.nf));
    EXPECT_EQ(importexport::ReadCode(built, "fa"), std::to_string(c.fa));
  }
}

TEST(AuthorFormat, FdNoWithFaWritesMinusOneUnlessAFormIsChosen) {
  // fa(1) is ignored because fd is no, so the list stays disabled and fa writes -1 until SetFd
  // enables it and an item is chosen.
  AuthorFormat f = AuthorFormat::Load("Authors", "fd(no)fd fa(1)fa", false);
  EXPECT_FALSE(f.enabled.firstAuthorList);
  EXPECT_EQ(importexport::ReadCode(f.Build(), "fa"), "-1");
  f.SetFd(true);
  EXPECT_TRUE(f.enabled.firstAuthorList);
  f.fa = 4;
  EXPECT_EQ(importexport::ReadCode(f.Build(), "fa"), "4");
  EXPECT_EQ(importexport::ReadCode(f.Build(), "fd"), "yes");
}

TEST(AuthorFormat, EnablingRules) {
  // As the codes arrive: ao clear disables its group, and a stored sw "yes"
  // then enables the separator box all the same.
  AuthorFormat f = AuthorFormat::Load("Authors", "ao(no)ao sw(yes)sw bs(2)bs", false);
  // The five flags are compared in their declaration order.
  EXPECT_EQ(f.enabled, (AuthorEnabling{false, false, true, false, true}));
  // On a change every rule applies.
  f.SetBs(1);
  // bs 1 turns every flag off, including those the load left on.
  EXPECT_EQ(f.enabled, (AuthorEnabling{false, false, false, false, false}));
  f.SetAo(true);
  EXPECT_EQ(f.enabled, (AuthorEnabling{false, true, true, true, false}));
  f.SetSw(false);
  EXPECT_FALSE(f.enabled.separator);
  EXPECT_TRUE(f.enabled.separate);
  // Loaded with ao yes and sw no, the third flag stays off, whereas SetAo with sw still yes turned
  // it on.
  const AuthorFormat checked = AuthorFormat::Load("Authors", "ao(yes)ao sw(no)sw", false);
  EXPECT_EQ(checked.enabled, (AuthorEnabling{false, true, false, true, false}));
}

TEST(AuthorFormat, ThereafterCopiesFirstAppearanceWhenNothingIsSelected) {
  // The default string leaves vb at -1, so TurnToThereafter copies the first-appearance values: mn
  // and an into vm and va, ad into vd, it into vi, and vb becomes 1.
  AuthorFormat f = AuthorFormat::Load("Authors", fieldDefault("Authors") + " it(yes)it", false);
  f.TurnToThereafter();
  EXPECT_EQ(f.vb, 1);
  EXPECT_EQ(f.vm, "50");
  EXPECT_EQ(f.va, "50");
  EXPECT_EQ(f.vd, "," + kDot + "et" + kDot + "al.");
  EXPECT_TRUE(f.vi);
  const std::string built = f.Build();
  // Build turns each kDot back into a blank.
  EXPECT_EQ(importexport::ReadCode(built, "vd"), ", et al.");
  EXPECT_EQ(importexport::ReadCode(built, "vb"), "1");
  // With a selection there, turning to it changes nothing.
  AuthorFormat chosen = AuthorFormat::Load("Authors", "vb(0)vb vm(3)vm mn(50)mn", false);
  // vb 0 counts as a selection, so vm keeps 3 even though mn is 50.
  chosen.TurnToThereafter();
  EXPECT_EQ(chosen.vb, 0);
  EXPECT_EQ(chosen.vm, "3");
}

TEST(AuthorFormat, PagesEachEntryHides) {
  // Each row gives a label, template kind, citeNote flag and the expected AuthorPages. Consecutive
  // Citations is hidden only when citeNote is set, a Bib template hides Thereafter in place of
  // Subsequent Works, and Tertiary Authors hides all three pages.
  const struct {
    std::string label;
    TemplateKind kind;
    bool citeNote;
    AuthorPages pages;
  } cases[] = {
      {"Authors", TemplateKind::Cit, true,
       {{"Consecutive Citations", "Subsequent Works"}, {"Text if no name"}, true}},
      {"Authors", TemplateKind::Cit, false, {{"Subsequent Works"}, {"Text if no name"}, true}},
      {"Authors", TemplateKind::Bib, true, {{"Consecutive Citations", "Thereafter"}, {"Text if no name"}, false}},
      {"Tertiary Authors", TemplateKind::Cit, true,
       {{"Consecutive Citations", "Subsequent Works", "Thereafter"}, {}, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(authorPages(c.label, c.kind, c.citeNote), c.pages) << c.label;
  // A hidden control still writes what it loaded.
  EXPECT_EQ(importexport::ReadCode(AuthorFormat::Load("Authors", "nn(Anon.)nn", false).Build(), "nn"), "Anon.");
}

TEST(AuthorFormat, TextBoxesAndTheReadBackCheck) {
  AuthorFormat f = AuthorFormat::Load("Authors", "tf( & )tf", true);
  EXPECT_EQ(f.tf, " & ");
  f = AuthorFormat::Load("Authors", "tf( & )tf", false);
  EXPECT_EQ(f.tf, kDot + "&" + kDot);
  // The value holds ")ra", which would end ra's value early when read back, so Build throws
  // instead of writing.
  f.ra = "---)ra";
  EXPECT_THROW(f.Build(), CodeValueError);
}

}  // namespace
}  // namespace lumora::styles
