/*
 * Checks the free functions of the core tools: texts, note names, numbers, memory, locks, progress
 * reports, the command line and text files. Most tests run a table of inputs and expected results
 * through one loop, and a label or the input itself names the row that fails. The others go step
 * by step, because the result depends on what was called before. KeyValueFound, ThreadProgress and
 * the command line are state outside the tests, so the tests that use them set them first.
 */
#include "core/AllTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/CommandLine.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Got is computed while the table is being built, so all calls of a table have run before the
// first row is compared. A function that changes its argument must therefore be called before the
// table.
struct TTextCase {
  const char* What;
  std::string Got;
  std::string Expected;
};

void CheckTable(const std::vector<TTextCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;
}

std::string Int(int64_t v) { return std::to_string(v); }
// Reduces a comparison result to its sign, so a table does not depend on its size.
std::string Sign(int32_t v) { return v < 0 ? "<" : v > 0 ? ">" : "="; }

TEST(AllTools, AcceptanceTable) {
  // Padding counts digits only, so -5 at width 3 gets three digits plus the sign. The fixed form
  // counts the sign too and keeps the rightmost characters: -5 becomes -05 and 12345 becomes 345.
  // Seconds are cut, not rounded, which keeps 59.9999 below the minute. A version is 12 * 1000000
  // + 3 * 1000 + 45 = 12003045.
  CheckTable({
      {"IntToStrPad(-5,3,'0')", IntToStrPad(-5, 3, '0'), "-005"},
      {"IntToStrFixed(-5,3,'0')", IntToStrFixed(-5, 3, '0'), "-05"},
      {"IntToStrFixed(12345,3,'0')", IntToStrFixed(12345, 3, '0'), "345"},
      {"NaturalCompareText(file2,file10)", Sign(NaturalCompareText("file2", "file10")), "<"},
      {"NaturalCompareText(file10,file2)", Sign(NaturalCompareText("file10", "file2")), ">"},
      {"NoteNameToKey(c#4)", Int(NoteNameToKey("c#4")), "49"},
      {"NoteNameToKey(G10)", Int(NoteNameToKey("G10")), "-1"},
      {"NoteNameToKey(D#10)", Int(NoteNameToKey("D#10")), "123"},
      {"FormatSecondsMS(59.9999)", FormatSecondsMS(59.9999), "59:999"},
      {"FormatSecondsMS(60.0)", FormatSecondsMS(60.0), "1:00:000"},
      {"VersionStrToInt(12.3.45)", Int(VersionStrToInt("12.3.45")), "12003045"},
  });
}

TEST(AllTools, PaddedNumberTexts) {
  // The lowest int has no positive counterpart in 32 bits, yet its ten digits must still be padded
  // to twelve. Cutting -123 to three characters removes the sign and leaves 123.
  CheckTable({
      {"pad positive", IntToStrPad(7, 3, ' '), "  7"},
      {"pad wider than width", IntToStrPad(12345, 3, '0'), "12345"},
      {"pad zero width", IntToStrPad(-12, 0, '0'), "-12"},
      {"pad lowest int", IntToStrPad(std::numeric_limits<int32_t>::min(), 12, '0'), "-002147483648"},
      {"fixed positive", IntToStrFixed(7, 3, '0'), "007"},
      {"fixed negative cut", IntToStrFixed(-12345, 3, '0'), "345"},
      {"fixed negative exact", IntToStrFixed(-12, 3, '0'), "-12"},
      {"fixed negative cut sign", IntToStrFixed(-123, 3, '0'), "123"},
  });
}

TEST(AllTools, TokensAndKeyValues) {
  struct TSplit {
    std::string Text, Token, Rest;
  };
  for (const auto& c : std::vector<TSplit>{{"a,b", "a", "b"}, {"abc", "abc", ""}, {",x", "", "x"}, {"", "", ""}}) {
    // The token starts as junk so that a call which leaves it untouched fails, even for empty
    // text.
    std::string text = c.Text, token = "junk";
    // Works in place: the part before the comma moves to the token and the text keeps the rest.
    // Without a comma the whole text is the token and nothing remains.
    SplitToken(text, token);
    EXPECT_EQ(token, c.Token) << c.Text;
    EXPECT_EQ(text, c.Rest) << c.Text;
  }

  struct TKeyValue {
    std::string Line, Key, Value;
  };
  // The first = splits the line, so a=b=c has the value b=c, and blanks are kept. An empty value
  // clears the key as well, while an empty key keeps its value. A leading apostrophe makes the
  // line yield nothing.
  for (const auto& c : std::vector<TKeyValue>{{"key=", "", ""},
                                              {"'a=b", "", ""},
                                              {"a=b=c", "a", "b=c"},
                                              {"novalue", "", ""},
                                              {"=x", "", "x"},
                                              {" k = v", " k ", " v"}}) {
    std::string key = "junk", value = "junk";
    SplitKeyValue(c.Line, key, value);
    EXPECT_EQ(key, c.Key) << c.Line;
    EXPECT_EQ(value, c.Value) << c.Line;
  }

  struct TGet {
    std::string Line, Key;
    bool Found;
    std::string Value;
  };
  // Unlike SplitKeyValue, a key with an empty value counts as found here. Case does not matter but
  // blanks do, so "Name " is not "name".
  for (const auto& c : std::vector<TGet>{{"Name = x", "name", false, ""},
                                         {"Name=x", "nAME", true, "x"},
                                         {"Name=", "Name", true, ""},
                                         {"'Name=x", "Name", false, ""},
                                         {"Name", "Name", false, ""},
                                         {"", "", false, ""}}) {
    std::string value = "junk";
    // Set to the opposite of the expected result, so the call has to write the flag itself.
    KeyValueFound = !c.Found;
    GetKeyValue(c.Line, c.Key, value);
    EXPECT_EQ(KeyValueFound, c.Found) << c.Line;
    EXPECT_EQ(value, c.Value) << c.Line;
  }
}

TEST(AllTools, SmallTextHelpers) {
  std::string pairs = "a|b|c|d";
  // Marks are replaced in turn by the first and the second character, so the third mark gets the
  // first one again. The expected glyph text in the table is split after each glyph, because a hex
  // escape would take a following b, c or d as one more digit.
  ReplaceCharPairs(pairs, 0xE411, 0xE4FF, U'|');
  std::string ascii = "say \"hi\" and \"bye\"";
  ReplaceCharPairs(ascii, U'<', U'>', U'"');
  std::vector<std::string> list = {"one", "Two", "two"};
  // The last argument is the highest index, not the size: 5 fills six characters. The field is
  // padded with blanks and gets no terminator, so it is read back with an explicit length.
  char field[6];
  StrToCharField("abc", field, 5);
  char shortField[2];
  StrToCharField("abcdef", shortField, 1);
  const char buf[] = {'a', 'b', 0, 'c'};
  // WIKIMEDIA and WIKIMANIA share WIKIM and IA, which makes 7. The accented letters begin with the
  // same UTF-8 byte, yet only the three plain letters count, so characters are compared whole.
  CheckTable({
      {"ReplaceCharPairs glyphs", pairs, "a\xEE\x90\x91" "b\xEE\x93\xBF" "c\xEE\x90\x91" "d"},
      {"ReplaceCharPairs ascii", ascii, "say <hi> and <bye>"},
      {"IndexOfStr case-sensitive", Int(IndexOfStr("two", list)), "2"},
      {"IndexOfStr missing", Int(IndexOfStr("three", list)), "-1"},
      {"StrToCharField pads", std::string(field, 6), "abc   "},
      {"StrToCharField cuts", std::string(shortField, 2), "ab"},
      {"BufToStr stops at zero", BufToStr(buf, 4), "ab"},
      {"BufToStr count", BufToStr(buf, 1), "a"},
      {"StripComment", StripComment("value # note # more"), "value"},
      {"StripComment hash without blank", StripComment("a#b"), "a#b"},
      {"JoinDash", JoinDash("Artist", "Title"), "Artist - Title"},
      {"JoinDash blank", JoinDash(" ", "Title"), "Title"},
      {"JoinDash empty", JoinDash("", "Title"), "Title"},
      {"ExtractFileTitle", ExtractFileTitle("/a/b.c/song.final.kwp"), "song.final"},
      {"ExtractFileTitle no ext", ExtractFileTitle("/a/b.c/README"), "README"},
      {"ExtractFileNameLower", ExtractFileNameLower("/Data/Kick DRUM.WAV"), "kick drum.wav"},
      {"MatchingCharCount classic", Int(MatchingCharCount("WIKIMEDIA", "WIKIMANIA")), "7"},
      {"MatchingCharCount by character", Int(MatchingCharCount("caf\xC3\xA9", "caf\xC3\xA8")), "3"},
      {"MatchingCharCount case-sensitive", Int(MatchingCharCount("ABC", "abc")), "0"},
      {"MatchingCharCount empty", Int(MatchingCharCount("", "")), "0"},
      {"OffOnText", std::string(OffOnText[1]) + NoYesText[0], "onno"},
  });
}

TEST(AllTools, NaturalOrder) {
  struct TCase {
    const char* A;
    const char* B;
    const char* Expected;  // sign of compare(A, B)
  };
  // Runs of digits compare by value, so 2 comes before 10. At equal value the run with more
  // leading zeros comes first. A text that ends early sorts after the longer one, which is why
  // "abc" follows "abc1" and the empty text follows "a".
  for (const auto& c : std::vector<TCase>{{"file2", "file10", "<"},
                                          {"a01", "a1", "<"},
                                          {"abc", "abc1", ">"},
                                          {"ABC", "abc", "="},
                                          {"a2b", "a2c", "<"},
                                          {"1x", "x", "<"},
                                          {"007", "7", "<"},
                                          {"x99", "x100", "<"},
                                          {"", "", "="},
                                          {"", "a", ">"}}) {
    EXPECT_EQ(Sign(NaturalCompareText(c.A, c.B)), c.Expected) << c.A << " vs " << c.B;
    // Swapping the arguments must turn the sign around; std::sort below relies on such a
    // consistent order.
    EXPECT_EQ(Sign(-NaturalCompareText(c.B, c.A)), c.Expected) << c.B << " vs " << c.A;
  }
  std::vector<std::string> names = {"take10", "Take2", "take1", "take02", "take"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalCompareText(a, b) < 0; });
  // The rules combine here: "take02" precedes "Take2" because of its zero, and plain "take" comes
  // last because it ends first.
  EXPECT_EQ(names, (std::vector<std::string>{"take1", "take02", "Take2", "take10", "take"}));
}

TEST(AllTools, NoteNames) {
  struct TCase {
    const char* Text;
    int32_t Key;
  };
  // A key is the octave times 12 plus the semitone, so G9 is 108 + 7 = 115; a plain number is the
  // key itself. Octave 10 is refused for natural notes but taken after a sharp, where the result
  // is limited to 0..127: A#10 would be 130 and gives 127, C#-1 would be -11 and gives 0. The word
  // "free" has its own result, -2.
  for (const auto& c : std::vector<TCase>{{"C4", 48},   {"C#4", 49}, {"B9", 119},  {"60", 60},   {"C10", -1},
                                          {"c", 0},     {"C#", 1},   {"free", -2}, {"Lock", -1}, {"", -1},
                                          {"X4", -1},   {"G9", 115}, {"A#10", 127}, {"C#-1", 0}, {"E3", 40}}) {
    EXPECT_EQ(NoteNameToKey(c.Text), c.Key) << c.Text;
  }
  std::string blackKeys;
  // Starts below zero because a plain remainder would be negative there; both octaves must show
  // the same pattern.
  for (int key = -12; key < 12; ++key) blackKeys += IsBlackKey(key) ? 'b' : 'w';
  EXPECT_EQ(blackKeys, "wbwbwwbwbwbwwbwbwwbwbwbw");
}

TEST(AllTools, TimeAndVersionTexts) {
  // Minutes are not folded into hours, so 3601 seconds read 60:01:000. In a version the last part
  // counts as units and the first of several as millions: 1.2 gives 1000002 but a lone 5 gives 5.
  // A part that is no number counts as 0.
  CheckTable({
      {"FormatSecondsMS 5.25", FormatSecondsMS(5.25), "5:250"},
      {"FormatSecondsMS 83.5", FormatSecondsMS(83.5), "1:23:500"},
      {"FormatSecondsMS -0.5", FormatSecondsMS(-0.5), "-0:500"},
      {"FormatSecondsMS hour", FormatSecondsMS(3601.0), "60:01:000"},
      {"FormatSecondsMS NaN", FormatSecondsMS(std::nan("")), "-0:000"},
      {"VersionStrToInt 1.2", Int(VersionStrToInt("1.2")), "1000002"},
      {"VersionStrToInt 5", Int(VersionStrToInt("5")), "5"},
      {"VersionStrToInt junk part", Int(VersionStrToInt("12.x.3")), "12000003"},
      {"VersionStrToInt empty", Int(VersionStrToInt("")), "0"},
  });
}

TEST(AllTools, FloatTexts) {
  // 1.25 is exact in binary, so it is a real tie and goes to the even digit, 1.2. Zero decimals
  // means no rounding at all, not a whole number. Trailing zeros are dropped, and negative zero
  // loses its sign.
  CheckTable({
      {"ties to even", FloatToStrDecimals(1.25L, 1), "1.2"},
      {"rounds", FloatToStrDecimals(1.0L / 3.0L, 2), "0.33"},
      {"no decimals asked", FloatToStrDecimals(2.5L, 0), "2.5"},
      {"whole", FloatToStrDecimals(100.0L, 2), "100"},
      {"negative", FloatToStrDecimals(-3.14159L, 3), "-3.142"},
      {"small", FloatToStrDecimals(0.00012L, 0), "0.00012"},
      {"tiny goes scientific", FloatToStrDecimals(1.5e-7L, 0), "1.5E-7"},
      {"huge goes scientific and keeps its value", FloatToStrDecimals(1e20L, 2), "1E20"},
      {"zero", FloatToStrDecimals(-0.0L, 2), "0"},
      {"not a number", FloatToStrDecimals(std::numeric_limits<long double>::quiet_NaN(), 1), "NAN"},
  });
}

TEST(AllTools, IntegerArithmetic) {
  struct TCase {
    const char* What;
    // 64 bits wide so that unsigned results such as 0x80000000 are not read as negative and
    // 0x1FFFFFFFE is not cut.
    int64_t Got, Expected;
  };
  uint32_t remainder = 0;
  // Runs ahead of the table, which reads the remainder this call writes.
  const uint32_t quotient = DivModU(17, 5, remainder);
  // The upper limit is applied last, so ClampInt(5, 10, 0) gives 0, whereas IsBetween takes its
  // bounds in either order. UDiv64By32 takes the low word first: (0, 1, 2) is 2^32 / 2. A shift
  // count of 34 acts as 34 mod 32 = 2. MatchParity adds one when the parities differ, so 5 against
  // 2 gives 6 and -4 against 1 gives -3.
  for (const auto& c : std::vector<TCase>{
           {"MulDivRound(7,1,2)", MulDivRound(7, 1, 2), 4},
           {"MulDivTrunc(-7,1,2)", MulDivTrunc(-7, 1, 2), -3},
           {"MulDivTrunc 64-bit product", MulDivTrunc(100000, 100000, 1000), 10000000},
           {"MulDivRound 64-bit product", MulDivRound(2000000000, 3, 7), 857142857},
           {"ClampInt max wins", ClampInt(5, 10, 0), 0},
           {"ClampInt low", ClampInt(-5, 0, 10), 0},
           {"IsBetween reversed", IsBetween(5, 10, 0), 1},
           {"IsBetween outside", IsBetween(11, 10, 0), 0},
           {"IsInRange", IsInRange(10, 0, 10), 1},
           {"DistanceToRange below", DistanceToRange(-3, 0, 10), 3},
           {"DistanceToRange above", DistanceToRange(14, 0, 10), 4},
           {"DistanceToRange inside", DistanceToRange(4, 0, 10), 0},
           {"UDiv64By32", UDiv64By32(0, 1, 2), 0x80000000LL},
           {"DivModU quotient", quotient, 3},
           {"DivModU remainder", remainder, 2},
           {"SarInt negative", SarInt(-16, 2), -4},
           {"SarInt count mod 32", SarInt(-16, 34), -4},
           {"TwoPow32Div", TwoPow32Div(3), 1431655765},
           {"UMul64", static_cast<int64_t>(UMul64(0xFFFFFFFFu, 2)), 0x1FFFFFFFELL},
           {"MatchParity up to even", MatchParity(5, 2), 6},
           {"MatchParity even stays", MatchParity(4, -2), 4},
           {"MatchParity to odd", MatchParity(4, 7), 5},
           {"MatchParity negative odd", MatchParity(-4, 1), -3},
           {"MinOfInt", MinOfInt(-1, 1), -1},
           {"MaxOfInt", MaxOfInt(-1, 1), 1},
       }) {
    EXPECT_EQ(c.Got, c.Expected) << c.What;
  }
}

TEST(AllTools, FloatArithmetic) {
  EXPECT_EQ(ClampSingle(2.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(ClampSingle(-2.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(Min3Single(3.0f, -1.0f, 2.0f), -1.0f);
  EXPECT_EQ(Max3Single(3.0f, -1.0f, 5.0f), 5.0f);
  EXPECT_EQ(MinSingle(3.0f, 2.0f), 2.0f);

  struct TSign {
    double X;
    int32_t Of, NonZero;
  };
  // SignOfDouble calls this zero although it is not, so the upper half decides. The denormal
  // 1e-310 still has bits in that half and counts as positive. SignNonZero goes by the sign bit,
  // hence -1 for -0.0.
  const double tiny = std::bit_cast<double>(uint64_t(0x00000000FFFFFFFFull));  // zero upper half
  for (const auto& c : std::vector<TSign>{{1.5, 1, 1}, {-1.5, -1, -1}, {0.0, 0, 1}, {-0.0, 0, -1},
                                          {tiny, 0, 1}, {-tiny, 0, -1}, {1e-310, 1, 1}}) {
    EXPECT_EQ(SignOfDouble(c.X), c.Of) << c.X;
    EXPECT_EQ(SignNonZero(c.X), c.NonZero) << c.X;
  }

  for (uint32_t v : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    const double h = HashToUnit(v);
    EXPECT_GE(h, 0.0);
    EXPECT_LE(h, 1.0);
  }
  EXPECT_NE(HashToUnit(1), HashToUnit(2));
}

// The published test values of the pseudo-DES hash: (left, right) in, right word out.
TEST(AllTools, PsdesRandomMatchesThePublishedHash) {
  struct TCase {
    uint32_t Left, Right, RightOut;
  };
  for (const auto& c : std::vector<TCase>{{1, 1, 0x509C0C23u},
                                          {1, 99, 0xA66CB41Au},
                                          {99, 1, 0x64300984u},
                                          {99, 99, 0x59BA89EBu}}) {
    // The low 23 bits of the hash become the fraction of a float in [1, 2), and subtracting 1
    // moves it to [0, 1). Both steps are exact, so the results can be compared for equality.
    const float expected = std::bit_cast<float>(0x3F800000u | (c.RightOut & 0x7FFFFFu)) - 1.0f;
    // The right word is passed first, the reverse of the order in the table.
    const float got = PsdesRandom(c.Right, c.Left);
    EXPECT_EQ(got, expected) << c.Left << "," << c.Right;
    EXPECT_GE(got, 0.0f);
    EXPECT_LT(got, 1.0f);
  }
}

TEST(AllTools, LoadTimeConstants) {
  EXPECT_DOUBLE_EQ(InvSqrt2 * InvSqrt2, 0.5);
  EXPECT_DOUBLE_EQ(InvSqrt3 * InvSqrt3, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(SqrtHalf * SqrtHalf, 0.5);
  EXPECT_DOUBLE_EQ(InvTwoSqrtHalf, InvSqrt2);
  for (int v : {-256, -1, 0, 1, 128, 255, 256, 512})
    EXPECT_EQ(ByteClampTable[v + 256], std::clamp(v, 0, 255)) << v;
}

TEST(AllTools, MemoryHelpers) {
  char text[] = "abcdefgh";
  // The source comes first. A plain byte loop from the front would read bytes it had already
  // overwritten and give "abababgh".
  MoveMem(text, text + 2, 4);  // overlapping, forward
  EXPECT_STREQ(text, "ababcdgh");
  ZeroMem(text + 6, 2);
  // Both strings need an explicit length, since the text now ends in two zero bytes.
  EXPECT_EQ(std::string(text, 8), std::string("ababcd\0\0", 8));
  char a[] = "1234", b[] = "wxyz";
  SwapMem(a, b, 3);
  EXPECT_STREQ(a, "wxy4");
  EXPECT_STREQ(b, "123z");
}

TEST(AllTools, ScratchBufferGrowsWithHeadroomAndNeverShrinks) {
  TScratchBuffer buf;
  void* first = EnsureBuffer(buf, 100);
  ASSERT_NE(first, nullptr);
  // A new block gets 512 bytes more than asked for: 100 + 512 = 612.
  EXPECT_EQ(buf.Capacity, 612);
  EXPECT_EQ(EnsureBuffer(buf, 612), first);  // equal to the capacity: kept
  EXPECT_EQ(EnsureBuffer(buf, 10), first);   // smaller: kept
  EXPECT_EQ(buf.Capacity, 612);
  // One byte beyond the capacity forces a new block, after which the old pointer must not be used.
  EnsureBuffer(buf, 613);
  EXPECT_EQ(buf.Capacity, 613 + 512);
  static_cast<char*>(buf.Data)[613 + 511] = 1;  // the whole block is usable
  FreeBuffer(buf);
  EXPECT_EQ(buf.Data, nullptr);
  EXPECT_EQ(buf.Capacity, 0);
  // Adding the headroom to this size would exceed int32_t, so the request has to fail and leave
  // the buffer empty.
  EXPECT_THROW(EnsureBuffer(buf, std::numeric_limits<int32_t>::max()), std::bad_alloc);
  EXPECT_EQ(buf.Data, nullptr);
}

TEST(AllTools, LockedCountersCountEveryStep) {
  int32_t counter = 0;
  EXPECT_EQ(InterlockedIncr(counter), 1);
  EXPECT_EQ(InterlockedDecr(counter), 0);
  // Returns the value before the addition, whereas the two calls above return the new value.
  EXPECT_EQ(InterlockedFetchAdd(counter, 5), 0);
  EXPECT_EQ(counter, 5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        InterlockedIncr(counter);
        InterlockedFetchAdd(counter, 2);
        InterlockedDecr(counter);
      }
    });
  for (auto& t : threads) t.join();
  // Each round adds 1 + 2 - 1 = 2, so the total is 40005; a lost update would show as a different
  // number.
  EXPECT_EQ(counter, 5 + 4 * 5000 * 2);
}

TEST(AllTools, AtomicCopy64NeverTearsAValue) {
  alignas(8) int64_t shared = 0;
  // All bits clear or all bits set: a value put together from two halves, such as
  // 0x00000000FFFFFFFF, would be neither.
  const int64_t patterns[2] = {0, -1};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) AtomicCopy64(patterns[i & 1], shared);
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    alignas(8) int64_t seen;
    AtomicCopy64(shared, seen);
    if (seen != 0 && seen != -1) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  double d = 0, from = -2.5;
  AtomicCopy64(from, d);
  EXPECT_EQ(d, -2.5);
}

TEST(AllTools, MultiReadLockAdmitsSeveralReaders) {
  TMultiReadLock lock;
  ReadLockInit(lock);
  ReadLockBegin(lock);
  bool otherRead = false;
  std::thread reader([&] {  // would block forever if readers excluded each other
    ReadLockBegin(lock);
    otherRead = true;
    ReadLockEnd(lock);
  });
  // Joined while this thread still holds its own read lock; releasing it earlier would let the
  // test pass even if readers excluded each other.
  reader.join();
  EXPECT_TRUE(otherRead);
  ReadLockEnd(lock);
  WriteLockBegin(lock);
  EXPECT_FALSE(lock.Lock.try_lock_shared());
  WriteLockEnd(lock);
  ReadLockDone(lock);
}

TEST(AllTools, ProgressReportsGoToTheCallingThreadsListener) {
  // Starts from a fresh state, as an earlier test on this thread may have left a listener or
  // caption.
  ThreadProgress = TThreadProgress();
  ThreadProgress.Caption = "old";
  DoProgressText(nullptr, "new", 1, 2);  // no listener: caption untouched
  EXPECT_EQ(ThreadProgress.Caption, "old");

  std::vector<std::string> heard;
  int sender = 0;
  ThreadProgress.OnProgress = [&](void* s, int32_t pos, int32_t total) {
    heard.push_back(ThreadProgress.Caption + " " + std::to_string(pos) + "/" + std::to_string(total) +
                    (s == &sender ? " me" : ""));
  };
  DoProgressText(&sender, "Loading: kick.wav", 3, 10);
  // Passes no caption, so the listener hears the one set by the call before.
  DoProgress(&sender, 4, 10);
  std::thread other([] {
    EXPECT_FALSE(ThreadProgress.OnProgress);  // a new thread starts without a listener
    DoProgressText(nullptr, "elsewhere", 0, 0);
    EXPECT_EQ(ThreadProgress.Caption, "");
  });
  other.join();
  EXPECT_EQ(heard, (std::vector<std::string>{"Loading: kick.wav 3/10 me", "Loading: kick.wav 4/10 me"}));
  // The listener refers to locals of this test, so it must be gone before they are.
  ThreadProgress = TThreadProgress();
}

TEST(AllTools, CommandLineSwitchesMatchWholeParametersOnly) {
  SetCommandLineForTest({"/opt/veldane/veldane", "/setup", "My Song.kwp"});
  EXPECT_TRUE(HasCmdLineSwitch("/Setup"));
  EXPECT_TRUE(HasCmdLineSwitch("my song.KWP"));
  EXPECT_FALSE(HasCmdLineSwitch("/Set"));
  EXPECT_FALSE(HasCmdLineSwitch("/opt/veldane/veldane"));  // the program path is no parameter
  SetCommandLineForTest({"/opt/veldane/veldane"});
  // With no parameters at all, even the empty text finds no match.
  EXPECT_FALSE(HasCmdLineSwitch(""));
  ResetCommandLine();
}

TEST(AllTools, TextFilesOpenForReading) {
  test::TTempDir dir;
  {
    std::ofstream out(dir.File("layout.scr"));
    // One line ends in CR LF and the last has no line end; neither may show in the text that is
    // read.
    out << "Key=Value\r\nLast";
  }
  std::ifstream in;
  EXPECT_FALSE(OpenTextFileRead(in, dir.File("missing.scr")));
  EXPECT_FALSE(in.is_open());
  EXPECT_FALSE(OpenTextFileRead(in, dir.Path()));  // a folder is no text file
  ASSERT_TRUE(OpenTextFileRead(in, dir.File("layout.scr")));
  std::string line;
  ASSERT_TRUE(ReadTextLine(in, line));
  EXPECT_EQ(line, "Key=Value");
  ASSERT_TRUE(ReadTextLine(in, line));
  EXPECT_EQ(line, "Last");
  EXPECT_FALSE(ReadTextLine(in, line));
}

TEST(AllTools, IntegerTextConversion) {
  struct TCase {
    const char* Text;
    int32_t Value;
  };
  // The whole text must be a number with at most one sign. A leading blank, a trailing letter or a
  // value one above the int32_t maximum gives the default, 99.
  for (const auto& c : std::vector<TCase>{{"-5", -5}, {"+7", 7}, {"abc", 99}, {"", 99}, {"12a", 99},
                                          {" 1", 99}, {"2147483647", 2147483647}, {"2147483648", 99},
                                          {"+-1", 99}}) {
    EXPECT_EQ(StrToIntDef(c.Text, 99), c.Value) << c.Text;
  }
}

}  // namespace
}  // namespace kw
