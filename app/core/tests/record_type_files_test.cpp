// The shipped record type lists of Global/: one "name=number" line each,
// CR LF ended, as the record windows and the data module read them.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> ReadTypeFile(const std::string& name) {
  std::ifstream in(std::string(LUMORA_DATA_DIR "/Global/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::pair<std::string, std::string>> lines;
  std::string all = text.str();
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << name << ": every line ends in CR LF";
    if (end == std::string::npos) break;
    const std::string line = all.substr(at, end - at);
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << name << ": " << line;
    lines.emplace_back(line.substr(0, equals), equals == std::string::npos ? "" : line.substr(equals + 1));
    at = end + 2;
  }
  return lines;
}

TEST(RecordTypeFiles, EveryLineIsANameAndAnImageNumber) {
  for (const char* file : {"note_type.txt", "task_type.txt", "chart_type.txt", "cat_type.txt"}) {
    SCOPED_TRACE(file);
    const auto lines = ReadTypeFile(file);
    EXPECT_FALSE(lines.empty());
    std::set<std::string> names;
    for (const auto& [name, number] : lines) {
      EXPECT_FALSE(name.empty());
      EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
      EXPECT_FALSE(number.empty());
      EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name << "=" << number;
    }
  }
}

TEST(RecordTypeFiles, CategoryTypesCarryTheirNumbersAndCompositionsPreselectChapters) {
  const std::vector<std::pair<std::string, std::string>> categories = {
      {"Topic Type", "1"}, {"Association Type", "2"}, {"Association Role Type", "3"},
      {"Occurrence Type", "4"}, {"Scope", "5"}};
  EXPECT_EQ(ReadTypeFile("cat_type.txt"), categories);
  // A new composition note takes the fourteenth note type when none is
  // preset; the composition's chapter list reads notes of this type.
  const auto notes = ReadTypeFile("note_type.txt");
  ASSERT_GT(notes.size(), 13u);
  EXPECT_EQ(notes[13].first, "Book Chapter");
}

}  // namespace
