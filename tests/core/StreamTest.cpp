/*
 * Checks the memory stream and the file stream through their shared read, write, seek and copy
 * calls. Bytes are written and read back, once by way of a file on disk, and failures show as a
 * short count, as -1 or as EStreamError.
 */
#include "core/Stream.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace kw {
namespace {

TEST(Stream, MemoryStreamReadsWhatWasWrittenAndStopsAtTheEnd) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  s.SetPosition(4);
  char buf[8] = {};
  // Two of the six bytes lie after position 4, so Read returns a short count where ReadBuffer
  // throws.
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_THROW(s.ReadBuffer(buf, 1), EStreamError);
  EXPECT_EQ(s.Seek(-1, soBeginning), -1);
  s.SetPosition(10);  // writing past the end fills the gap with zeros
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Bytes()[8], 0);
}

TEST(Stream, FileStreamRoundTripAndMissingFile) {
  test::TTempDir dir;
  {
    TFileStream f(dir.File("a.bin"), fmCreate);
    f.WriteBuffer("hello", 5);
    EXPECT_TRUE(f.Flush());
  }
  TMemoryStream m;
  ASSERT_TRUE(m.LoadFromFile(dir.File("a.bin")));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 5), "hello");
  EXPECT_THROW(TFileStream(dir.File("missing"), fmOpenRead), EStreamError);
  EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EStreamError);
  TMemoryStream copy;
  TFileStream f(dir.File("a.bin"), fmOpenRead);
  EXPECT_EQ(copy.CopyFrom(f, 0), 5);
}

}  // namespace
}  // namespace kw
