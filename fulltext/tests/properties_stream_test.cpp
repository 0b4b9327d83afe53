// The properties stream: its bytes, round trips, the older versions and
// refusals of damaged streams.
#include <gtest/gtest.h>

#include <string>

#include "fulltext/kx_error.h"
#include "fulltext/properties_stream.h"

namespace lumora::fulltext {
namespace {

TkxProperties Sample() {
  TkxProperties p;
  p.FieldNames = {"Title", "Authors", "Abstract"};
  p.IndexFieldName = "Ref_ID";
  p.MinWordLen = 2;
  p.OmitList = {"THE", "OF", "ÜBER"};
  p.SegmentSize = 65536;
  p.WordDelims = " ,.<<<>>>";
  p.Ansi = true;
  p.PairWords = true;
  return p;
}

TEST(PropertiesStream, WritesTheShortestTags) {
  TkxProperties p;
  p.FieldNames = {"T"};
  p.IndexFieldName = "ID";
  p.MinWordLen = 1;
  p.SegmentSize = -200;
  p.WordDelims = "^^";
  p.Ansi = false;
  const std::string expected(
      "\x03\x3E\x08"          // 2110 in two bytes
      "\x02\x20"              // 32 in one
      "\x01\x06\x01T\x00"     // the field list
      "\x06\x02ID"            // the index field
      "\x02\x01"              // MinWordLen
      "\x01\x00"              // an empty omit list
      "\x03\x38\xFF"          // -200 needs two bytes
      "\x06\x02^^"            // the delimiters
      "\x08"                  // Ansi false
      "\x08",                 // no pair words
      27);
  EXPECT_EQ(WritePropertiesStream(p), expected);
  p.SegmentSize = 100000;
  EXPECT_NE(WritePropertiesStream(p).find("\x04\xA0\x86\x01\x00", 0, 5), std::string::npos);
  // A string of 256 bytes or more takes tag 12 and a 4-byte length.
  p.WordDelims = std::string(300, ',');
  EXPECT_NE(WritePropertiesStream(p).find(std::string("\x0C\x2C\x01\x00\x00", 5) + ",,,"), std::string::npos);
  EXPECT_EQ(ReadPropertiesStream(WritePropertiesStream(p)), p);
}

TEST(PropertiesStream, RoundTripsEveryVersion) {
  TkxProperties p = Sample();
  EXPECT_EQ(ReadPropertiesStream(WritePropertiesStream(p)), p);
  // 2030 has no pair-word flag: the reader leaves it false.
  p.Version = 2030;
  const std::string v2030 = WritePropertiesStream(p);
  EXPECT_EQ(v2030.size(), WritePropertiesStream(Sample()).size() - 1);
  TkxProperties back = ReadPropertiesStream(v2030);
  EXPECT_FALSE(back.PairWords);
  back.PairWords = true;
  EXPECT_EQ(back, p);
  // The same bytes with a newer version read the last Boolean.
  p.Version = 2040;
  EXPECT_EQ(ReadPropertiesStream(WritePropertiesStream(p)), p);
  // 200 carries an extra Boolean after the field names, which is skipped.
  p.Version = 200;
  p.PairWords = false;
  const std::string v200 = WritePropertiesStream(p);
  EXPECT_EQ(ReadPropertiesStream(v200), p);
  EXPECT_EQ(v200.size(), WritePropertiesStream(Sample()).size());  // one Boolean in, one out
}

TEST(PropertiesStream, TheIncompleteMarkIsOneTrailingTrue) {
  TkxProperties p = Sample();
  const std::string complete = WritePropertiesStream(p);
  p.Incomplete = true;
  const std::string marked = WritePropertiesStream(p);
  EXPECT_EQ(marked, complete + '\x09');
  EXPECT_EQ(ReadPropertiesStream(marked), p);
  EXPECT_FALSE(ReadPropertiesStream(complete).Incomplete);
  // A trailing false, or a stream of a version without the pair-word flag,
  // carries no mark.
  EXPECT_FALSE(ReadPropertiesStream(complete + '\x08').Incomplete);
  p.Version = 2030;
  EXPECT_EQ(WritePropertiesStream(p).size(), complete.size() - 1);
  EXPECT_FALSE(ReadPropertiesStream(WritePropertiesStream(p)).Incomplete);
}

TEST(PropertiesStream, RefusesDamagedStreams) {
  const std::string good = WritePropertiesStream(Sample());
  for (std::size_t n = 0; n < good.size(); ++n) {
    try {
      ReadPropertiesStream(good.substr(0, n));
      ADD_FAILURE() << "a stream cut to " << n << " bytes was read";
    } catch (const EKestrix& e) {
      EXPECT_EQ(e.Code(), kxePropertiesNotFound);
    }
  }
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"wrong first tag", std::string("\x06\x01X", 3) + good.substr(3)},
      {"string length past the end", std::string("\x03\x3E\x08\x02\x20\x01\x06\xFFT", 9)},
      {"long string length past the end", std::string("\x03\x3E\x08\x02\x20\x01\x0C\xFF\xFF\xFF\x7F", 11)},
      {"list without its end", std::string("\x03\x3E\x08\x02\x20\x01\x06\x01T", 9)},
      {"integer in a list", std::string("\x03\x3E\x08\x02\x20\x01\x02\x01\x00", 9)},
      {"Boolean of another value", good.substr(0, good.size() - 1) + "\x07"},
  };
  for (const Case& c : cases) {
    try {
      ReadPropertiesStream(c.stream);
      ADD_FAILURE() << c.name;
    } catch (const EKestrix& e) {
      EXPECT_EQ(e.Code(), kxePropertiesNotFound) << c.name;
    }
  }
}

}  // namespace
}  // namespace lumora::fulltext
