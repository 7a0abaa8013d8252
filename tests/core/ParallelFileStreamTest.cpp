#include "core/ParallelFileStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace kw {
namespace {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::vector<uint8_t> FileBytes(const std::string& name) {
  TMemoryStream m;
  m.LoadFromFile(name);
  return m.Bytes();
}

TEST(ParallelFileStream, WriteThenSeekToZeroAndReadGivesTheBytesBack) {
  test::TTempDir dir;
  TParallelFileStream s(dir.File("a.bin"), fmCreate);
  const auto data = Pattern(1000, 1);
  EXPECT_EQ(s.Write(data.data(), 1000), 1000);
  EXPECT_EQ(s.Seek(0, soBeginning), 0);
  std::vector<uint8_t> back(1000);
  EXPECT_EQ(s.Read(back.data(), 1000), 1000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(s.BufferUsed(), 0u);
  // Position and size count the buffered bytes too.
  EXPECT_EQ(s.Write(data.data(), 10), 10);
  EXPECT_EQ(s.Position(), 1010);
  EXPECT_EQ(s.Size(), 1010);
}

TEST(ParallelFileStream, AWriteBeyondTheBufferGrowsItToUsedPlusCountPlus64KiB) {
  test::TTempDir dir;
  TParallelFileStream s(dir.File("b.bin"), fmCreate);
  const auto big = Pattern(100000, 2);
  // The writer thread may take the buffer between a write and the look at it: try again then.
  size_t single = 0, grown = 0;
  for (int attempt = 0; attempt < 20 && single == 0; ++attempt) {
    s.Seek(0, soBeginning);  // writes out and empties the buffer
    s.Write(big.data(), 100000);
    single = s.BufferCapacity();
  }
  EXPECT_EQ(single, 100000u + 65536u);
  for (int attempt = 0; attempt < 20 && grown == 0; ++attempt) {
    s.Seek(0, soBeginning);
    s.Write(big.data(), 10);
    if (s.BufferCapacity() != 10 + 65536) continue;
    s.Write(big.data(), 70000);  // 10 + 70000 no longer fits into 65546
    grown = s.BufferCapacity();
  }
  EXPECT_EQ(grown, 10u + 70000u + 65536u);
}

TEST(ParallelFileStream, TheLastStreamClosedStopsTheWriterAndANewStreamStartsAnother) {
  test::TTempDir dir;
  ASSERT_FALSE(StreamThreadRunning());
  const int32_t starts = StreamThreadStarts();
  {
    TParallelFileStream a(dir.File("a.bin"), fmCreate);
    EXPECT_TRUE(StreamThreadRunning());
    {
      TParallelFileStream b(dir.File("b.bin"), fmCreate);
      EXPECT_EQ(StreamThreadStarts(), starts + 1);  // one thread for both
    }
    EXPECT_TRUE(StreamThreadRunning());
  }
  EXPECT_FALSE(StreamThreadRunning());
  {
    TParallelFileStream c(dir.File("c.bin"), fmCreate);
    EXPECT_TRUE(StreamThreadRunning());
    EXPECT_EQ(StreamThreadStarts(), starts + 2);
  }
  EXPECT_FALSE(StreamThreadRunning());
}

TEST(ParallelFileStream, AStreamDestroyedRightAfterWritingHasEveryByteInItsFile) {
  test::TTempDir dir;
  const auto data = Pattern(1 << 20, 5);
  {
    TParallelFileStream keepsThreadBusy(dir.File("other.bin"), fmCreate);
    auto s = std::make_unique<TParallelFileStream>(dir.File("d.bin"), fmCreate);
    for (size_t at = 0; at < data.size(); at += 4096) {
      s->Write(data.data() + at, 4096);
      keepsThreadBusy.Write(data.data() + at, 4096);
    }
    s.reset();
    EXPECT_EQ(FileBytes(dir.File("d.bin")), data);
  }
  EXPECT_EQ(FileBytes(dir.File("other.bin")), data);
}

TEST(ParallelFileStream, TheWriterThreadWritesWithinItsIntervalInWriteOrder) {
  test::TTempDir dir;
  TParallelFileStream s(dir.File("e.bin"), fmCreate);
  const auto data = Pattern(5000, 6);
  for (int i = 0; i < 5; ++i) s.Write(data.data() + i * 1000, 1000);
  for (int i = 0; i < 100 && FileBytes(dir.File("e.bin")).size() < 5000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(FileBytes(dir.File("e.bin")), data);
  EXPECT_TRUE(s.Close());
}

TEST(ParallelFileStream, AFailedFlushOnTheFullDeviceStaysAndReachesTheOwner) {
  std::unique_ptr<TParallelFileStream> s;
  try {
    s = std::make_unique<TParallelFileStream>("/dev/full", fmOpenWrite);
  } catch (const EStreamError&) {
    GTEST_SKIP() << "no /dev/full";
  }
  const auto data = Pattern(4096, 7);
  EXPECT_EQ(s->Write(data.data(), 4096), 4096);  // never waits for the disk, never fails here
  EXPECT_FALSE(s->Close());
  EXPECT_TRUE(s->Failed());
  EXPECT_FALSE(s->Close());  // the error stays
}

}  // namespace
}  // namespace kw
