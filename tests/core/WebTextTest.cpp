// URL and XML encodings, and HTTP text from Python's own web server on loopback.
#include "core/WebText.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

TEST(WebText, URLEncodeKeepsOnlyPlainCharacters) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"a b&c", "a+b%26c"},
      {"x-y_z", "x%2Dy%5Fz"},
      {"Path/To\\File.txt 09", "Path/To\\File.txt+09"},
      {"\xC3\xA9~", "%C3%A9%7E"},  // each byte of the UTF-8 text
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(URLEncode(c.In), c.Out) << c.In;
}

TEST(WebText, XMLEscapeAndUnescape) {
  EXPECT_EQ(XMLEscape("a\"b&c'd<e>f"), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"&lt;b&gt; &amp;amp; &#65;&#x42;&foo;", "<b> &amp; AB"},
      {"&amp;#39;", "'"},
      {"&QUOT;&Apos;&#X43;", "\"'C"},
      {"&#0;&#256;&#xZZ;&;&#;", ""},       // dropped
      {"&#233;", "\xC3\xA9"},               // é, as UTF-8
      {"a &amp", "a &"},                    // an entity running to the end
      {"<![CDATA[a<&b]]>&lt;", "a<&b<"},    // a leading section stands as it is
      {"<![cdata[x&amp;", "x&"},           // no closing marker: read on after the marker
      {" <![CDATA[a&amp;]]>", " <![CDATA[a&]]>"},  // only at the very start
  };
  for (const auto& c : cases) EXPECT_EQ(XMLUnescape(c.In), c.Out) << c.In;
  const std::string text = "x=\"1\" & y<z> 'q'";
  EXPECT_EQ(XMLUnescape(XMLEscape(text)), text);
}

class HttpText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loopback never goes through a proxy the environment may name.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    std::ofstream(dir.File("page.txt")) << "Hello from the server\n\xC3\xA9t\xC3\xA9\n";
    server = std::make_unique<test::TLocalWebServer>(dir.Path(), log.File("server.log"));
    if (!server->Running()) GTEST_SKIP() << "python3's http.server did not start";
  }
  test::TTempDir dir, log;
  std::unique_ptr<test::TLocalWebServer> server;
};

TEST_F(HttpText, TheBodyComesBackAsText) {
  EXPECT_EQ(HTTPGetText(server->Url("page.txt")), "Hello from the server\n\xC3\xA9t\xC3\xA9\n");
}

TEST_F(HttpText, AnErrorPageIsReturnedLikeAnyBody) {
  const std::string page = HTTPGetText(server->Url("missing.txt"));
  EXPECT_NE(page.find("404"), std::string::npos) << page;
}

TEST_F(HttpText, OnlyWebAddressesAreFetched) {
  EXPECT_EQ(HTTPGetText("file://" + dir.File("page.txt")), "");
  EXPECT_EQ(HTTPGetText("ftp://127.0.0.1/page.txt"), "");
  EXPECT_EQ(HTTPGetText("http://127.0.0.1:1/nothing"), "");  // no server there
}

}  // namespace
}  // namespace kw
