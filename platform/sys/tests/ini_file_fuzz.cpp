// Mutated ini texts through the reader, and mutated registry files through
// the registry's file back end: nothing crashes, every read answers, and a
// rewritten text reads back the same.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/registry_file_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/sys/sys_error.h"
#include "platform/sys/text_file.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace lumora::fuzz {

// Decodes the bytes to text, visits every section and name, and then requires the text to survive
// being rewritten and parsed again.
int IniFileText(const std::uint8_t* data, std::size_t size) {
  using lumora::sys::IniFile;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::FromText(lumora::sys::DecodeTextBytes(bytes));
  const auto sections = ini.ReadSections();
  for (const auto& section : sections) {
    // Section values come back as name=value lines, so each must contain an equals sign.
    for (const auto& line : ini.ReadSectionValues(section)) EXPECT_NE(line.find('='), std::string::npos);
    for (const auto& name : ini.ReadSection(section)) {
      ini.ReadInteger(section, name, 0);
      // Whatever ReadInteger made of a value, each name listed for a section must also be found by
      // ValueExists.
      EXPECT_TRUE(ini.ValueExists(section, name));
    }
  }
  // Parsing the written text must give the same sections in the same order.
  const IniFile again = IniFile::FromText(ini.Text());
  EXPECT_EQ(again.ReadSections(), sections);
  // The value holds a line break and a bracketed line. The section count afterwards shows they did
  // not start a new section, and a text with no sections gains exactly one.
  ini.WriteString(sections.empty() ? "S" : sections.front(), "added", "value\r\n[x]");
  EXPECT_EQ(IniFile::FromText(ini.Text()).ReadSections().size(), sections.empty() ? 1u : sections.size());
  return 0;
}

// Writes the bytes over one registry file and reads a fixed key through the file backend.
int RegistryFile(const std::uint8_t* data, std::size_t size) {
  // Static, so every call reuses one folder and truncates the same file.
  static lumora::testing::TempDir dir;
  const std::string folder = dir.path().string();
  {
    std::ofstream out(folder + "/Lumora 8.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  lumora::sys::FileRegistryBackend files(folder);
  lumora::sys::RegistryStore reg(files);
  // If the key cannot be opened, the call ends without checks.
  if (!reg.OpenKeyReadOnly("\\Software\\Harnwick Software\\Lumora 8")) return 0;
  for (const auto& key : reg.GetKeyNames()) EXPECT_FALSE(key.empty());
  for (const auto& name : reg.GetValueNames()) {
    // ReadString may throw a registry exception, which is tolerated; ReadBinary is called
    // unguarded.
    try {
      reg.ReadString(name);
    } catch (const lumora::sys::ERegistryException&) {
    }
    reg.ReadBinary(name);
  }
  return 0;
}

// Reads the text as a date in the US and a day-first locale. Any date read must be written and
// read back to the same value. The time reader, the date-time reader and the formatter only have
// to return.
int DateText(const std::uint8_t* data, std::size_t size) {
  static const lumora::sys::FormatSettings us;
  static const lumora::sys::FormatSettings de = lumora::sys::FormatSettings::fromLocale("de_DE");
  // The clock is fixed at day 40000, so two-digit years and dates without a year resolve the same
  // way on every run.
  static lumora::sys::SteppingClock clock(40000.0);
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto* fs : {&us, &de}) {
    lumora::TDateTime value = 0;
    if (fs->TryStrToDate(text, value, clock)) {
      // What was read is written and read back the same.
      lumora::TDateTime again = 0;
      EXPECT_TRUE(fs->TryStrToDate(fs->DateToStr(value), again, clock)) << text;
      EXPECT_EQ(again, value) << text;
    }
    fs->TryStrToTime(text, value);
    fs->TryStrToDateTime(text, value, clock);
    // The input is also used as a format string, applied to day 38423 at noon.
    fs->FormatDateTime(text, 38423.5);
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::sys {
namespace ini_file_fuzz {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(IniFileFuzz, ReaderSurvivesMutatedTexts) {
  // The seeds mix CRLF, LF and lone CR endings, an unclosed section, a line without a name and
  // section names that differ only in case.
  const std::vector<Bytes> seeds = {
      Of("; comment\r\n[Defaults]\r\nPort=80\r\nWWWRoot=C:\\web\r\n\r\n[Other]\r\nx = 1\r\n"),
      Of("\xEF\xBB\xBF[a]\nk=v\n[A]\nK=w\rjunk\r\n=novalue\n[unclosed\nname=Caf\xE9\n"),
      Of("[References Hidden]\r\nReferences Standard=false\r\n[References Visible]\r\nReferences Standard=true\r\n"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("ini_file", seeds, lumora::fuzz::IniFileText);
  EXPECT_GT(fed, seeds.size());
}

TEST(IniFileFuzz, DateReadersSurviveMutatedTexts) {
  const std::vector<Bytes> seeds = {Of("3/12/2005 2:05:09 PM"), Of("12.03.2005 14:05:09"), Of("12-M\xC3\xA4r-05"),
                                    Of("\"day\" dddd, mmmm d, yyyy hh:nn:ss.zzz am/pm")};
  const std::size_t fed = lumora::testing::RunCorpusFuzz("date_text", seeds, lumora::fuzz::DateText);
  EXPECT_GT(fed, seeds.size());
}

TEST(IniFileFuzz, RegistryFileSurvivesMutatedFiles) {
  // The registry backend reports problems through the log, so a no-op sink keeps fuzz output quiet
  // until the old sink is restored.
  const SysLogSink old = SetSysLogSink([](const std::string&) {});
  // The seed covers a root section, typed values such as dword and hex, and percent escapes in
  // section and value names.
  const std::vector<Bytes> seeds = {
      Of("[\\]\r\ndbReOpen=/data/refs.lsl\r\n@=sz:%20x\r\n\r\n[MenuBars80]\r\nCount=dword:0000001e\r\n"
         "Flags=hex:00,00,01,00\r\n[A\\B%5D]\r\nname%3D=1\r\n"),
  };
  lumora::testing::FuzzOptions options;
  options.iterations = 600;  // each input goes through a file
  const std::size_t fed = lumora::testing::RunCorpusFuzz("registry_file", seeds, lumora::fuzz::RegistryFile, options);
  EXPECT_GT(fed, seeds.size());
  SetSysLogSink(old);
}

}  // namespace ini_file_fuzz
}  // namespace lumora::sys
