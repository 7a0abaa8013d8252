/*
 * Checks the conversion between text/uri-list data and local paths in both directions. Parsing
 * keeps file addresses of this machine, decodes them and drops unusable lines without giving up on
 * the rest; building must escape paths so that parsing returns them unchanged.
 */
#include "platform/UriList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

// The size is passed separately, so a zero byte inside the text reaches the parser instead of
// ending it.
std::vector<std::string> Parse(const std::string& s, const std::string& host = "") {
  return ParseUriList(s.data(), s.size(), host);
}

TEST(UriList, OnlyFileAddressesOfThisMachineAreTakenDecoded) {
  // An empty host, localhost and the given host name are accepted, and a bare line feed ends a
  // line too. "%2." is an incomplete escape and %00 would cut the path short, so both lines are
  // dropped.
  const std::string list =
      "# dragged from a file manager\r\n"
      "file:///home/u/My%20Song.kwp\r\n"
      "file://localhost/tmp/a%2Bb.wav\r\n"
      "file:/tmp/plain.wav\r\n"
      "https://example.com/x.wav\r\n"
      "file://otherhost/tmp/remote.wav\r\n"
      "file://myhost/tmp/mine.wav\r\n"
      "file:///tmp/%E2%99%AA.wav\n"
      "file:///tmp/bad%2.wav\r\n"
      "file:///tmp/nul%00.wav\r\n"
      "file://localhostx/tmp/trick.wav\r\n"
      "file:relative.wav\r\n";
  EXPECT_EQ(Parse(list, "myhost"), (std::vector<std::string>{"/home/u/My Song.kwp", "/tmp/a+b.wav",
                                                            "/tmp/plain.wav", "/tmp/mine.wav",
                                                            "/tmp/\xE2\x99\xAA.wav"}));
}

TEST(UriList, LongPathsAreKeptWholeAndTheListRoundTrips) {
  std::string longName = "/tmp/";
  // Forty times 19 characters, plus 5 before and 18 after, make 783, well past the 260 checked
  // below.
  for (int i = 0; i < 40; ++i) longName += "a long folder name/";
  longName += "file #1 & 100%.wav";
  ASSERT_GT(longName.size(), 260u);
  const std::vector<std::string> paths{longName, "/tmp/ü ö.wav", "/x"};
  const std::string built = BuildUriList(paths);
  EXPECT_EQ(built.find(' '), std::string::npos);
  EXPECT_EQ(Parse(built), paths);
  EXPECT_TRUE(Parse("").empty());
  // The explicit length 11 keeps the zero byte and the "b" after it; without it the string would
  // end at "a".
  EXPECT_TRUE(Parse(std::string("file:///a\0b", 11)).empty()) << "a line with a zero byte is refused";
}

}  // namespace
}  // namespace kw
