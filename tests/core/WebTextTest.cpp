// URL and XML encodings, and HTTP text from Python's own web server on loopback.
#include "core/WebText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "support/ForeignTools.h"
#include "support/ScopedEnv.h"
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

// Loopback never goes through a proxy the environment may name; the old values come back after.
struct TNoProxyForLoopback {
  test::TScopedEnv Lower{"no_proxy", "127.0.0.1"}, Upper{"NO_PROXY", "127.0.0.1"};
};

class HttpText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.File("page.txt")) << "Hello from the server\n\xC3\xA9t\xC3\xA9\n";
    server = std::make_unique<test::TLocalWebServer>(dir.Path(), log.File("server.log"));
    if (!server->Running()) GTEST_SKIP() << "python3's http.server did not start";
  }
  TNoProxyForLoopback noProxy;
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

// A server on 127.0.0.1 whose bodies never end: "/endless" sends plain bytes until the client
// goes, "/bomb" gzip that inflates 1000 times (1 MiB of gzip per GiB of text), "/small" a
// gzip body of a few bytes.
const char* kHostileServer = R"(
import http.server, sys, zlib

def gzip_stream(chunks, size):
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    block = b'\0' * size
    for _ in range(chunks):
        yield z.compress(block)
    yield z.flush()

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    def log_message(self, *args):
        pass
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        if self.path == '/endless':
            self.end_headers()
            parts = (b'x' * 65536 for _ in iter(int, 1))
        else:
            self.send_header('Content-Encoding', 'gzip')
            self.end_headers()
            if self.path == '/small':
                z = zlib.compressobj(9, zlib.DEFLATED, 31)
                parts = [z.compress(b'inflated text') + z.flush()]
            else:
                parts = gzip_stream(1024, 1 << 20)
        try:
            for p in parts:
                self.wfile.write(p)
        except (BrokenPipeError, ConnectionResetError):
            pass

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// The most the resident memory of this process reached while fn ran, above where it began.
size_t PeakGrowth(const std::function<void()>& fn) {
  auto resident = [] {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, rss = 0;
    statm >> pages >> rss;
    return rss * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  };
  const size_t before = resident();
  std::atomic<bool> done{false};
  std::atomic<size_t> peak{before};
  std::thread watch([&] {
    while (!done) {
      const size_t now = resident();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  fn();
  done = true;
  watch.join();
  return std::max(peak.load(), resident()) - before;
}

TEST(HttpTextLimit, BodiesBeyondTheLimitFailWithoutFillingTheMemory) {
  TNoProxyForLoopback noProxy;
  test::TTempDir log;
  test::TBackgroundTool server({KW_PYTHON, "-c", kHostileServer}, log.File("server.log"));
  const int port = std::atoi(server.FirstLine().c_str());
  if (!server.Running() || port <= 0) GTEST_SKIP() << "python3's http.server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  ASSERT_EQ(HTTPTextLimit.load(), size_t(16) << 20);
  EXPECT_EQ(HTTPGetText(base + "small"), "inflated text");  // a compressed body is inflated
  for (const char* path : {"endless", "bomb"}) {
    std::string text = "not fetched";
    const size_t growth = PeakGrowth([&] { text = HTTPGetText(base + path); });
    EXPECT_EQ(text, "") << path;
    EXPECT_LT(growth, size_t(100) << 20) << path;
  }
  // The limit is a setting: below a body's size it refuses that body.
  HTTPTextLimit = 8;
  EXPECT_EQ(HTTPGetText(base + "small"), "");
  HTTPTextLimit = 13;
  EXPECT_EQ(HTTPGetText(base + "small"), "inflated text");
  HTTPTextLimit = size_t(16) << 20;
}

}  // namespace
}  // namespace kw
