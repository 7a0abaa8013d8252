/*
 * Pins the byte form of an event stream: events are written to a memory stream, compared byte for
 * byte and read back. The id decides the size of the value: one byte for the low ids, two from 64,
 * four from 128, and from 192 a length in seven-bit groups with its payload. Reading goes in a
 * cycle: Next takes in an event, its value or payload is looked at, and SkipPayload moves on to
 * the following one. Other cases cut or damage the bytes and expect the reader to stop.
 */
#include "song/FileTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kw {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are taken while the writer still exists, so a write has to reach the stream before it
// returns.
Bytes Written(const std::function<void(TEventsHandler_Write&)>& write) {
  TMemoryStream stream;
  TEventsHandler_Write w(stream);
  write(w);
  return stream.Bytes();
}

TEST(EventStream, LengthsAreSevenBitGroupsLowFirst) {
  const struct {
    uint64_t Length;
    // 300 is 10 0101100 in binary: the low seven bits 0x2C go first with the top bit set for
    // "more", giving 0xAC, then 0x02.
    Bytes Encoded;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {16384, {0x80, 0x80, 0x01}},
      {0xFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](TEventsHandler_Write& w) { w.WriteVarLength(c.Length); }), c.Encoded) << c.Length;

    uint8_t buf[10];
    uint8_t* out = buf;
    WriteVarInt(out, c.Length);
    EXPECT_EQ(Bytes(buf, out), c.Encoded);
    const uint8_t* in = c.Encoded.data();
    EXPECT_EQ(static_cast<uint32_t>(ReadVarInt(in, c.Encoded.data() + c.Encoded.size())),
              static_cast<uint32_t>(c.Length));
    EXPECT_EQ(in, c.Encoded.data() + c.Encoded.size());
  }
}

TEST(EventStream, CheckEventsAcceptsWholeEventsOnly) {
  // Five groups hold 35 bits, enough for a 32-bit length; a sixth is refused even when, as in the
  // last case, it adds nothing.
  const struct {
    const char* What;
    Bytes Data;
    bool Whole;
  } cases[] = {
      {"nothing", {}, true},
      {"a byte, a word, a double word", {1, 9, 64, 1, 2, 128, 1, 2, 3, 4}, true},
      {"a data event of 0 and of 2 bytes", {192, 0, 200, 2, 7, 7}, true},
      {"a lone id at the end", {1, 9, 2}, false},
      {"a word cut short", {64, 1}, false},
      {"a length past the end", {200, 3, 7, 7}, false},
      {"a length cut short", {200, 0x80}, false},
      {"six length groups", {200, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.Data);
    TEventsHandler_Read r(stream);
    EXPECT_EQ(r.CheckEvents(0, r.Size), c.Whole) << c.What;
  }
  // Reading stops where it is told: an event across that point is not read.
  TMemoryStream stream(Bytes{1, 9, 64, 1, 2, 3, 4});
  TEventsHandler_Read r(stream);
  EXPECT_FALSE(r.CheckEvents(0, 3));
  // The word at 2 needs the bytes up to index 4, which the stop at 4 shuts out. Two bytes are
  // still left, so AtEnd is false until Next has failed.
  r.StopAt(4);
  ASSERT_TRUE(r.Next());
  r.SkipPayload();
  EXPECT_FALSE(r.AtEnd());
  EXPECT_FALSE(r.Next());
  EXPECT_TRUE(r.AtEnd());
}

TEST(EventStream, ReadVarIntStopsAtTheEndOfItsBytes) {
  const Bytes cut = {0x80, 0x81};  // every group says "more"
  const uint8_t* in = cut.data();
  // 0x80 adds 0 and 0x81 adds 1 << 7, so the bits gathered before the end are returned: 128.
  EXPECT_EQ(ReadVarInt(in, cut.data() + cut.size()), 0x80);
  EXPECT_EQ(in, cut.data() + cut.size());
}

TEST(EventStream, TextsEndWithTheirTerminatorInEitherEncoding) {
  const struct {
    const char* Name;
    bool Unicode;
    std::string Text;
    Bytes Encoded;
  } cases[] = {
      {"empty UTF-16", true, "", {200, 0x02, 0x00, 0x00}},
      {"empty ANSI", false, "", {200, 0x01, 0x00}},
      {"UTF-16", true, "A\xE2\x82\xAC", {200, 0x06, 'A', 0x00, 0xAC, 0x20, 0x00, 0x00}},
      {"ANSI euro sign", false, "A\xE2\x82\xAC", {200, 0x03, 'A', 0x80, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes bytes = Written([&](TEventsHandler_Write& w) {
      w.UnicodeText = c.Unicode;
      // The length counts bytes and includes the terminator: A and the euro sign take 6 in UTF-16
      // and 3 in ANSI.
      w.WriteText(200, c.Text);
    });
    EXPECT_EQ(bytes, c.Encoded) << c.Name;

    TMemoryStream stream(bytes);
    TEventsHandler_Read r(stream);
    // Nothing in the bytes tells the encoding, so the reader has to be set as the writer was.
    r.UnicodeText = c.Unicode;
    ASSERT_TRUE(r.Next()) << c.Name;
    EXPECT_EQ(r.GetText(), c.Text) << c.Name;
  }
}

TEST(EventStream, WriteDataWritesNothingWithoutABuffer) {
  // A null buffer drops the event together with its id; a buffer of length 0 still writes the id
  // and a zero length.
  EXPECT_EQ(Written([](TEventsHandler_Write& w) { w.WriteData(210, nullptr, 5); }), Bytes{});
  const uint8_t dummy = 0;
  EXPECT_EQ(Written([&](TEventsHandler_Write& w) { w.WriteData(210, &dummy, 0); }), (Bytes{210, 0x00}));
}

TEST(EventStream, FixedEventsCarryTheLowBytesByTheirIdRange) {
  Bytes bytes = Written([](TEventsHandler_Write& w) {
    w.WriteFixed(5, 0x1234'56FF);
    w.WriteFixed(70, 0x1234'ABCD);
    w.WriteFixed(130, 0x8000'0001);
    w.WriteFixed(192, 7);  // a data id always carries a length
  });
  EXPECT_EQ(bytes, (Bytes{5, 0xFF, 70, 0xCD, 0xAB, 130, 0x01, 0x00, 0x00, 0x80, 192, 4, 7, 0, 0, 0}));

  TMemoryStream stream(bytes);
  TEventsHandler_Read r(stream);
  const struct {
    uint8_t ID;
    int64_t Len, Value;
  } expected[] = {{5, 1, 0xFF}, {70, 2, 0xABCD}, {130, 4, 0x80000001}};
  for (const auto& e : expected) {
    ASSERT_FALSE(r.AtEnd());
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.ID, e.ID);
    EXPECT_EQ(r.Len, e.Len);
    EXPECT_EQ(r.Value, e.Value);
    r.SkipPayload();
  }
  ASSERT_TRUE(r.Next());
  EXPECT_EQ(r.ID, 192);
  EXPECT_EQ(r.Len, 4);
  // For a data event Value is the position of the payload, not a number taken from it.
  EXPECT_EQ(r.Value, r.Pos);
  EXPECT_EQ(r.Payload()[0], 7);
  r.SkipPayload();
  EXPECT_TRUE(r.AtEnd());
}

TEST(EventStream, ReaderTakesTheRestOfTheStreamFromItsPosition) {
  TMemoryStream stream(Bytes{0xEE, 0xEE, 1, 42, 2, 43});
  stream.SetPosition(2);
  TEventsHandler_Read r(stream);
  EXPECT_EQ(r.Size, 4);
  ASSERT_TRUE(r.Next());
  EXPECT_EQ(r.Value, 42);
}

TEST(EventStream, FewerThanTwoBytesLeftIsTheEnd) {
  const struct {
    Bytes Data;
    bool AtEnd;
  } cases[] = {{{}, true}, {{7}, true}, {{7, 1}, false}};
  for (const auto& c : cases) {
    TMemoryStream stream(c.Data);
    TEventsHandler_Read r(stream);
    EXPECT_EQ(r.AtEnd(), c.AtEnd) << c.Data.size();
  }
}

TEST(EventStream, MalformedEventsStopTheReaderInsteadOfReadingPastTheEnd) {
  const struct {
    const char* Name;
    Bytes Data;
  } cases[] = {
      {"length past the end", {200, 0x05, 'a', 'b'}},
      {"length groups past the end", {200, 0x80}},
      {"too many length groups", {200, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0}},
      {"dword cut short", {130, 1, 2}},
      {"word cut short", {70, 1}},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.Data);
    TEventsHandler_Read r(stream);
    // At least two bytes are left in each case, so the damage shows in Next and not in AtEnd.
    ASSERT_FALSE(r.AtEnd()) << c.Name;
    EXPECT_FALSE(r.Next()) << c.Name;
    EXPECT_TRUE(r.Failed) << c.Name;
    EXPECT_TRUE(r.AtEnd()) << c.Name;
    EXPECT_EQ(r.GetText(), "") << c.Name;
  }
}

TEST(EventStream, TextStopsAtItsFirstZeroInsideThePayload) {
  TMemoryStream stream(Bytes{200, 4, 'a', 0, 'b', 0, 201, 3, 'x', 'y', 'z', 9});
  TEventsHandler_Read r(stream);
  ASSERT_TRUE(r.Next());
  EXPECT_EQ(r.GetText(), "a");
  // Skips all 4 payload bytes, not just the text that was read, or 'b' would be taken for an id.
  r.SkipPayload();
  ASSERT_TRUE(r.Next());
  EXPECT_EQ(r.GetText(), "xyz");  // no terminator: the payload's end ends it
}

}  // namespace
}  // namespace kw
