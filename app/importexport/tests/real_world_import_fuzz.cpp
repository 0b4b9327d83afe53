// Bounded mutation fuzz of the shipped import filters: the real-world
// fixtures of tests/data/import/<format>/ (files of other programs and the
// project's own), each through the filter of its format, mapped, completed
// and checked into a recording sink. The first byte of an input picks the
// filter, the rest is the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/importexport/filter_repository.h"
#include "app/importexport/import_run.h"
#include "app/importexport/import_state.h"
#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace lumora::fuzz {

namespace {

// Format folder and the shipped filter that reads it.
const std::vector<std::pair<std::string, std::string>>& Formats() {
  static const std::vector<std::pair<std::string, std::string>> formats = {
      {"ris", "RIS -- Reference Manager"},
      {"refer", "Refer -- Unix"},
      {"endnote", "EndNote -- Refer"},
      {"isi", "ISI -- Web of Science Export Format"},
      {"ovid", "OVID -- ovd for EndNote"},
      {"bibtex", "BibTeX"},
      {"medline", "NLM -- PubMed MEDLINE"},
      {"marc_line", "MARC"},
      {"marcxml", "MARC XML"},
      {"lumora_tag", "Lumora Tag File"},
  };
  return formats;
}

}  // namespace

int RealWorldImportBytes(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  if (size == 0) return 0;
  static lumora::testing::TempDir dir;
  static FolderFilterRepository filters(std::string(LUMORA_GLOBAL_DB_DIR) + "/filters");
  const std::string path = dir.file("input.txt");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  ImportState state(sys::FormatSettings::fromLocale("en_US"));
  state.SetRefTypesDir(std::string(LUMORA_VOCAB_OUT) + "/refTypes");
  state.LoadFieldLists(std::string(LUMORA_VOCAB_OUT) + "/Global/fields.txt",
                       std::string(LUMORA_VOCAB_OUT) + "/Global/fldFldName.txt");
  state.SetCaseWords({"of", "and"});
  RecordingSink sink(false);
  ImportRunContext context;
  context.filePath = path;
  context.filterName = Formats()[data[0] % Formats().size()].second;
  const ImportRunReport report = RunTaggedImport(filters, state, sink, context);
  // A run either goes through or stops naming its file; every reference
  // counted was stored.
  if (!report.error.empty() && report.error.find(path) != 0) __builtin_trap();
  if (report.imported != static_cast<long long>(sink.Rows.size())) __builtin_trap();
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

TEST(RealWorldImportFuzz, ShippedFiltersSurviveMutatedRealFiles) {
  std::vector<std::vector<std::uint8_t>> seeds;
  const std::string root = std::string(LUMORA_IMPEXP_FIXTURES) + "/import/";
  const auto& formats = lumora::fuzz::Formats();
  for (std::size_t f = 0; f < formats.size(); ++f) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root + formats[f].first)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".expected.json") == std::string::npos && name.find(".license") == std::string::npos)
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string bytes = s.str();
      std::vector<std::uint8_t> seed(1, static_cast<std::uint8_t>(f));
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      seeds.push_back(std::move(seed));
    }
  }
  ASSERT_GE(seeds.size(), 10u);
  lumora::testing::FuzzOptions options;
  options.iterations = 300;
  lumora::testing::RunCorpusFuzz(
      "import_real_world", seeds,
      [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::RealWorldImportBytes(d, n); }, options);
}

}  // namespace
}  // namespace lumora::importexport
