/*
 * Turns rich text into plain text in one forward pass over a UTF-16 copy of the input. Convert
 * takes runs of backslash controls, group braces and literal characters in turn, and what they
 * yield is appended to one output string that becomes UTF-8 at the end. Bytes given as hexadecimal
 * escapes are held back until another kind of token or the end of the run, because one character
 * may need two of them, and are then decoded through the code page in force. Code pages, font
 * index and font table are shared state that each conversion resets first.
 */
#include "online/RtfParser.h"

#include <memory>

#include "core/AllTools.h"
#include "platform/CodePage.h"
#include "platform/CodePageConverter.h"

namespace kw {

namespace {

bool IsControlSymbol(char16_t c) { return c == u'\\' || c == u'{' || c == u'}'; }
bool IsWordStop(char16_t c) { return c == u'\n' || c == u'\r' || IsControlSymbol(c); }
bool IsWordChar(char16_t c) {
  return c == u'\'' || c == u'*' || c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}
bool IsGroupMark(char16_t c) { return c == u'{' || c == u'}'; }

bool StartsWith(const std::u16string& s, const char16_t* prefix) {
  return s.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// A decimal integer text (optional sign); false when it is none.
bool ParseInt(const std::u16string& s, int64_t& value) {
  // More than 18 characters are refused, so the sum below cannot overflow 64 bits.
  std::string n = Narrow(s);
  if (n.empty() || n.size() > 18) return false;
  size_t i = n[0] == '-' || n[0] == '+' ? 1 : 0;
  if (i == n.size()) return false;
  int64_t v = 0;
  for (; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return false;
    v = v * 10 + (n[i] - '0');
  }
  value = n[0] == '-' ? -v : v;
  return true;
}

// Empty, non-numeric and out-of-range texts give def, so a control without a number gets its
// default here.
int32_t IntDef(const std::u16string& s, int32_t def) {
  int64_t v;
  if (!ParseInt(s, v) || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int32_t>(v);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::u16string TrimBlanks(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  return s.substr(a, b - a);
}

// Created on demand by RtfToText and used without a lock, so calls must come from one thread at a
// time.
std::unique_ptr<TRtfParser> SharedParser;

}  // namespace

void TRtfParser::Reset() {
  Output.clear();
  Pos = 0;
  DocumentCodePage = CodePage = 1252;
  FontIndex = -1;
  PendingHex.clear();
  Fonts.clear();
}

// Charsets missing from the list use the current CodePage. The result is a Windows code page
// number, such as 932 for charset 128.
int32_t TRtfParser::CharsetCodePage(int32_t charset) const {
  switch (charset) {
    case 0: return DocumentCodePage;
    case 1: return 0;
    case 2: return 42;
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 83: return 10005;
    case 84: return 10004;
    case 85: return 10006;
    case 86: return 10081;
    case 87: return 10021;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return CodePage;
  }
}

// Expects pos just inside a group. From "a{b}c}d" it returns "a{b}c" and leaves pos at "d"; a
// group that is never closed runs to the end of the text.
std::u16string TRtfParser::SkipGroup(const std::u16string& text, size_t& pos) {
  std::u16string out;
  int depth = 0;  // nested groups kept in the text
  while (pos < text.size()) {
    char16_t c = text[pos++];
    if (c == u'}') {
      if (depth == 0) break;
      --depth;
    } else if (c == u'{') {
      ++depth;
    }
    out += c;
  }
  return out;
}

// Once pos is at a backslash it always moves on by at least one character, which the callers'
// loops rely on to end. tkNone means either no control here or one that was skipped with its
// group.
TRtfParser::TTokenKind TRtfParser::ReadControl(const std::u16string& text, size_t& pos,
                                               std::u16string& tokenText) {
  tokenText.clear();
  if (pos >= text.size() || text[pos] != u'\\') return tkNone;
  ++pos;
  if (pos < text.size() && IsControlSymbol(text[pos])) {
    tokenText = text[pos++];
    return tkSymbol;
  }
  std::u16string word;
  while (pos < text.size()) {
    char16_t c = text[pos];
    // The space that ends a control word belongs to the word and is swallowed; a second one would
    // be text.
    if (c == u' ') {
      ++pos;
      break;
    }
    if (IsWordStop(c) || !IsWordChar(c)) break;
    word += c;
    ++pos;
    // A hexadecimal escape has exactly two digits and no delimiter, so "\'e9t" stops after "'e9"
    // and the "t" stays text.
    if (word[0] == u'\'' && word.size() == 3) break;
  }
  if (word.empty()) return tkNone;
  // A starred group is dropped whole, up to and including its closing brace.
  if (word[0] == u'*') {
    SkipGroup(text, pos);
    return tkNone;
  }
  if (StartsWith(word, u"uc") || StartsWith(word, u"ul")) return tkWord;
  if (word[0] == u'u') {
    tokenText = word.substr(1);
    return tkUnicode;
  }
  if (word[0] == u'\'') {
    tokenText = word.substr(1);
    return tkHex;
  }
  if (word == u"par") return tkPar;
  if (word == u"tab") return tkTab;
  if (word == u"line") return tkLine;
  if (word == u"plain") return tkPlain;
  if (StartsWith(word, u"bin")) {
    // Binary data follows; a negative count would walk backwards for ever.
    int64_t n = 0;
    if (!ParseInt(word.substr(3), n) || n < 0) n = 0;
    // The data may hold braces and backslashes, so it is jumped over unread. A count beyond the
    // end is cut to the end.
    pos = n > static_cast<int64_t>(text.size() - pos) ? text.size() : pos + static_cast<size_t>(n);
    return tkWord;
  }
  if (word == u"fonttbl") {
    tokenText = SkipGroup(text, pos);
    return tkFontTable;
  }
  if (word == u"filetbl" || word == u"colortbl" || word == u"stylesheet" || word == u"listtable") {
    SkipGroup(text, pos);
    return tkNone;
  }
  // The longer prefix goes first: "ansi" would also match "ansicpg1251" and lose its number. The
  // same holds for "pca" before "pc".
  if (StartsWith(word, u"ansicpg")) {
    tokenText = word.substr(7);
    return tkAnsiCodePage;
  }
  if (StartsWith(word, u"ansi")) return tkAnsiCodePage;
  if (StartsWith(word, u"pca")) return tkPca850CodePage;
  if (StartsWith(word, u"pc")) return tkPcCodePage;
  if (StartsWith(word, u"mac")) return tkMacCodePage;
  if (StartsWith(word, u"fcharset")) {
    tokenText = word.substr(8);
    return tkFontCharset;
  }
  // The digit tells a font choice such as "\f1" from other words in f, such as "\fs24".
  if (word[0] == u'f' && word.size() > 1 && word[1] >= u'0' && word[1] <= u'9') {
    tokenText = word.substr(1);
    return tkFontSelect;
  }
  tokenText = word;
  return tkWord;
}

// Decodes the held bytes in one call, so that "\'82\'a0" under code page 932 becomes one character
// and not two. A font index outside Fonts leaves CodePage in use, and a pair with an invalid digit
// becomes a zero byte.
void TRtfParser::DecodePendingHex() {
  if (PendingHex.empty()) return;
  std::string bytes;
  for (size_t i = 0; i + 1 < PendingHex.size(); i += 2) {
    int hi = HexDigit(PendingHex[i]), lo = HexDigit(PendingHex[i + 1]);
    bytes += static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
  }
  PendingHex.clear();
  int32_t cp = CodePage;
  if (FontIndex >= 0 && FontIndex < static_cast<int32_t>(Fonts.size()))
    cp = CharsetCodePage(Fonts[static_cast<size_t>(FontIndex)].Charset);
  Output += CodePageToUtf16(cp, bytes);
}

// An opening brace starts a blank font and a closing one stores it, so the order of Fonts is that
// of the groups in the table.
void TRtfParser::ReadFontTable(const std::u16string& table) {
  TRtfFont font;
  size_t pos = 0;
  std::u16string t;
  while (pos < table.size()) {
    char16_t c = table[pos];
    if (c == u'\\') {
      TTokenKind kind = ReadControl(table, pos, t);
      if (kind == tkFontSelect) font.Number = IntDef(t, 0);
      else if (kind == tkFontCharset) font.Charset = IntDef(t, 0);
    } else {
      if (c == u'{') font = TRtfFont();
      else if (c == u'}') Fonts.push_back(font);
      ++pos;
    }
  }
}

// Handles controls that follow each other directly and returns at the first tkNone; Convert calls
// it again for the next run.
void TRtfParser::ReadControls() {
  char16_t lastUnicode = 0;  // the unit of the previous Unicode escape of this run
  std::u16string t;
  for (;;) {
    TTokenKind kind = ReadControl(Input, Pos, t);
    // Held bytes must go out before this token acts. Otherwise its text would come ahead of
    // theirs, or a font or code page change would alter how they are decoded.
    if (kind != tkHex) DecodePendingHex();
    switch (kind) {
      case tkWord:
        if (t == u"emdash") Output += u'\u2014';
        else if (t == u"endash") Output += u'\u2013';
        else if (t == u"emspace" || t == u"enspace" || t == u"qmspace") Output += u' ';
        else if (t == u"lquote") Output += u'\u2018';
        else if (t == u"rquote") Output += u'\u2019';
        else if (t == u"ldblquote") Output += u'\u201C';
        else if (t == u"rdblquote") Output += u'\u201D';
        else if (t == u"bullet") Output += u'\u2022';
        break;
      case tkHex:
        // A cut-short escape keeps the byte pairs of the pending digits aligned.
        if (t.size() == 1) PendingHex += '0';
        PendingHex += Narrow(t.substr(0, 2));
        break;
      case tkUnicode: {
        size_t end = t.size();
        while (end > 0 && !(t[end - 1] >= u'0' && t[end - 1] <= u'9')) --end;
        int64_t n;
        if (end > 0 && ParseInt(t.substr(0, end), n)) {
          // Units above 32767 are written as signed 16-bit numbers: -3913 becomes 61623. A
          // character outside the basic plane comes as two escapes, each adding one unit.
          if (n < 0) n += 65536;
          if (n != 0) lastUnicode = static_cast<char16_t>(n & 0xFFFF);
          Output += lastUnicode;
        }
        break;
      }
      case tkPar:
      case tkLine:
        Output += u"\r\n";
        break;
      case tkTab:
        Output += u"    ";
        break;
      case tkSymbol:
        Output += t;
        break;
      case tkAnsiCodePage:
        // A plain "\ansi" has no number and gives 1252; a later "\ansicpg1251" replaces that with
        // 1251.
        DocumentCodePage = CodePage = IntDef(t, 1252);
        break;
      case tkPcCodePage:
        DocumentCodePage = CodePage = 437;
        break;
      case tkPca850CodePage:
        DocumentCodePage = CodePage = 850;
        break;
      case tkMacCodePage:
        DocumentCodePage = CodePage = 10000;
        break;
      case tkFontTable:
        ReadFontTable(t);
        break;
      case tkFontSelect:
        FontIndex = IntDef(t, -1);
        break;
      default:
        break;
    }
    if (kind != tkHex) DecodePendingHex();
    if (kind == tkNone) break;
  }
}

std::string TRtfParser::Convert(const std::string& text) {
  Reset();
  Input = TrimBlanks(Utf8ToUtf16(text));
  if (!StartsWith(Input, u"{\\rtf")) return std::string();
  // Steps over the opening brace, so that the "\rtf" word is read as an ordinary control.
  Pos = 1;
  // Each pass consumes something, whether a control, a brace or literal text, so the loop ends.
  while (Pos < Input.size()) {
    ReadControls();
    bool skipped = false;
    while (Pos < Input.size() && IsGroupMark(Input[Pos])) {
      ++Pos;
      skipped = true;
    }
    if (skipped && Pos < Input.size() && Input[Pos] == u' ') ++Pos;
    while (Pos < Input.size() && !IsControlSymbol(Input[Pos])) {
      char16_t c = Input[Pos++];
      // Line ends in the source are mere layout; real ones come from "\par" and "\line".
      if (c != u'\r' && c != u'\n') Output += c;
    }
  }
  // One closing line end is removed, so "a\par\par}" gives "a" with a single CR LF.
  if (Output.size() >= 2 && Output.compare(Output.size() - 2, 2, u"\r\n") == 0)
    Output.resize(Output.size() - 2);
  std::string result = Utf16ToUtf8(Output.data(), Output.size());
  Input.clear();
  Output.clear();
  return result;
}

std::string RtfToText(const std::string& text, bool keepParser) {
  // A kept parser carries nothing over into the next result, because Convert resets it first.
  if (!SharedParser) SharedParser = std::make_unique<TRtfParser>();
  std::string result = SharedParser->Convert(text);
  if (!keepParser) SharedParser.reset();
  return result;
}

}  // namespace kw
