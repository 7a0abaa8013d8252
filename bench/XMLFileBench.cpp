// A controller-map document of n items parsed by the model's own parser, beside the same
// document parsed through expat (the scanner parser), and written back; and a flat list of
// n sibling elements through both parsers, whose time grows with n, not with its square.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/XMLFile.h"

namespace {

// Each link carries an escaped ampersand, child elements and a CDATA section, so one parse
// exercises entities, nesting and raw text together.
std::string MapDocument(int items) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<kwcontrolmap version=\"1\">\r\n";
  for (int i = 0; i < items; ++i) {
    text += "  <link id=\"" + std::to_string(i) + "\" name=\"Knob &amp; fader " + std::to_string(i) + "\">\r\n";
    // Channels cycle through 0 to 15, so item 17 gets channel 1.
    text += "    <channel>" + std::to_string(i % 16) + "</channel>\r\n";
    // The bare < is well-formed only inside the CDATA section; in ordinary text it would start a
    // tag.
    text += "    <formula><![CDATA[value * 0.5 < 1]]></formula>\r\n";
    text += "  </link>\r\n";
  }
  return text + "</kwcontrolmap>\r\n";
}

void OwnParser(benchmark::State& state) {
  const std::string text = MapDocument(static_cast<int>(state.range(0)));
  kw::TXMLFile doc;
  // The text is built before the loop, so only parsing is timed. The same doc takes every parse,
  // so whatever ParseText does with the tree it already holds is included.
  for (auto _ : state) {
    doc.ParseText(text);
    benchmark::DoNotOptimize(doc.Root->GetNodeCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Uses the same text and loop as OwnParser, so the two byte rates compare directly.
void ExpatParser(benchmark::State& state) {
  const std::string text = MapDocument(static_cast<int>(state.range(0)));
  kw::TXMLFile_LibXmlParser doc;
  for (auto _ : state) {
    doc.ParseText(text);
    benchmark::DoNotOptimize(doc.Root->GetNodeCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

std::string SiblingsDocument(int items) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<list version=\"1\">\r\n";
  for (int i = 0; i < items; ++i) text += "  <item n=\"" + std::to_string(i) + "\">v &amp; w</item>\r\n";
  return text + "</list>\r\n";
}

// Reports items per second, which shows how the time grows: a linear parser keeps about the same
// rate at 4000 and 40000 items, while a quadratic one would drop to about a tenth.
template <class TDocument>
void Siblings(benchmark::State& state) {
  const std::string text = SiblingsDocument(static_cast<int>(state.range(0)));
  TDocument doc;
  for (auto _ : state) {
    doc.ParseText(text);
    benchmark::DoNotOptimize(doc.Root->GetNodeCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Writer(benchmark::State& state) {
  kw::TXMLFile doc;
  // Parsed once, outside the loop, so only SaveToStrings is timed; lines is reused by every
  // iteration.
  doc.ParseText(MapDocument(static_cast<int>(state.range(0))));
  std::vector<std::string> lines;
  for (auto _ : state) {
    doc.SaveToStrings(lines);
    benchmark::DoNotOptimize(lines.size());
  }
}

BENCHMARK(OwnParser)->Arg(10)->Arg(200);
BENCHMARK(ExpatParser)->Arg(10)->Arg(200);
BENCHMARK(Writer)->Arg(10)->Arg(200);
// Name gives the two instances of the template readable labels in the results.
BENCHMARK(Siblings<kw::TXMLFile>)->Name("OwnParserSiblings")->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(Siblings<kw::TXMLFile_LibXmlParser>)
    ->Name("ExpatParserSiblings")
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
