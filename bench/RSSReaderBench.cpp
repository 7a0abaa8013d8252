// A news feed of 1, 4 and 16 MiB (the download limit) read by the program's feed reader, beside
// the same document parsed by expat (the scanner parser): both grow with the feed's size, not
// with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "core/XMLFile.h"
#include "online/RSSReader.h"

namespace {

std::string Feed(size_t bytes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rss version=\"2.0\">\r\n<channel>\r\n"
                     "<title>Quillmark news</title><link>https://news.invalid/</link>\r\n";
  for (int i = 0; text.size() < bytes; ++i) {
    text += "<item><title>News item " + std::to_string(i) + "</title><link>https://news.invalid/" +
            std::to_string(i) + "</link><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate><description><![CDATA[" +
            std::string(200, 'x') + " &amp; more]]></description></item>\r\n";
  }
  return text + "</channel>\r\n</rss>\r\n";
}

void OwnReader(benchmark::State& state) {
  const std::string text = Feed(size_t(state.range(0)) << 20);
  for (auto _ : state) {
    kw::TRSSReader reader(0);
    benchmark::DoNotOptimize(reader.Parse(text));
    benchmark::DoNotOptimize(reader.ChannelCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ExpatParser(benchmark::State& state) {
  const std::string text = Feed(size_t(state.range(0)) << 20);
  kw::TXMLFile_LibXmlParser doc;
  for (auto _ : state) {
    doc.ParseText(text);
    benchmark::DoNotOptimize(doc.Root->GetNodeCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(OwnReader)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(ExpatParser)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
