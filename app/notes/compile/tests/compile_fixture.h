#pragma once
// The compositions fixture with the compile's additions
// (tests/data/compositions/compile.sql): rich text, keywords, links of
// every kind and a kept format, and a recording citation engine.

#include <string>
#include <vector>

#include "app/notes/compile/compile_job.h"
#include "app/notes/composition/tests/composition_fixture.h"
#include "platform/richtext/rtf_document.h"
#include "testing/temp_dir.h"

namespace lumora::notes::testing {

// Entries "Entry <id>" in bold; the manuscript pass copies the input with
// "[Brown, 2005 #1]" replaced by "(Brown 2005)" and a bibliography title
// appended, and records what it was asked.
struct FakeCitations : CompileCitations {
  std::vector<std::string> entries(const std::string& style, const std::vector<int>& refIds) override;
  void formatManuscript(const std::string& inPath, const std::string& outPath, const std::string& style,
                        bool html) override;

  std::vector<std::pair<std::string, std::vector<int>>> entryCalls;
  struct Pass {
    std::string in, out, style;
    bool html = false;
    std::string input;  // the intermediate copy's bytes when the pass ran
  };
  std::vector<Pass> passes;
  bool fail = false;
};

struct CompileTest : CompositionTest {
  void SetUp() override;

  // Settings with every field of every class, TOC and index on.
  static CompileSettings Everything();
  CompiledDocument Compile(const CompileSettings& settings, bool rtf, const std::vector<int>& selection = {});
  CompileJob Job(const CompileSettings& settings, const Composition& composition);

  FakeCitations Citations;
  lumora::testing::TempDir Dir;
};

// The document as the RTF writer writes it, and its plain text.
std::string RtfOf(const rtf::Document& doc);
std::string TextOf(const rtf::Document& doc);
std::string ReadFile(const std::string& path);

}  // namespace lumora::notes::testing
