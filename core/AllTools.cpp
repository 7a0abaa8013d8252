/*
 * Supplies the small shared building blocks for text parsing and formatting, number arithmetic,
 * raw memory, locking and progress reports. Most functions depend on nothing but their arguments.
 * The exceptions are plain process-wide variables (the token separator, the key-found flag, the
 * random seed) and one progress record per thread. The constants and the clamp table stay zero
 * until InitAllTools has run, so it has to come before their first use. Key lookup and natural
 * ordering share one case-folding comparison, while pair replacement and similarity counting first
 * decode the text to code points so that a multi-byte character acts as one unit.
 */
#include "core/AllTools.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "platform/CodePage.h"
#include "platform/CommandLine.h"
#include "platform/Utf8.h"
#include "platform/WinClock.h"

namespace kw {

// One value for the whole process: changing it alters every later SplitToken call, so a caller
// that needs another separator should put the old one back.
char TokenSeparator = ',';
bool KeyValueFound = false;
const char* const NoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const OffOnText[2] = {"off", "on"};
const char* const NoYesText[2] = {"no", "yes"};

double InvSqrt2 = 0;
double InvSqrt3 = 0;
double InvTwoSqrtHalf = 0;
double SqrtHalf = 0;
uint8_t ByteClampTable[769];

// Each thread starts with an empty listener. One assigned on the starting thread is not seen by
// worker threads it launches.
thread_local TThreadProgress ThreadProgress;

void InitAllTools() {
  InvSqrt2 = 1.0 / std::sqrt(2.0);
  InvSqrt3 = 1.0 / std::sqrt(3.0);
  SqrtHalf = std::sqrt(0.5);
  // Uses SqrtHalf, so the line above must run first.
  InvTwoSqrtHalf = 1.0 / (2.0 * SqrtHalf);
  // Index 0 stands for -256 and gives 0, index 300 stands for 44 and gives 44, index 768 stands
  // for 512 and gives 255.
  for (int i = 0; i < 769; ++i) ByteClampTable[i] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
}


// ---- Text helpers -------------------------------------------------------------------------

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Code points of a UTF-8 text (platform/Utf8.h); a byte that is not part of a valid sequence
// stands for itself, mapped above the Unicode range so it never equals a real character.
std::u32string CodePointsKeepingBytes(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // The decoder moves i forward, so the start is remembered to fetch the raw byte if decoding
    // fails.
    const size_t at = i;
    bool valid = true;
    const char32_t cp = DecodeUtf8(s.data(), s.size(), i, &valid);
    // Byte 0xFF becomes 0x1100FF, which AppendCodePoint turns back into 0xFF.
    out.push_back(valid ? cp : 0x110000 + static_cast<unsigned char>(s[at]));
  }
  return out;
}

// An undecodable byte kept by CodePointsKeepingBytes goes back as it was.
void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp >= 0x110000) out += static_cast<char>(cp - 0x110000);
  else AppendUtf8(out, cp);
}

namespace {

// Ordinal comparison after folding ASCII letters; the difference of the first unequal
// characters, else of the lengths.
int32_t CompareFolded(const char* a, size_t na, const char* b, size_t nb) {
  size_t n = std::min(na, nb);
  for (size_t k = 0; k < n; ++k) {
    // Going through unsigned char makes bytes from 0x80 up sort after ASCII instead of turning
    // negative.
    int ca = static_cast<unsigned char>(UpperAscii(a[k]));
    int cb = static_cast<unsigned char>(UpperAscii(b[k]));
    if (ca != cb) return ca - cb;
  }
  // Reached when one text is a prefix of the other: "ab" against "ABC" gives 2 - 3 = -1, so the
  // shorter one comes first.
  return static_cast<int32_t>(na) - static_cast<int32_t>(nb);
}

// Only '/' separates folders here; a backslash stays part of the name.
std::string FileNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes 64 bits because the magnitude of the lowest 32-bit value, 2147483648, does not fit an
// int32_t.
std::string DigitsOf(int64_t magnitude) { return std::to_string(magnitude); }

// Finds the longest common run, then repeats on what lies left of it in both texts and on what
// lies right of it. "WORLD" and "WORD" share "WOR" (3), then "LD" and "D" share 1, giving 4.
// Trying every pair of start positions makes this slow for long texts.
int32_t MatchingCount(const char32_t* a, size_t na, const char32_t* b, size_t nb) {
  if (na == 0 || nb == 0) return 0;
  size_t best = 0, bi = 0, bj = 0;
  for (size_t i = 0; i < na; ++i)
    for (size_t j = 0; j < nb; ++j) {
      size_t k = 0;
      while (i + k < na && j + k < nb && a[i + k] == b[j + k]) ++k;
      // Strictly greater, so among equally long runs the first one found splits the texts. The
      // choice decides what is left for the recursion and so can affect the count.
      if (k > best) {
        best = k;
        bi = i;
        bj = j;
      }
    }
  if (best == 0) return 0;
  int32_t count = static_cast<int32_t>(best);
  if (bi > 0 && bj > 0) count += MatchingCount(a, bi, b, bj);
  if (bi + best < na && bj + best < nb)
    count += MatchingCount(a + bi + best, na - bi - best, b + bj + best, nb - bj - best);
  return count;
}

}  // namespace

std::string UpperCaseAscii(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

std::string LowerCaseAscii(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

int32_t StrToIntDef(const std::string& s, int32_t def) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars accepts a minus but no plus, so the plus is skipped by hand.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return def;  // "+-5" is no number
  }
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, 10);
  // The whole text has to be used up: "12 ", " 12", an empty text and "2147483648" all give the
  // default.
  if (ec != std::errc() || ptr != last) return def;
  return v;
}

bool OpenTextFileRead(std::ifstream& file, const std::string& name) {
  if (file.is_open()) file.close();
  file.clear();
  std::error_code ec;
  // On some systems a directory can be opened as a file and fails only when read, so it is refused
  // beforehand. The error_code form does not throw; if the check itself fails, the open below
  // decides.
  if (std::filesystem::is_directory(name, ec)) return false;
  // Binary mode leaves line endings untouched; ReadTextLine strips the CR itself.
  file.open(name, std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    // Closing a stream that is not open sets its fail bit, so clear has to come after close.
    file.close();
    file.clear();
    return false;
  }
  return true;
}

bool ReadTextLine(std::ifstream& file, std::string& line) {
  if (!std::getline(file, line)) return false;
  // Removes one CR at most. A last line without a line ending is still returned as a line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The whole parameter has to match, including any leading dash or slash.
bool HasCmdLineSwitch(const std::string& text) {
  const std::string wanted = UpperCaseAscii(text);
  for (int i = 1, n = ParamCount(); i <= n; ++i)
    if (UpperCaseAscii(ParamStr(i)) == wanted) return true;
  return false;
}

// The flag tells a missing key from an empty value: "Gain=" sets it and leaves value empty.
// Because value is cleared before line is read, it must not be the same string as line or key.
void GetKeyValue(const std::string& line, const std::string& key, std::string& value) {
  KeyValueFound = false;
  value.clear();
  if (line.empty() || line[0] == '\'') return;
  auto eq = line.find('=');
  if (eq == std::string::npos) return;
  if (CompareFolded(key.data(), key.size(), line.data(), eq) == 0) {
    KeyValueFound = true;
    // The cut is at the first '=', so "a=b=c" gives the value "b=c".
    value = line.substr(eq + 1);
  }
}

void SplitKeyValue(const std::string& line, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  if (line.empty() || line[0] == '\'') return;
  auto eq = line.find('=');
  // Unlike GetKeyValue, a line with nothing after the '=' yields neither key nor value, and
  // KeyValueFound is left alone.
  if (eq == std::string::npos || eq + 1 == line.size()) return;
  key = line.substr(0, eq);
  value = line.substr(eq + 1);
}

// With a comma, "a,b,c" gives token "a" and leaves "b,c". "a," and "a" both leave an empty text,
// so a loop that runs until text is empty does not see an empty last token.
void SplitToken(std::string& text, std::string& token) {
  auto p = text.find(TokenSeparator);
  if (p == std::string::npos) {
    token = std::move(text);
    // A moved-from string has unspecified content, so it is emptied explicitly for callers that
    // test for the end.
    text.clear();
    return;
  }
  token = text.substr(0, p);
  text.erase(0, p + 1);
}

std::string IntToStrPad(int32_t value, int32_t width, char fill) {
  // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  const std::string digits = DigitsOf(magnitude);
  const int32_t count = width - static_cast<int32_t>(digits.size());
  std::string r = value < 0 ? "-" : "";
  // The fill goes between sign and digits: -5 at width 3 with '0' gives "-005", where
  // IntToStrFixed gives "-05".
  if (count > 0) r.append(static_cast<size_t>(count), fill);
  return r + digits;
}

std::string IntToStrFixed(int32_t value, int32_t width, char fill) {
  const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  const std::string digits = DigitsOf(magnitude);
  const int32_t count = width - static_cast<int32_t>(digits.size()) - (value < 0 ? 1 : 0);
  std::string r = value < 0 ? "-" : "";
  if (count > 0) r.append(static_cast<size_t>(count), fill);
  r += digits;
  const size_t keep = width > 0 ? static_cast<size_t>(width) : 0;
  // Cutting from the left can drop the sign: -1234 at width 3 becomes "234". A width of zero or
  // less gives an empty text.
  if (r.size() > keep) r.erase(0, r.size() - keep);
  return r;
}

// The field must have room for high + 1 bytes. Longer text is cut by bytes, which can split a
// multi-byte character.
void StrToCharField(const std::string& text, char* field, int32_t high) {
  if (high < 0) return;
  const size_t size = static_cast<size_t>(high) + 1;
  const size_t n = std::min(text.size(), size);
  std::memcpy(field, text.data(), n);
  for (size_t i = n; i < size; ++i) field[i] = ' ';
}

// Exact, case-sensitive match; the first of several duplicates wins.
int32_t IndexOfStr(const std::string& text, const std::vector<std::string>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int32_t>(i);
  return -1;
}

std::string StripComment(const std::string& text) {
  // The blank is required, so "C#4" stays whole, and so does a text that begins with '#'.
  auto p = text.find(" #");
  return p == std::string::npos ? text : text.substr(0, p);
}

std::string BufToStr(const void* buffer, int32_t count) {
  if (!buffer || count <= 0) return std::string();
  const char* p = static_cast<const char*>(buffer);
  const void* zero = std::memchr(p, 0, static_cast<size_t>(count));
  size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : static_cast<size_t>(count);
  return std::string(p, n);
}

std::string ExtractFileTitle(const std::string& path) {
  std::string name = FileNameOf(path);
  // Searching the file name alone keeps dots in folder names out of it. "a.b.c" becomes "a.b", and
  // ".x" becomes empty.
  auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string ExtractFileNameLower(const std::string& path) { return LowerCaseAscii(FileNameOf(path)); }

int32_t VersionStrToInt(const std::string& text) {
  std::string rest = text;
  uint32_t result = 0;  // wraps like the 32-bit original for absurd parts
  for (int round = 0; round < 3; ++round) {
    std::string part;
    if (round < 2) {
      auto dot = rest.find('.');
      if (dot != std::string::npos) {
        part = rest.substr(0, dot);
        rest.erase(0, dot + 1);
      }
    } else {
      part = rest;
    }
    result += static_cast<uint32_t>(StrToIntDef(part, 0));
    if (round < 2) result *= 1000;
  }
  return static_cast<int32_t>(result);
}

std::string JoinDash(const std::string& a, const std::string& b) {
  if (a.empty() || a == " ") return b;
  return a + " - " + b;
}

std::string TrimSpacesAndTabs(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string TrimBlanksAndControls(const std::string& text) {
  // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and be trimmed as
  // blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

void ReplaceCharPairs(std::string& text, char32_t opening, char32_t closing, char32_t ch) {
  std::string out;
  out.reserve(text.size());
  // Flips at each match, so with an odd number of matches the last replacement is an opening one.
  bool open = true;
  for (char32_t cp : CodePointsKeepingBytes(text)) {
    if (cp == ch) {
      AppendCodePoint(out, open ? opening : closing);
      open = !open;
    } else {
      AppendCodePoint(out, cp);
    }
  }
  text = std::move(out);
}

std::string FormatSecondsMS(double seconds) {
  double a = std::fabs(seconds);
  // Not-a-number shows as zero; huge values stop at the largest whole second we can hold.
  if (!(a == a)) a = 0;
  // Keeps the value below 2^63, where the conversion to int64_t is still defined.
  a = std::min(a, 9.2e18);
  const int64_t s = static_cast<int64_t>(a);
  // Truncated, not rounded, so 59.9996 shows as "59:999" and never needs a carry into the seconds.
  const int32_t ms = static_cast<int32_t>((a - static_cast<double>(s)) * 1000.0);
  std::string r = seconds >= 0 ? "" : "-";  // negative or not a number
  if (s < 60) {
    r += std::to_string(s);
  } else {
    // Minutes are not split into hours: 3725.25 gives "62:05:250".
    r += std::to_string(s / 60);
    r += ':';
    r += IntToStrPad(static_cast<int32_t>(s % 60), 2, '0');
  }
  r += ':';
  r += IntToStrPad(ms, 3, '0');
  return r;
}

std::string FloatToStrDecimals(long double value, int32_t decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Zero or negative decimals skip the rounding altogether; zero does not mean a whole number.
  if (decimals > 0) {
    const long double scale = std::pow(10.0L, static_cast<long double>(decimals));
    const long double scaled = value * scale;
    // Values whose scaled form leaves the 64-bit range already have no such decimals.
    if (std::fabs(scaled) < 9.2e18L) value = static_cast<long double>(std::llrint(scaled)) / scale;
  }
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.17Le", value);  // 18 significant digits
  std::string s(buf);
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.erase(0, 1);
  }
  auto e = s.find('e');
  // Joins the digits around the point and keeps the exponent apart: 125 is printed as
  // 1.25000...e+02 and becomes digits "125" after the trailing zeros go, with exponent 2.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  int exponent = std::atoi(s.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Returned before the sign is added, so a negative value that rounds to zero shows no minus.
  if (digits == "0") return "0";
  const char* point = std::localeconv()->decimal_point;
  // Copied at once because localeconv returns shared storage. The separator follows the C locale,
  // so a reader that expects a dot may not accept the text.
  const std::string sep = point && *point ? point : ".";
  std::string r = negative ? "-" : "";
  // From exponent 18 on, the whole part would need more than the 18 digits available; 1e18 is
  // written "1E18".
  if (exponent >= 18 || exponent < -5) {
    r += digits.substr(0, 1);
    if (digits.size() > 1) r += sep + digits.substr(1);
    r += 'E';
    r += std::to_string(exponent);
  } else if (exponent < 0) {
    r += '0';
    r += sep;
    // 0.03125 has digits "3125" and exponent -2, so one zero goes in between: "0.03125".
    r.append(static_cast<size_t>(-exponent - 1), '0');
    r += digits;
  } else {
    // 1200 has digits "12" and exponent 3, so whole is 4 and two zeros are added. 12.5 has digits
    // "125" and whole 2, giving "12", the separator and "5".
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      r += digits + std::string(whole - digits.size(), '0');
    } else {
      r += digits.substr(0, whole) + sep + digits.substr(whole);
    }
  }
  return r;
}

// Walks both texts in step, one run of digits or non-digits at a time, and stops at the first run
// that differs. "Take 9" precedes "take 10" because the text runs are equal and 9 has fewer digits
// than 10.
int32_t NaturalCompareText(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  const size_t na = a.size(), nb = b.size();
  while (true) {
    if (i >= na && j >= nb) return 0;
    // This applies only when a text ends at a run boundary: "Take" follows "Take2", but precedes
    // "Take two", where the shorter text run decides.
    if (i >= na) return 1;  // an exhausted text sorts after one that goes on
    if (j >= nb) return -1;
    const bool da = IsDigit(a[i]), db = IsDigit(b[j]);
    // Each run holds at least the character it starts at, so both positions advance every round
    // and the loop ends.
    size_t ea = i, eb = j;
    while (ea < na && IsDigit(a[ea]) == da) ++ea;
    while (eb < nb && IsDigit(b[eb]) == db) ++eb;
    if (!da && db) return 1;  // digits before text
    if (da && !db) return -1;
    int32_t r;
    if (!da) {
      r = CompareFolded(a.data() + i, ea - i, b.data() + j, eb - j);
    } else {
      const int32_t d = static_cast<int32_t>(eb - j) - static_cast<int32_t>(ea - i);
      size_t za = i, zb = j;
      while (za < ea && a[za] == '0') ++za;
      while (zb < eb && b[zb] == '0') ++zb;
      // Without leading zeros the longer run is the larger number, so nothing is converted and
      // digit runs of any length cannot overflow.
      r = static_cast<int32_t>(ea - za) - static_cast<int32_t>(eb - zb);
      if (r == 0) r = CompareFolded(a.data() + za, ea - za, b.data() + zb, eb - zb);
      // For "007" and "07", d is 2 - 3 = -1, so "007" comes first. This tie is settled here,
      // before any text after the digits is looked at.
      if (r == 0) r = d;  // more leading zeros sort first
    }
    if (r != 0) return r;
    i = ea;
    j = eb;
  }
}

int32_t MatchingCharCount(const std::string& a, const std::string& b) {
  const std::u32string ua = CodePointsKeepingBytes(a), ub = CodePointsKeepingBytes(b);
  return MatchingCount(ua.data(), ua.size(), ub.data(), ub.size());
}

int32_t NoteNameToKey(const std::string& text) {
  if (text.empty()) return -1;
  const std::string up = UpperCaseAscii(text);
  if (up == "FREE") return -2;
  if (up == "LOCK") return -1;
  std::string name = up;
  // Separates the name from the octave: "C4" is cut to "C", while "C#" keeps both characters.
  if (name.size() == 2 && name[1] != '#') name.resize(1);
  if (name.size() > 2) name.resize(2);
  int32_t index = -1;
  for (int32_t k = 0; k < 12; ++k)
    if (name == NoteNames[k]) index = k;
  // Text without a note name may be a plain key number, so "60" gives 60. That path is not limited
  // to 0..127.
  if (index < 0) return StrToIntDef(text, -1);
  // "C#4" gives index 1 and octave 4, so 1 + 48 = 49. A missing or unreadable octave counts as 0.
  const int32_t octave = StrToIntDef(up.substr(name.size()), 0);
  // Multiplied in 64 bits so a huge octave cannot overflow before the clamp; "G#10" is 128 and
  // becomes 127.
  return static_cast<int32_t>(std::clamp<int64_t>(index + int64_t(12) * octave, 0, 127));
}

bool IsBlackKey(int32_t key) {
  // A C++ remainder takes the sign of the dividend, so adding a multiple of 12 keeps keys down to
  // -1200 usable: -2 becomes 1198, remainder 10, a black key.
  switch ((key + 1200) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

// ---- Numbers ------------------------------------------------------------------------------

int32_t DistanceToRange(int32_t value, int32_t min, int32_t max) {
  if (value < min) return min - value;
  if (value > max) return value - max;
  return 0;
}

// c must not be zero, and the quotient is cut to 32 bits if it does not fit.
int32_t MulDivTrunc(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(int64_t(a) * b / c);
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  // Adding half of c before dividing rounds to nearest: 10 * 3 / 4 is (30 + 2) / 4 = 8.
  return static_cast<int32_t>((int64_t(a) * b + int64_t(static_cast<uint32_t>(c) >> 1)) / c);
}

// The quotient fits 32 bits only when high is below divisor; otherwise its upper bits are lost.
// The divisor must not be zero.
uint32_t UDiv64By32(uint32_t low, uint32_t high, uint32_t divisor) {
  return static_cast<uint32_t>(((uint64_t(high) << 32) | low) / divisor);
}

uint32_t DivModU(uint32_t a, uint32_t b, uint32_t& remainder) {
  remainder = a % b;
  return a / b;
}

int32_t MatchParity(int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a);
  // For odd b, 4 becomes 5 and 5 stays; for even b, 5 becomes 6 and 4 stays. Unsigned arithmetic
  // makes the step past the largest int wrap instead of being undefined.
  return static_cast<int32_t>((b & 1) ? (ua | 1u) : ((ua + 1u) & ~1u));
}

float Min3Single(float a, float b, float c) { return MinSingle(MinSingle(a, b), c); }

float Max3Single(float a, float b, float c) {
  float m = a > b ? a : b;
  return c > m ? c : m;
}

int32_t SignOfDouble(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  // Both zeros and magnitudes below 2^-1042 count as zero. A NaN is reported by its sign bit.
  if (((bits >> 32) & 0x7FFFFFFFu) == 0) return 0;
  return (bits >> 63) ? -1 : 1;
}

int32_t SignNonZero(double x) { return std::signbit(x) ? -1 : 1; }

double HashToUnit(uint32_t v) {
  // The products wrap modulo 2^32. Both multipliers are odd, so each step can be reversed and
  // different v give different hashes.
  const uint32_t h = ((v * 1428303377u) ^ 0x50344601u) * 1659403457u;
  // Dividing by 2^32 - 1 makes exactly 1.0 reachable, unlike NextRandom.
  return static_cast<double>(h) / 4294967295.0;
}

int32_t RoundClampInt32(double x) { return ClampToInt32(RoundClampInt64(x)); }

int64_t RoundClampInt64(double x) {
  if (std::isnan(x)) return 0;
  double r = std::nearbyint(x);
  // As a double this limit is 2^63, the first value that does not fit. It must be caught here
  // because an out-of-range conversion is undefined.
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

// Keeps no state, so the same pair of words gives the same number on any thread. Each of the four
// rounds mixes one half with the constants, combines it with the other half and swaps the two.
float PsdesRandom(uint32_t w1, uint32_t w2) {
  static const uint32_t c1[4] = {0xBAA96887u, 0x1E17D32Cu, 0x03BCDC3Cu, 0x0F33D1B2u};
  static const uint32_t c2[4] = {0x4B0F3B58u, 0xE874F0C3u, 0x6955C5A6u, 0x55A7CA46u};
  uint32_t right = w1, left = w2;
  for (int i = 0; i < 4; ++i) {
    const uint32_t swap = right;
    const uint32_t ia = right ^ c1[i];
    const uint32_t lo = ia & 0xFFFFu, hi = ia >> 16;
    const uint32_t ib = lo * lo + ~(hi * hi);
    right = left ^ ((((ib >> 16) | ((ib & 0xFFFFu) << 16)) ^ c2[i]) + lo * hi);
    left = swap;
  }
  // The low 23 bits become the fraction of a float in [1, 2), and subtracting 1 moves it to [0,
  // 1). Bits 0x400000 give 1.5 - 1 = 0.5.
  return std::bit_cast<float>(0x3F800000u | (right & 0x007FFFFFu)) - 1.0f;
}

uint32_t RandSeed = 0;
namespace {
bool gRandSeeded = false;  // seeded on first use, after every module's clock exists
}  // namespace

void SetRandSeed(uint32_t seed) {
  RandSeed = seed;
  // Without this flag the first NextRandom call would replace the chosen seed, so a repeatable
  // sequence has to start through SetRandSeed and not by writing RandSeed.
  gRandSeeded = true;
}

double NextRandom() {
  if (!gRandSeeded) RandomizeSeed();
  RandSeed = RandSeed * 134775813u + 1u;
  return RandSeed / 4294967296.0;
}

void RandomizeSeed() {
  int64_t count = 0;
  // Falls back to the tick count when the counter cannot be read.
  SetRandSeed(QueryPerformanceCounter(&count) ? static_cast<uint32_t>(count) : GetTickCount());
}

// ---- Memory, buffers, atomics -------------------------------------------------------------

// The vector library's byte routines take over here once they are bound; these are the
// plain forms they replace.
void MoveMem(const void* source, void* dest, size_t count) {
  // The count test lets callers pass null pointers with a zero size, which memmove does not allow.
  // Source comes first here, the reverse of memmove.
  if (count) std::memmove(dest, source, count);
}

void ZeroMem(void* dest, size_t count) {
  if (count) std::memset(dest, 0, count);
}

// The two ranges must not overlap.
void SwapMem(void* a, void* b, size_t count) {
  auto* pa = static_cast<uint8_t*>(a);
  std::swap_ranges(pa, pa + count, static_cast<uint8_t*>(b));
}

// Can be called again on an emptied buffer, since free accepts null and both fields are reset.
void FreeBuffer(TScratchBuffer& buffer) {
  std::free(buffer.Data);
  buffer.Data = nullptr;
  buffer.Capacity = 0;
}

void* EnsureBuffer(TScratchBuffer& buffer, int32_t size) {
  // A request for 1000 bytes allocates 1512, so a later one for 1500 reuses the block and one for
  // 1600 replaces it. On an empty buffer a size of zero or less returns null.
  if (buffer.Capacity < size) {
    // Pointers from earlier calls become invalid here. Freeing first also leaves the buffer empty
    // but consistent if one of the throws below is taken.
    FreeBuffer(buffer);
    // Added in 64 bits so that a size near the int32_t limit ends in bad_alloc instead of wrapping
    // to a negative capacity.
    const int64_t capacity = int64_t(size) + 512;
    if (capacity > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    buffer.Data = std::malloc(static_cast<size_t>(capacity));
    if (!buffer.Data) throw std::bad_alloc();
    buffer.Capacity = static_cast<int32_t>(capacity);
  }
  return buffer.Data;
}

int32_t InterlockedIncr(int32_t& counter) { return std::atomic_ref<int32_t>(counter).fetch_add(1) + 1; }
// Works from the value this very call replaced, so when several threads count down to zero, just
// one of them gets 0.
int32_t InterlockedDecr(int32_t& counter) { return std::atomic_ref<int32_t>(counter).fetch_sub(1) - 1; }
int32_t InterlockedFetchAdd(int32_t& counter, int32_t n) {
  return std::atomic_ref<int32_t>(counter).fetch_add(n);
}

// Nothing to do here or in ReadLockDone: the shared_mutex is set up and torn down with the struct
// that holds it.
void ReadLockInit(TMultiReadLock&) {}
// The lock is not recursive. A thread holding it for reading must end that before calling
// WriteLockBegin, or it waits for itself.
void ReadLockBegin(TMultiReadLock& lock) { lock.Lock.lock_shared(); }
void ReadLockEnd(TMultiReadLock& lock) { lock.Lock.unlock_shared(); }
void WriteLockBegin(TMultiReadLock& lock) { lock.Lock.lock(); }
void WriteLockEnd(TMultiReadLock& lock) { lock.Lock.unlock(); }
void ReadLockDone(TMultiReadLock&) {}

// ---- Progress -----------------------------------------------------------------------------

void DoProgress(void* sender, int32_t position, int32_t total) {
  // The listener runs on the calling thread, before the work goes on.
  if (ThreadProgress.OnProgress) ThreadProgress.OnProgress(sender, position, total);
}

void DoProgressText(void* sender, const std::string& caption, int32_t position, int32_t total) {
  if (!ThreadProgress.OnProgress) return;
  // Set before the call so the listener can read it from ThreadProgress. It stays there, so later
  // DoProgress reports still find this caption.
  ThreadProgress.Caption = caption;
  ThreadProgress.OnProgress(sender, position, total);
}

}  // namespace kw
