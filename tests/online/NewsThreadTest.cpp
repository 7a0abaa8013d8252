/*
 * Runs the news download against a real server on this machine. The fixture starts a Python web
 * server with a certificate it has just made, then points the process-wide news settings (trusted
 * certificate, addresses, cache files) at a temporary folder. A test plants feeds in the server's
 * folder and caches of a chosen age, runs a fetch through a reader or calls FetchNewsFile
 * directly, and checks the result code, the titles read, the cache bytes and the number of
 * requests logged. The settings outlive a test, so TearDown stops the threads and then clears
 * them.
 */
#include "online/NewsThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/WebText.h"
#include "online/NewsReader.h"
#include "platform/HttpClient.h"
#include "support/ForeignTools.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// A web server over TLS (or plain with no certificate) on 127.0.0.1: files of its folder, each
// request counted in requests.log, and a few misbehaving paths.
const char* kServer = R"(
import http.server, ssl, sys, time, os
folder = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        with open(os.path.join(folder, 'requests.log'), 'a') as f: f.write(self.path + '\n')
        if self.path == '/silent':
            time.sleep(60); return
        redirects = {'/redirect': 'file:///etc/passwd', '/to-http': 'http://news.invalid/news.rss',
                     '/hop': '/to-http', '/to-https': 'https://' + str(self.headers['Host']) + '/news.rss'}
        if self.path in redirects:
            self.send_response(302); self.send_header('Location', redirects[self.path])
            self.send_header('Content-Length', '0'); self.end_headers(); return
        if self.path.startswith('http://'):
            self.path = '/proxied.rss'  # a plain-http request through this server as a proxy
        if self.path == '/big':
            body = b'<?xml version="1.0"?><rss version="2.0">' + b'x' * (17 << 20)
        else:
            try: body = open(os.path.join(folder, self.path.lstrip('/')), 'rb').read()
            except OSError:
                self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
        for i in range(0, len(body), 1024):
            self.wfile.write(body[i:i + 1024]); self.wfile.flush()
            if self.path == '/split.rss': time.sleep(0.02)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
server.daemon_threads = True
if len(sys.argv) > 2:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// Makes a self-signed certificate, so the same .pem serves as the server's certificate and as the
// authority the client trusts. The client connects to an IP address, which is why the
// subjectAltName carries an IP entry. The key goes next to it as name + ".key", unencrypted
// (-nodes) so that the server can load it without a passphrase.
std::string MakeCertificate(const test::TTempDir& dir, const std::string& name) {
  int rc = 0;
  const std::string out = test::ToolOutput(
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
       "subjectAltName=IP:127.0.0.1", "-keyout", dir.File(name + ".key"), "-out", dir.File(name + ".pem")},
      &rc);
  EXPECT_EQ(rc, 0) << out;
  return dir.File(name + ".pem");
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// later step ages or reads it. A failed open goes unreported: the folder has to exist first.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that does not exist reads as "". Requests() and the proxy check count on this, since a
// log appears with its server's first request.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sets the modification time, which the cache's age is judged by. It must follow WriteFile, which
// would reset the time; a negative age puts the file in the future.
void Age(const std::string& path, std::chrono::hours age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// The title goes in byte for byte, without escaping or conversion, so a caller can plant text that
// is not UTF-8.
std::string Feed(const std::string& title) {
  return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Quillmark news</title><item><title>" + title +
         "</title></item></channel></rss>\n";
}

const char* kVersions = "<?xml version=\"1.0\"?><qmversioninfo><item><name>Veldane</name>"
                        "<version>12.1.0.0</version></item></qmversioninfo>";

class NewsThread : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server presents the first certificate. The second is never given to it, so trusting the
    // second one alone must make the connection fail.
    ca = MakeCertificate(dir, "server");
    foreign = MakeCertificate(dir, "foreign");
    // The server appends to requests.log in this folder before it answers anything, so the folder
    // must be there before the first request.
    fs::create_directories(dir.File("www"));
    // After "-c" and the script, Python sees the folder as argv[1], the certificate as argv[2] and
    // the key as argv[3]; having more than two entries is what switches the server to TLS.
    server = std::make_unique<test::TBackgroundTool>(
        std::vector<std::string>{KW_PYTHON, "-c", kServer, dir.File("www"), ca, dir.File("server.key")},
        dir.File("server.log"));
    ASSERT_TRUE(server->Running());
    // The server binds port 0, so the system picks a free port and parallel runs do not collide.
    // It prints the number once the socket is listening, so a fetch started after this line can
    // connect.
    port = server->FirstLine();
    ASSERT_FALSE(port.empty());
    SetHttpCaFile(ca);
    // The versions cache is given as a bare name and is expected in the folder of the news cache,
    // as VersionsCache() spells out.
    SetNewsCacheFiles(dir.File("cache/Default news.rss"), "Versions.xml");
  }
  void TearDown() override {
    // Threads end first, so that none is still fetching while the settings below are cleared.
    PurgeNewsThreads(false);
    SetHttpCaFile("");
    SetNewsAddresses("", "");
    SetNewsCacheFiles("", "");
  }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + port + "/" + path; }
  // Counts the lines of the log, one per request since the server started. A test that fetches
  // repeatedly has to compare the count before and after.
  int Requests() const {
    std::istringstream lines(ReadFile(dir.File("www/requests.log")));
    int n = 0;
    for (std::string line; std::getline(lines, line);) ++n;
    return n;
  }
  // Runs a fetch to its end; the result code.
  int32_t Fetch(TNewsReader& reader, bool versions) {
    // Waits up to 1500 * 10 ms = 15 s for the thread to bring Pending back to 0. The purge comes
    // after the wait because with true it leaves a running thread alone; the result is read last,
    // when nothing writes it any more.
    EXPECT_TRUE(StartNewsThread(&reader, 0, 0, versions));
    for (int i = 0; i < 1500 && reader.Pending.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(reader.Pending.load(), 0);
    PurgeNewsThreads(true);
    return reader.LastResult.load();
  }
  std::string NewsCache() const { return dir.File("cache/Default news.rss"); }
  std::string VersionsCache() const { return dir.File("cache/Versions.xml"); }

  // Members are destroyed in reverse order, so the server object goes before the folder that holds
  // its files and log.
  test::TTempDir dir;
  std::string ca, foreign, port;
  std::unique_ptr<test::TBackgroundTool> server;
};

TEST_F(NewsThread, ReusesYoungCachesAndRefreshesOldOnes) {
  WriteFile(dir.File("www/news.rss"), Feed("Fresh"));
  WriteFile(dir.File("www/versions.xml"), kVersions);
  SetNewsAddresses(Url("news.rss"), Url("versions.xml"));
  fs::create_directories(dir.File("cache"));
  // News is reused at 23 hours and fetched at 25; versions are reused at 6 days and fetched at 8.
  // The two are judged separately, so the last row makes two requests. Its news file is dated 48
  // hours ahead, and a time in the future counts as old rather than as young for ever.
  struct TCase {
    int NewsHours, VersionHours, Requests;
    const char* Title;
  } cases[] = {
      {23, 6 * 24, 0, "Cached"}, {25, 6 * 24, 1, "Fresh"}, {23, 8 * 24, 1, "Cached"}, {-48, 8 * 24, 2, "Fresh"},
  };
  for (const TCase& c : cases) {
    // Both caches are planted anew for each row, because a fetch in an earlier row may have
    // replaced them and made them young.
    WriteFile(NewsCache(), Feed("Cached"));
    WriteFile(VersionsCache(), kVersions);
    Age(NewsCache(), std::chrono::hours(c.NewsHours));
    Age(VersionsCache(), std::chrono::hours(c.VersionHours));
    const int before = Requests();
    TNewsReader reader;
    EXPECT_EQ(Fetch(reader, true), kNewsResultOk);
    EXPECT_EQ(Requests() - before, c.Requests) << c.NewsHours << " " << c.VersionHours;
    ASSERT_NE(reader.GetNewsChannel(0, 0), nullptr);
    EXPECT_EQ(reader.GetNewsChannel(0, 0)->GetItems(0)->Title, c.Title);
    // The cache and the server hold the same versions file, so the number is the same whichever
    // one was read.
    EXPECT_EQ(reader.GetProductVersionNumber(), 12001000);
  }
}

TEST_F(NewsThread, OfflineReadsTheCacheOrNothing) {
  // Port 1 is expected to have no listener, so the connection is refused at once and the test
  // needs no timeout.
  SetNewsAddresses("https://127.0.0.1:1/news.rss", "");
  {
    TNewsReader reader;
    // With neither a server nor a cache the fetch fails, the reader stays without channels and no
    // empty cache file is left behind, which a later run could take for a young one.
    EXPECT_EQ(Fetch(reader, true), kNewsResultFailed);
    EXPECT_EQ(reader.ChannelCount(), 0);
    EXPECT_FALSE(fs::exists(NewsCache()));
  }
  fs::create_directories(dir.File("cache"));
  WriteFile(NewsCache(), Feed("Old"));
  Age(NewsCache(), std::chrono::hours(30 * 24));
  TNewsReader reader;
  // The result code tells about the download, not about the content: a 30-day-old cache calls for
  // a fetch, the fetch fails, and the old feed is still read.
  EXPECT_EQ(Fetch(reader, false), kNewsResultFailed);
  ASSERT_NE(reader.GetNewsChannel(0, 0), nullptr);
  EXPECT_EQ(reader.GetNewsChannel(0, 0)->GetItems(0)->Title, "Old");
  // No address: nothing fetched, nothing failed.
  SetNewsAddresses("", "");
  TNewsReader quiet;
  EXPECT_EQ(Fetch(quiet, true), kNewsResultOk);
  EXPECT_EQ(quiet.GetNewsChannel(0, 0)->GetItems(0)->Title, "Old");
}

TEST_F(NewsThread, OneFetchAtATimeAndASilentServerDoesNotHoldTheExit) {
  SetNewsAddresses(Url("silent"), "");
  TNewsReader reader;
  ASSERT_TRUE(StartNewsThread(&reader, 0, 0, false));
  EXPECT_FALSE(StartNewsThread(&reader, 0, 0, false));
  // Waits up to 5 s for the request to be logged, so that the thread is really waiting for the
  // server when the purges run. That server path sleeps 60 s before it gives up.
  for (int i = 0; i < 500 && Requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  PurgeNewsThreads(true);  // the running thread stays
  EXPECT_EQ(reader.Pending.load(), 1);
  const auto start = std::chrono::steady_clock::now();
  // With false the purge ends the running thread too. The limit of 2 s is far below the server's
  // 60 s, so a purge that merely waited for an answer would fail here.
  PurgeNewsThreads(false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(reader.Pending.load(), 0);
}

TEST_F(NewsThread, ABadDownloadLeavesTheCache) {
  fs::create_directories(dir.File("cache"));
  WriteFile(dir.File("www/news.rss"), Feed("Fresh"));
  WriteFile(dir.File("www/notfeed.rss"), "<html>error page</html>");
  WriteFile(dir.File("www/nochannel.rss"), "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"></rss>\n");
  // Each row stops at a different check: the TLS handshake, the redirect's scheme, the size (17
  // MiB against a limit of 16), the content, and the address itself. FetchNewsFile runs on the
  // test's own thread here, without a reader.
  struct TCase {
    const char* Name;
    std::string Url;
    std::string Ca;
  } cases[] = {
      {"foreign certificate", Url("news.rss"), foreign},
      {"redirect to a file", Url("redirect"), ca},
      {"17 MiB body", Url("big"), ca},
      {"not a feed", Url("notfeed.rss"), ca},
      {"a feed without a channel", Url("nochannel.rss"), ca},
      {"plain http off the loopback", "http://192.0.2.1/news.rss", ca},
  };
  for (const TCase& c : cases) {
    WriteFile(NewsCache(), Feed("Cached"));
    // An aged cache makes the fetch try the address; a young one could be kept without a request
    // and the row would test nothing.
    Age(NewsCache(), std::chrono::hours(48));
    SetHttpCaFile(c.Ca);
    EXPECT_EQ(FetchNewsFile(c.Url, NewsCache(), 1, false, nullptr), kNewsResultFailed) << c.Name;
    // The whole file is compared, so a cache that was cut short or partly overwritten fails as
    // well as one that was replaced.
    EXPECT_EQ(ReadFile(NewsCache()), Feed("Cached")) << c.Name;
  }
  // The first row's address with the right certificate now succeeds, which shows that the
  // certificate alone made that row fail.
  SetHttpCaFile(ca);
  EXPECT_EQ(FetchNewsFile(Url("news.rss"), NewsCache(), 1, false, nullptr), kNewsResultOk);
  EXPECT_NE(ReadFile(NewsCache()).find("Fresh"), std::string::npos);
}

// Every hop of a redirect keeps to https: a redirect, first or second, to plain http off the
// loopback is refused before a request is sent (the environment's proxy, a plain server of the
// test's own, sees none), and the cache stays; a redirect to https is followed.
TEST_F(NewsThread, RedirectsKeepToHttpsAtEveryHop) {
  fs::create_directories(dir.File("cache"));
  fs::create_directories(dir.File("proxy"));
  WriteFile(dir.File("www/news.rss"), Feed("Fresh"));
  WriteFile(dir.File("proxy/proxied.rss"), Feed("Proxied"));
  test::TBackgroundTool proxy({KW_PYTHON, "-c", kServer, dir.File("proxy")}, dir.File("proxy.log"));
  ASSERT_TRUE(proxy.Running());
  const std::string proxyPort = proxy.FirstLine();
  ASSERT_FALSE(proxyPort.empty());
  // A plain request to news.invalid would go to this proxy and be logged, while no_proxy keeps the
  // requests to the test's TLS server direct.
  test::TScopedEnv http("http_proxy", ("http://127.0.0.1:" + proxyPort).c_str());
  test::TScopedEnv https("https_proxy", nullptr), all("all_proxy", nullptr), none("no_proxy", "127.0.0.1,localhost");
  const auto proxied = [&] { return ReadFile(dir.File("proxy/requests.log")); };
  struct TCase {
    const char* Name;
    std::string Url;
    int32_t Result;
    const char* Title;
  } const cases[] = {
      {"to plain http", Url("to-http"), kNewsResultFailed, "Cached"},
      {"to plain http at the second hop", Url("hop"), kNewsResultFailed, "Cached"},
      {"to https", Url("to-https"), kNewsResultOk, "Fresh"},
  };
  for (const TCase& c : cases) {
    WriteFile(NewsCache(), Feed("Cached"));
    Age(NewsCache(), std::chrono::hours(48));
    EXPECT_EQ(FetchNewsFile(c.Url, NewsCache(), 1, false, nullptr), c.Result) << c.Name;
    EXPECT_NE(ReadFile(NewsCache()).find(c.Title), std::string::npos) << c.Name;
  }
  EXPECT_EQ(proxied(), "") << "no plain request left the machine";
}

// An exit while the thread reads a cache of the download limit's size (16 MiB) ends the read
// at once: the thread looks at its stop between the feed's elements.
TEST_F(NewsThread, AnExitWhileTheCacheIsReadEndsTheRead) {
  fs::create_directories(dir.File("cache"));
  std::string feed =
      "<?xml version=\"1.0\"?>\r\n<rss version=\"2.0\"><channel><title>Quillmark news</title>";
  // An item takes about 367 bytes, so this makes some 45,700 of them, enough for the read to be
  // still under way when the stop comes.
  for (int i = 0; feed.size() < (size_t(16) << 20) - 200; ++i)
    feed += "<item><title>Item " + std::to_string(i) + "</title><description>" + std::string(300, 'x') +
            "</description></item>\r\n";
  feed += "</channel></rss>\r\n";
  WriteFile(NewsCache(), feed);
  // Without an address there is no download, and the thread goes straight to reading the cache.
  SetNewsAddresses("", "");
  TNewsReader reader;
  ASSERT_TRUE(StartNewsThread(&reader, 0, 0, false));
  // Gives the thread time to get into the read; a purge right after the start might end it before
  // it opened the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  PurgeNewsThreads(false);
  // The whole read takes minutes on a parser that goes back to the front per element.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(reader.Pending.load(), 0);
}

TEST_F(NewsThread, ReadsTextsSplitAcrossPackets) {
  std::string feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Quillmark news</title><item><title>";
  const size_t titleStart = feed.size();
  // The padding fills the feed up to byte 1020 and "Caf" takes 1020 to 1022, so the two bytes of
  // the accented letter fall on 1023 and 1024. The server sends pieces of 1024 bytes with a 20 ms
  // pause on this path, so the letter arrives in two halves.
  feed += std::string(1020 - titleStart, 'a') + "Caf\u00e9 \u266a</title></item></channel></rss>";
  ASSERT_EQ(feed.substr(1023, 1), "\xC3");  // the accented letter straddles the first edge
  WriteFile(dir.File("www/split.rss"), feed);
  // A single-byte feed becomes UTF-8 too.
  WriteFile(dir.File("www/latin.rss"), Feed("Caf\xE9"));
  const std::pair<std::string, std::string> cases[] = {
      {"split.rss", std::string(1020 - titleStart, 'a') + "Caf\u00e9 \u266a"},
      {"latin.rss", "Caf\u00e9"},
  };
  for (const auto& [file, title] : cases) {
    // The cache written for the first file would be young enough to be reused for the second. No
    // cache folder is made in this test, so the fetch must also manage when there is none.
    fs::remove(NewsCache());
    SetNewsAddresses(Url(file), "");
    TNewsReader reader;
    EXPECT_EQ(Fetch(reader, false), kNewsResultOk) << file;
    ASSERT_NE(reader.GetNewsChannel(0, 0), nullptr) << file;
    EXPECT_EQ(reader.GetNewsChannel(0, 0)->GetItems(0)->Title, title) << file;
  }
}

TEST(NewsAddresses, FetchesOnlyHttpsAndLoopbackHttp) {
  const std::pair<const char*, bool> cases[] = {
      {"https://news.invalid/news.rss", true}, {"http://news.invalid/news.rss", false},
      {"http://127.0.0.1:8080/x", true},       {"http://localhost/x", true},
      {"http://[::1]:80/x", true},             {"http://127.0.0.1.evil.invalid/x", false},
      {"http://user@127.0.0.1/x", true},       {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/x", false},            {"", false},
  };
  for (const auto& [url, fetchable] : cases) EXPECT_EQ(IsFetchableAddress(url), fetchable) << url;
}

}  // namespace
}  // namespace kw
