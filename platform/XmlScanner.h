// The XML scanner under the document model's second parser: a text is cut into parts (start
// tags with their attributes, end tags, contents, CDATA sections) in document order. Expat
// does the scanning; entities are decoded, no external entity or document is ever read, and
// the text is always taken as UTF-8. References to control characters other than tab and
// the line ends, which expat refuses, are read as XML 1.1 reads them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kw {

enum class TXmlPartKind { StartTag, EndTag, Content, CData };

struct TXmlPart {
  TXmlPartKind Kind = TXmlPartKind::Content;
  std::string Name;                                              // tags
  std::vector<std::pair<std::string, std::string>> Attributes;  // start tags, in order
  // The character data between two tags, CDATA sections included (their kind when there is
  // one); data of blanks only is not reported.
  std::string Content;
};

// Scans the whole text; false with the scanner's reason and line when it is not well formed
// (the parts up to the fault are in parts).
bool ScanXml(const std::string& text, std::vector<TXmlPart>& parts, std::string& error);

}  // namespace kw
