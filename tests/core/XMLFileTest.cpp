// The XML document model: both parsers on the same documents, the writer's form, files in
// other encodings, and our output checked by xmllint.
#include "core/XMLFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Process.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Kind 0 is the document's own parser and any other kind the scanner-based one. Both come back as
// TXMLFile, so a test can run the same steps on either.
std::unique_ptr<TXMLFile> NewDocument(int kind) {
  if (kind == 0) return std::make_unique<TXMLFile>();
  return std::make_unique<TXMLFile_LibXmlParser>();
}

// A controller-map document with a first child "item", which is returned.
TXMLNode* NewMapWithItem(TXMLFile& doc) {
  // A new document already has an unnamed root node, which only needs its name and parameters.
  doc.Root->Name = "kwcontrolmap";
  doc.Root->AddParameter("version", "1");
  TXMLNode* item = doc.Root->AddNode();
  item->Name = "item";
  return item;
}

// The parameter is the kind that NewDocument takes.
class BothParsers : public ::testing::TestWithParam<int> {};

TEST_P(BothParsers, TheExampleDocument) {
  auto doc = NewDocument(GetParam());
  doc->ParseText("<?xml version=\"1.0\"?><a x=\"1\" y=\"two words\"><b>t&amp;u</b><c/></a>");
  const TXMLNode& root = *doc->Root;
  EXPECT_EQ(root.Name, "a");
  ASSERT_EQ(root.GetParameterCount(), 2);
  EXPECT_EQ(root.GetParameterValue("x"), "1");
  // Parameter names are found whatever their case: "Y" finds y.
  EXPECT_EQ(root.GetParameterValue("Y"), "two words");
  // A missing parameter reads as an empty string, the same answer as one whose value is empty.
  EXPECT_EQ(root.GetParameterValue("z"), "");
  ASSERT_EQ(root.GetNodeCount(), 2);
  EXPECT_EQ(root.GetNodes(0)->Name, "b");
  EXPECT_EQ(root.GetNodes(0)->Text, "t&u");
  EXPECT_EQ(root.GetNodes(1)->Name, "c");
  EXPECT_EQ(root.GetNodes(1)->Text, "");
  // An index past the end or below zero gives null and does not throw.
  EXPECT_EQ(root.GetNodes(2), nullptr);
  EXPECT_EQ(root.GetParameters(-1), nullptr);
}

TEST_P(BothParsers, CommentsAnywhereAreSkipped) {
  auto doc = NewDocument(GetParam());
  // Before the header only the own parser allows a comment; the scanner keeps to XML.
  const std::string before = GetParam() == 0 ? "<!-- before -->" : "";
  doc->ParseText(
      before + "<?xml version=\"1.0\"?>\r\n<!-- root --><a>\r\n  <!-- first --><b>x</b>\r\n  <!-- between "
      "--><c>y</c><!-- last -->\r\n</a>");
  // Only b and c count. The comments and the line breaks between the tags leave neither nodes nor
  // text behind.
  ASSERT_EQ(doc->Root->GetNodeCount(), 2);
  EXPECT_EQ(doc->Root->GetNodes(1)->Text, "y");
}

TEST_P(BothParsers, ACDataSectionKeepsItsCharacters) {
  auto doc = NewDocument(GetParam());
  doc->ParseText("<?xml version=\"1.0\"?><a><b><![CDATA[1 < 2 & 3]]></b></a>");
  const TXMLNode* b = doc->Root->GetNodes(0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Text, "1 < 2 & 3");
  // The "<" inside the section must not open a child element.
  EXPECT_EQ(b->GetNodeCount(), 0);
}

TEST_P(BothParsers, ValuesWithQuotesAndBracketsRoundTrip) {
  test::TTempDir dir;
  TXMLFile out;
  TXMLNode* item = NewMapWithItem(out);
  item->AddParameter("name", "say \"hi\" > 'there' & <go>");
  item->AddParameter("empty", "");
  item->Text = "a \"b\" > c";
  // The text contains "]]>", the mark that ends a CDATA section, so it cannot stand unchanged
  // inside a single section. It still has to come back whole.
  TXMLNode* raw = out.Root->AddTextNode("raw", "x < y ]]> z", "", false, true);
  ASSERT_TRUE(raw);
  // The text equals the third argument and the fourth is true, so no node is made and null comes
  // back.
  EXPECT_EQ(out.Root->AddTextNode("skipped", "same", "same", true, false), nullptr);
  ASSERT_TRUE(out.SaveToFile(dir.File("map.kwmapping")));
  auto in = NewDocument(GetParam());
  in->LoadFromFile(dir.File("map.kwmapping"), true);
  // Two nodes, item and raw; the skipped one never reached the file.
  ASSERT_EQ(in->Root->GetNodeCount(), 2);
  const TXMLNode* back = in->Root->GetNodes(0);
  EXPECT_EQ(back->GetParameterValue("name"), "say \"hi\" > 'there' & <go>");
  EXPECT_EQ(back->IndexOfParameter("empty"), 0);
  EXPECT_EQ(back->Text, "a \"b\" > c");
  EXPECT_EQ(in->Root->GetNodes(1)->Text, "x < y ]]> z");
}

// Names, parameters and texts of a tree, one line per node.
std::string Listing(const TXMLNode& node, int depth = 0) {
  // Each level indents by one space, so trees with the same nodes but different nesting give
  // different listings.
  std::string out = std::string(static_cast<size_t>(depth), ' ') + node.Name + " [" + node.Text + "]";
  for (int i = 0; i < node.GetParameterCount(); ++i)
    out += " " + node.GetParameters(i)->Name + "=" + node.GetParameters(i)->Value;
  out += "\n";
  for (int i = 0; i < node.GetNodeCount(); ++i) out += Listing(*node.GetNodes(i), depth + 1);
  return out;
}

TEST(XMLFile, ManySiblingsGiveTheSameTreeInBothParsers) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<list version=\"1\">\r\n";
  for (int i = 0; i < 40000; ++i)
    text += "  <item n=\"" + std::to_string(i) + "\">v" + std::to_string(i % 97) + " &amp; w</item>\r\n";
  text += "  <last><![CDATA[x < y]]></last>\r\n</list>\r\n";
  TXMLFile own;
  TXMLFile_LibXmlParser scanned;
  own.ParseText(text);
  scanned.ParseText(text);
  // The 40000 items and the closing "last" element. Item 39999 reads "v35" because 39999 = 412 *
  // 97 + 35.
  ASSERT_EQ(own.Root->GetNodeCount(), 40001);
  EXPECT_EQ(own.Root->GetNodes(39999)->Text, "v35 & w");
  EXPECT_EQ(own.Root->GetNodes(40000)->Text, "x < y");
  // Compared as a plain condition, so a mismatch does not print two listings of 40002 lines each.
  EXPECT_TRUE(Listing(*own.Root) == Listing(*scanned.Root));
}

// Characters the writer must encode: a literal character reference, an ampersand before
// "#", and control characters, in an attribute and in a text.
TEST_P(BothParsers, ReferencesAndControlCharactersSurviveWriteAndRead) {
  // "&#65;" has to come back as those five characters and not as "A". In the last value the
  // literal is split before the "A", because a hex escape takes every hex digit that follows and
  // would swallow the letter.
  const std::string values[] = {"&#65;", "a&#x42;b &amp;#39; &", "one\x01two", "tab\tline\nreturn\r.", "\x1f\x08\x0b",
                                "\xef\x9f\xbf" "A\xef\x9f\xbf"};  // a private-use character before a letter
  test::TTempDir dir;
  TXMLFile out;
  TXMLNode* item = NewMapWithItem(out);
  for (size_t i = 0; i < std::size(values); ++i) {
    // Each value is stored twice, as parameter v0 to v5 of the item and as the text of a node of
    // its own, since quoting rules differ between the two places.
    item->AddParameter("v" + std::to_string(i), values[i]);
    out.Root->AddTextNode("t", values[i], "", false, false);
  }
  ASSERT_TRUE(out.SaveToFile(dir.File("map.kwmapping")));
  auto in = NewDocument(GetParam());
  in->LoadFromFile(dir.File("map.kwmapping"), true);
  ASSERT_EQ(in->Root->GetNodeCount(), 1 + static_cast<int>(std::size(values)));
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(in->Root->GetNodes(0)->GetParameterValue("v" + std::to_string(i)), values[i]) << i;
    // The item is child 0, so the text of value i is found at child 1 + i.
    EXPECT_EQ(in->Root->GetNodes(1 + static_cast<int>(i))->Text, values[i]) << i;
  }
}

TEST_P(BothParsers, AReferenceInsideACDataSectionStaysText) {
  auto doc = NewDocument(GetParam());
  // The same kind of reference stands in two places: in the CDATA section it is plain text, in the
  // attribute "&#2;" becomes the single character 2.
  doc->ParseText("<?xml version=\"1.0\"?><a><b><![CDATA[&#1; &#65;]]></b><c x=\"&#2;\"/></a>");
  ASSERT_EQ(doc->Root->GetNodeCount(), 2);
  EXPECT_EQ(doc->Root->GetNodes(0)->Text, "&#1; &#65;");
  EXPECT_EQ(doc->Root->GetNodes(1)->GetParameterValue("x"), "\x02");
}

// Runs every BothParsers test twice, once with each parser.
INSTANTIATE_TEST_SUITE_P(XMLFile, BothParsers, ::testing::Values(0, 1));

TEST(XMLFile, TheHeaderMustBeVersionOneUnderTheStrictFlag) {
  const std::string text = "<?xml version=\"1.1\"?><a x=\"1\"><b>t</b></a>";
  TXMLFile doc;
  doc.ParseText(text);
  // The strict check is on in a new document. A wrong version is not an error here: the call
  // returns normally and leaves an unnamed, empty root.
  EXPECT_EQ(doc.Root->Name, "");
  EXPECT_EQ(doc.Root->GetNodeCount(), 0);
  doc.StrictHeader = false;
  doc.ParseText(text);
  EXPECT_EQ(doc.Root->Name, "a");
  EXPECT_EQ(doc.Root->GetNodes(0)->Text, "t");
  // Without the flag any first tag counts as the header.
  doc.ParseText("<first/><a>t</a>");
  // "<first/>" was used up as the header, so the root is the element after it.
  EXPECT_EQ(doc.Root->Name, "a");
  EXPECT_EQ(doc.Root->Text, "t");
}

TEST(XMLFile, AnUnclosedTagIsMalformed) {
  TXMLFile doc;
  doc.Root->Name = "kept";
  try {
    // The last tag lacks its ">", so the root element is never closed although b is complete.
    doc.ParseText("<?xml version=\"1.0\"?><a><b>x</b></a");
    // Reached only if ParseText returns normally; without it a parser that accepts the text would
    // pass unnoticed.
    FAIL() << "no exception";
  } catch (const EXMLReadError& e) {
    EXPECT_STREQ(e.what(), "Malformed XML file: unclosed tag \"a\"");
  }
  // The b element was complete when the error came, but no part of the broken document stays in
  // the tree.
  EXPECT_EQ(doc.Root->GetNodeCount(), 0);
  // Text between child elements is not part of this model.
  EXPECT_THROW(doc.ParseText("<?xml version=\"1.0\"?><a><b>x</b>loose<c/></a>"), EXMLReadError);
  TXMLFile_LibXmlParser scanned;
  EXPECT_THROW(scanned.ParseText("<?xml version=\"1.0\"?><a><b>x</b></a"), EXMLReadError);
}

TEST(XMLFile, DeepNestingIsRefusedNotFollowed) {
  std::string open, close;
  // 20 levels more than the limit, so the refusal must come before the innermost element is
  // reached.
  for (int i = 0; i < kMaxXMLDepth + 20; ++i) {
    open += "<n" + std::to_string(i) + ">";
    // Closing tags are put in front, so the innermost closes first and the text is well formed.
    // Depth is then the only reason to refuse it.
    close = "</n" + std::to_string(i) + ">" + close;
  }
  const std::string text = "<?xml version=\"1.0\"?>" + open + close;
  // Both parsers have to keep the same limit.
  for (int kind : {0, 1}) {
    auto doc = NewDocument(kind);
    EXPECT_THROW(doc->ParseText(text), EXMLReadError) << kind;
  }
}

TEST(XMLFile, TheWriterIndentsAndClosesAsTheFilesDo) {
  TXMLFile doc;
  TXMLNode* item = NewMapWithItem(doc);
  item->AddParameter("name", "x");
  item->Text = "value";
  doc.Root->AddNode()->Name = "empty";
  TXMLNode* group = doc.Root->AddNode();
  group->Name = "group";
  group->AddParameter("id", "2");
  group->AddNode()->Name = "leaf";
  TXMLNode* bare = doc.Root->AddNode();
  bare->Name = "bare";
  bare->AddParameter("k", "v");
  std::vector<std::string> lines;
  doc.SaveToStrings(lines);
  // The expected lines show each form: text stays on the line of its tags, children go on lines of
  // their own two spaces deeper, a node with nothing in it closes as "<empty/>", and one with only
  // parameters has a space before "/>".
  const std::vector<std::string> expected = {
      "<?xml version=\"1.0\"?>", "<kwcontrolmap version=\"1\">", "  <item name=\"x\">value</item>",
      "  <empty/>",              "  <group id=\"2\">",            "    <leaf/>",
      "  </group>",              "  <bare k=\"v\" />",            "</kwcontrolmap>"};
  EXPECT_EQ(lines, expected);
  TXMLFile textRoot;
  textRoot.Root->Name = "r";
  textRoot.Root->Text = "only";
  textRoot.SaveToStrings(lines);
  // A root with text but no children also fits on one line.
  EXPECT_EQ(lines.back(), "<r>only</r>");
}

TEST(XMLFile, XmllintAcceptsOurFiles) {
  // Without the tool the test is skipped, not failed.
  if (!ProgramAvailable("xmllint")) GTEST_SKIP() << "libxml2-utils missing";
  test::TTempDir dir;
  TXMLFile doc;
  doc.Root->Name = "kwcontrolmap";
  doc.Root->AddParameter("version", "1");
  doc.Root->AddParameter("title", "Caf\xC3\xA9 \"quoted\" <tag> & 'apos'");
  doc.Root->AddParameter("blank", "");
  TXMLNode* item = doc.Root->AddNode();
  item->Name = "item";
  item->Text = "1 < 2 && 3 > 2";
  doc.Root->AddTextNode("script", "if (a]]>b) {}", "", false, true);
  TXMLNode* group = doc.Root->AddNode();
  group->Name = "group";
  group->AddNode()->Name = "leaf";
  ASSERT_TRUE(doc.SaveToFile(dir.File("ours.xml")));
  // Starts at -1, so only an exit code the tool really delivered can pass as 0.
  int code = -1;
  const std::string out = test::ToolOutput({"xmllint", "--noout", dir.File("ours.xml")}, &code);
  EXPECT_EQ(code, 0) << out;
  // --noout keeps xmllint from printing the document, so anything in the output would be a
  // complaint.
  EXPECT_EQ(out, "");
}

TEST(XMLFile, FilesInOtherEncodingsAreRead) {
  test::TTempDir dir;
  // UTF-16 with its mark, and a Windows-1252 file without one.
  const std::u16string text = u"<?xml version=\"1.0\"?><a><b>\u00e9t\u00e9</b></a>";
  std::ofstream utf16(dir.File("u16.xml"), std::ios::binary);
  // FF FE is the byte order mark of little-endian UTF-16, so the loop below writes the low byte
  // first: U+00E9 becomes E9 00.
  utf16.write("\xFF\xFE", 2);
  for (char16_t c : text) utf16.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  utf16.close();
  // The bytes E9 74 are not valid UTF-8, because E9 must be followed by continuation bytes. That
  // sets this file apart from a UTF-8 one. Both files must give the same UTF-8 text.
  std::ofstream(dir.File("ansi.xml"), std::ios::binary) << "<?xml version=\"1.0\"?>\n<a>\n<b>\xE9t\xE9</b>\n</a>\n";
  for (const char* name : {"u16.xml", "ansi.xml"}) {
    TXMLFile doc;
    doc.LoadFromFile(dir.File(name), true);
    ASSERT_EQ(doc.Root->GetNodeCount(), 1) << name;
    EXPECT_EQ(doc.Root->GetNodes(0)->Text, "\xC3\xA9t\xC3\xA9") << name;
  }
  TXMLFile missing;
  missing.LoadFromFile(dir.File("none.xml"), true);
  // A missing file does not throw; the document just stays empty.
  EXPECT_EQ(missing.Root->Name, "");
}

TEST(XMLFile, LoadXMLFileChecksRootAndVersion) {
  test::TTempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before its path is returned.
    std::ofstream(dir.File(name)) << text;
    return dir.File(name);
  };
  // The root is spelled in another case than the name asked for, and the version has a fraction:
  // it still matches, and "1.2" is reported as 1.
  const std::string good = write("good.kwmapping", "<?xml version=\"1.0\"?><KwControlMap version=\"1.2\"><x/></KwControlMap>");
  const std::string newer = write("newer.kwmapping", "<?xml version=\"1.0\"?><kwcontrolmap version=\"2.0\"/>");
  const std::string other = write("other.xml", "<?xml version=\"1.0\"?><rss version=\"1\"/>");
  const std::string broken = write("broken.xml", "<?xml version=\"1.0\"?><kwcontrolmap version=\"1\"><x>");
  for (int32_t kind : {0, 1}) {
    int32_t version = -1;
    auto doc = LoadXMLFile(good, "kwcontrolmap", 1, kind, version);
    ASSERT_TRUE(doc) << kind;
    EXPECT_EQ(version, 1);
    EXPECT_EQ(doc->StrictHeader, true);
    EXPECT_FALSE(LoadXMLFile(newer, "kwcontrolmap", 1, kind, version));
    // The version is filled in even when the document is refused, so a caller can see that the
    // file is newer than the supported 1.
    EXPECT_EQ(version, 2);
    EXPECT_FALSE(LoadXMLFile(other, "kwcontrolmap", 1, kind, version));
    // The parse error stays inside LoadXMLFile; the caller sees null, as for a missing file.
    EXPECT_FALSE(LoadXMLFile(broken, "kwcontrolmap", 1, kind, version));
    EXPECT_FALSE(LoadXMLFile(dir.File("none"), "kwcontrolmap", 1, kind, version));
    // An empty root name does not mean "any root": even the good file is refused.
    EXPECT_FALSE(LoadXMLFile(good, "", 1, kind, version));
  }
  int32_t version = 0;
  // Kinds other than 0 and 1 have no parser and give null.
  EXPECT_FALSE(LoadXMLFile(good, "kwcontrolmap", 1, 2, version));
}

}  // namespace
}  // namespace kw
