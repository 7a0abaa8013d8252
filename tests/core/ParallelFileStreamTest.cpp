#include "core/ParallelFileStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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
  const auto big = Pattern(100000, 2);
  // The writer thread may take the buffer between two writes: try again on a new stream then.
  size_t single = 0, grown = 0;
  for (int attempt = 0; attempt < 20 && grown == 0; ++attempt) {
    TParallelFileStream s(dir.File("b.bin"), fmCreate);
    s.Write(big.data(), 100000);
    single = s.BufferCapacity();
    s.Write(big.data(), 70000);  // 100000 + 70000 no longer fits into 165536
    if (s.BufferUsed() == 170000) grown = s.BufferCapacity();
  }
  EXPECT_EQ(single, 100000u + 65536u);
  EXPECT_EQ(grown, 100000u + 70000u + 65536u);
}

// Counts the blocks asked of the allocator; fails every request while Fail is set.
struct TCountingAllocator {
  static inline std::atomic<int32_t> Calls{0};
  static inline std::atomic<bool> Fail{false};
  static void* Realloc(void* block, size_t bytes) {
    Calls.fetch_add(1);
    return Fail.load() ? nullptr : std::realloc(block, bytes);
  }
  TCountingAllocator() {
    Calls = 0;
    Fail = false;
    SetStreamBlockAllocator(&Realloc);
  }
  ~TCountingAllocator() { SetStreamBlockAllocator(nullptr); }
};

TEST(ParallelFileStream, ReservedBlocksSwapWithTheWriterAndSteadyWritingAllocatesNothing) {
  test::TTempDir dir;
  TCountingAllocator counter;
  const auto data = Pattern(1 << 20, 8);
  {
    TParallelFileStream s(dir.File("f.bin"), fmCreate);
    ASSERT_TRUE(s.ReserveBuffers(65536));
    EXPECT_EQ(s.BufferCapacity(), 65536u);
    EXPECT_EQ(s.SpareCapacity(), 65536u);
    const int32_t reserved = TCountingAllocator::Calls;
    // At most half a block between flushes (the writer thread's or the owner's seeks).
    for (size_t at = 0; at < data.size(); at += 16384) {
      ASSERT_EQ(s.Write(data.data() + at, 16384), 16384);
      if ((at / 16384) % 2 == 0) s.Seek(0, soEnd);
    }
    EXPECT_EQ(TCountingAllocator::Calls, reserved);
    EXPECT_EQ(s.BufferCapacity(), 65536u);
    // A block flushed more than half full comes back twice as large, grown by the flush.
    s.Seek(0, soEnd);
    ASSERT_EQ(s.Write(data.data(), 40000), 40000);
    s.Seek(0, soEnd);
    EXPECT_EQ(s.BufferCapacity() + s.SpareCapacity(), 65536u + 131072u);
    EXPECT_EQ(TCountingAllocator::Calls, reserved + 1);
    EXPECT_TRUE(s.Close());
  }
  std::vector<uint8_t> want = data;
  want.insert(want.end(), data.begin(), data.begin() + 40000);
  EXPECT_EQ(FileBytes(dir.File("f.bin")), want);
}

TEST(ParallelFileStream, BytesLostToAFailingAllocatorAreReportedAtTheClose) {
  test::TTempDir dir;
  TCountingAllocator counter;
  TParallelFileStream s(dir.File("g.bin"), fmCreate);
  ASSERT_TRUE(s.ReserveBuffers(4096));
  const auto data = Pattern(8192, 9);
  EXPECT_EQ(s.Write(data.data(), 4096), 4096);  // fits: no allocation asked
  TCountingAllocator::Fail = true;
  EXPECT_FALSE(s.ReserveBuffers(1 << 20));
  EXPECT_EQ(s.Write(data.data(), 8192), 0);  // the block is full and cannot grow
  EXPECT_TRUE(s.Failed());
  TCountingAllocator::Fail = false;
  // Later bytes would land where the lost ones belonged: they are left out, the error stays.
  EXPECT_EQ(s.Write(data.data(), 10), 10);
  EXPECT_EQ(s.WriteRealtime(data.data(), 10), 10);
  EXPECT_EQ(s.DroppedBytes(), 0);
  EXPECT_FALSE(s.Close());
  EXPECT_TRUE(s.Failed());
  // What came before the loss is in the file.
  EXPECT_EQ(FileBytes(dir.File("g.bin")), std::vector<uint8_t>(data.begin(), data.begin() + 4096));
}

// A disk that takes the first write whole and half of every later one.
struct THalfDisk {
  THalfDisk() {
    Writes = 0;
    SetStreamFileWriter(&Write);
  }
  ~THalfDisk() { SetStreamFileWriter(nullptr); }
  static inline std::atomic<int32_t> Writes{0};
  static int64_t Write(TFileStream& file, const void* data, int64_t count) {
    if (Writes++ == 0) return file.TFileStream::Write(data, count);
    return file.TFileStream::Write(data, count / 2);
  }
};

// A file write that fails (here after half its bytes) ends the file: the bytes that reached
// it stay at their places, and no later flush writes anything more.
TEST(ParallelFileStream, AfterAFailedFileWriteTheFileKeepsWhatReachedIt) {
  test::TTempDir dir;
  const auto data = Pattern(3000, 11);
  TParallelFileStream s(dir.File("k.bin"), fmCreate);
  THalfDisk disk;
  ASSERT_EQ(s.Write(data.data(), 1000), 1000);
  s.FlushLocked();
  ASSERT_EQ(s.WriteRealtime(data.data() + 1000, 1000), 1000);
  s.FlushLocked();  // half of it reaches the file
  EXPECT_TRUE(s.Failed());
  EXPECT_EQ(s.Write(data.data() + 2000, 1000), 1000);  // left out
  s.FlushLocked();
  EXPECT_FALSE(s.Close());
  EXPECT_EQ(FileBytes(dir.File("k.bin")), std::vector<uint8_t>(data.begin(), data.begin() + 1500));
}

// Holds the next block asked for, once Hold is set, until Release (ten seconds at most).
struct THeldAllocator {
  static inline std::atomic<bool> Hold{false}, Held{false}, Release{false};
  static void* Realloc(void* block, size_t bytes) {
    if (Hold.exchange(false)) {
      Held = true;
      for (int i = 0; i < 1000 && !Release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::realloc(block, bytes);
  }
  THeldAllocator() {
    Hold = Held = Release = false;
    SetStreamBlockAllocator(&Realloc);
  }
  ~THeldAllocator() {
    Release = true;
    SetStreamBlockAllocator(nullptr);
  }
};

// While a write grows its stream's block, or a reservation makes new ones, a real-time write
// to that stream or to another goes on at once: no block is made under the lock it takes.
TEST(ParallelFileStream, ARealtimeWriteNeverWaitsForABlockBeingMade) {
  test::TTempDir dir;
  const auto data = Pattern(200000, 11);
  for (const bool sameStream : {false, true}) {
    for (const bool reserving : {false, true}) {
      SCOPED_TRACE(std::string(sameStream ? "the same stream" : "another stream") +
                   (reserving ? ", reserving" : ", growing"));
      TParallelFileStream growing(dir.File("grow.bin"), fmCreate), other(dir.File("other.bin"), fmCreate);
      ASSERT_TRUE(growing.ReserveBuffers(4096));
      ASSERT_TRUE(other.ReserveBuffers(4096));
      ASSERT_EQ(growing.Write(data.data(), 100), 100);  // bytes the new block must keep
      THeldAllocator allocator;
      THeldAllocator::Hold = true;
      std::thread grower([&] {
        if (reserving) growing.ReserveBuffers(1 << 20);
        else growing.Write(data.data(), int64_t(data.size()));
      });
      for (int i = 0; i < 500 && !THeldAllocator::Held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(THeldAllocator::Held) << "no block was asked for";
      std::atomic<bool> written{false};
      TParallelFileStream& target = sameStream ? growing : other;
      std::thread writer([&] {
        target.WriteRealtime(data.data(), 100);
        written = true;
      });
      for (int i = 0; i < 500 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(written.load()) << "the real-time write waited for the allocation";
      EXPECT_FALSE(THeldAllocator::Release.load());
      THeldAllocator::Release = true;
      writer.join();
      grower.join();
      EXPECT_TRUE(growing.Close());
      EXPECT_TRUE(other.Close());
      // Nothing was lost: the first bytes, then the others in the order they came.
      const std::vector<uint8_t> bytes = FileBytes(dir.File("grow.bin"));
      ASSERT_GE(bytes.size(), 100u);
      EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, bytes.begin()));
      EXPECT_EQ(bytes.size(), 100u + (sameStream ? 100u : 0u) + (reserving ? 0u : data.size()));
    }
  }
}

// Holds the writer thread in its next file write, once Hold is set, until Release (ten
// seconds at most). In place for the object's lifetime.
struct THeldDisk {
  THeldDisk() {
    Hold = Held = Release = false;
    SetStreamFileWriter(&Write);
  }
  ~THeldDisk() {
    Release = true;
    SetStreamFileWriter(nullptr);
  }
  static inline std::atomic<bool> Hold{false}, Held{false}, Release{false};
  static int64_t Write(TFileStream& file, const void* data, int64_t count) {
    if (Hold.exchange(false)) {
      Held = true;
      for (int i = 0; i < 1000 && !Release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return file.TFileStream::Write(data, count);
  }
};

// While the writer thread waits for the disk, a real-time write the block cannot take, and
// every one after it until the writer takes the block, is left out without an allocation;
// zeros stand in the file where the bytes belonged, and an ordinary write comes after them.
TEST(ParallelFileStream, ARealtimeWriteLeavesOutWhatAFullBlockCannotTakeAndZerosKeepTheOffsets) {
  test::TTempDir dir;
  TCountingAllocator counter;
  const auto data = Pattern(7000, 10);
  TParallelFileStream s(dir.File("h.bin"), fmCreate);
  THeldDisk disk;  // after the stream: released before the stream closes
  ASSERT_TRUE(s.ReserveBuffers(4096));
  const int32_t reserved = TCountingAllocator::Calls;
  THeldDisk::Hold = true;
  ASSERT_EQ(s.WriteRealtime(data.data(), 1000), 1000);
  for (int i = 0; i < 500 && !THeldDisk::Held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(THeldDisk::Held) << "the writer thread never wrote";
  EXPECT_EQ(s.WriteRealtime(data.data() + 1000, 3000), 3000);  // the other block takes it
  EXPECT_EQ(s.WriteRealtime(data.data() + 4000, 2000), 2000);  // left out: the block is full
  EXPECT_EQ(s.WriteRealtime(data.data() + 6000, 10), 10);      // left out though it would fit
  EXPECT_EQ(s.DroppedBytes(), 2010);
  EXPECT_EQ(TCountingAllocator::Calls, reserved);
  THeldDisk::Release = true;
  EXPECT_EQ(s.Write(data.data() + 6010, 990), 990);
  EXPECT_TRUE(s.Close());
  std::vector<uint8_t> want(data.begin(), data.begin() + 4000);
  want.resize(6010, 0);
  want.insert(want.end(), data.begin() + 6010, data.end());
  EXPECT_EQ(FileBytes(dir.File("h.bin")), want);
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
