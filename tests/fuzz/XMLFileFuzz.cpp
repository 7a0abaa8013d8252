// Parses a text with both parsers of the XML document model and writes what they built:
// malformed input must end in EXMLReadError or an empty document, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/XMLFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kw::TXMLFile own;
  kw::TXMLFile_LibXmlParser scanned;
  for (kw::TXMLFile* doc : {static_cast<kw::TXMLFile*>(&own), static_cast<kw::TXMLFile*>(&scanned)}) {
    for (bool strict : {true, false}) {
      doc->StrictHeader = strict;
      try {
        doc->ParseText(text);
      } catch (const kw::EXMLReadError&) {
      }
      std::vector<std::string> lines;
      doc->SaveToStrings(lines);
    }
  }
  return 0;
}
