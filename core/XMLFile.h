// A small XML document model: element nodes with a name, a text, named parameters
// (attributes, kept sorted and found ignoring case) and child nodes, with a reader and a
// writer of its own. It reads the files the program writes and plain feeds, not arbitrary
// XML. Two parsers fill the same tree: TXMLFile's own string-cutting parser, and
// TXMLFile_LibXmlParser, driven by the platform's XML scanner. Texts are UTF-8; a node holds
// either child elements or text.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AbcStringlist.h"

namespace kw {

class TXMLFile;

class EXMLReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TXMLParameter {
  std::string Name;
  std::string Value;
};

class TXMLNode {
 public:
  explicit TXMLNode(TXMLFile* document = nullptr);
  ~TXMLNode();
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;

  // A new child from the document's CreateNode (a free node without a document), appended.
  TXMLNode* AddNode();
  // At its sorted place; -1 when a parameter of that name (ignoring case) exists.
  int AddParameter(const std::string& name, const std::string& value);
  // Nothing (null) when skip is set and text equals def; else a child with that text.
  TXMLNode* AddTextNode(const std::string& name, const std::string& text, const std::string& def, bool skip,
                        bool cdata);
  int GetNodeCount() const { return static_cast<int>(Nodes.size()); }
  TXMLNode* GetNodes(int index) const;
  int GetParameterCount() const { return Parameters.Count(); }
  TXMLParameter* GetParameters(int index) const;
  int IndexOfParameter(const std::string& name) const { return Parameters.FindSorted(name); }
  std::string GetParameterValue(const std::string& name) const;
  // Children, parameters and text go; the name stays.
  void Clear();

  TXMLFile* Document;
  std::string Name;
  std::string Text;
  int32_t CData = 0;  // non-zero: written as a CDATA section
  std::vector<std::unique_ptr<TXMLNode>> Nodes;
  TAbcStringlist Parameters;  // names with owned TXMLParameter objects
};

class TXMLFile {
 public:
  TXMLFile();
  virtual ~TXMLFile() = default;
  TXMLFile(const TXMLFile&) = delete;
  TXMLFile& operator=(const TXMLFile&) = delete;

  // Virtual slots, in their order.
  virtual std::unique_ptr<TXMLNode> CreateNode();
  // Fills Root from a document text; raises EXMLReadError for malformed input (Root is then
  // empty).
  virtual void ParseText(const std::string& text);

  void Clear() { Root->Clear(); }
  // Reads the file (a byte-order mark selects UTF-8 or UTF-16; text that is not UTF-8 is
  // taken as Windows-1252; a missing file is an empty text), lines joined with CR LF, and
  // parses it with StrictHeader set to strict for the parse.
  void LoadFromFile(const std::string& fileName, bool strict);
  // The lines of SaveToStrings, each ended by CR LF, in UTF-8; false when it cannot be written.
  bool SaveToFile(const std::string& fileName);
  void SaveToStrings(std::vector<std::string>& lines);

  std::unique_ptr<TXMLNode> Root;
  bool StrictHeader = true;  // the header must be <?xml version="1.0"?>
};

class TXMLFile_LibXmlParser : public TXMLFile {
 public:
  void ParseText(const std::string& text) override;

  std::vector<TXMLNode*> Stack;
  TXMLNode* Current = nullptr;
};

// The document of a file whose root element is rootName (ignoring case) and whose "version"
// parameter has a major number up to maxMajor; null otherwise, or when the file is missing or
// malformed. parserKind 0 uses the own parser, 1 the scanner. version gets the major number.
std::unique_ptr<TXMLFile> LoadXMLFile(const std::string& fileName, const std::string& rootName, int32_t maxMajor,
                                      int32_t parserKind, int32_t& version);

// Nesting deeper than this is refused as malformed, so no document exhausts the stack.
constexpr int kMaxXMLDepth = 256;

}  // namespace kw
