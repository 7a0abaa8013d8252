#include "core/ParallelFileStream.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/QuickList.h"
#include "platform/EventHandle.h"
#include "platform/ThreadPriority.h"

namespace kw {

namespace {

constexpr size_t kBufferSlack = 65536;  // room added when a buffer grows
constexpr uint32_t kWriterIntervalMs = 200;

std::mutex StreamListLock;

std::atomic<TStreamBlockRealloc> gRealloc{nullptr};
std::atomic<TStreamFileWrite> gFileWrite{nullptr};

void* ReallocBlock(void* block, size_t bytes) {
  const TStreamBlockRealloc f = gRealloc.load(std::memory_order_acquire);
  return f ? f(block, bytes) : std::realloc(block, bytes);
}

bool WriteToFile(TFileStream& file, const void* data, size_t bytes) {
  if (bytes == 0) return true;
  const TStreamFileWrite f = gFileWrite.load(std::memory_order_acquire);
  const int64_t n = static_cast<int64_t>(bytes);
  return (f ? f(file, data, n) : file.TFileStream::Write(data, n)) == n;
}

// The zeros that stand in the file for bytes a real-time writer had to leave out.
bool WriteZeros(TFileStream& file, size_t bytes) {
  static const uint8_t kZeros[65536] = {};
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min(left, sizeof kZeros);
    if (!WriteToFile(file, kZeros, n)) return false;
    left -= n;
  }
  return true;
}

// The writer thread: flushes every stream of its list at least every 200 ms, in list order.
class TStreamThread {
 public:
  TStreamThread() : Wake(CreateEventHandle()), Thread([this] { Run(); }) {}
  ~TStreamThread() {
    Terminated = true;
    SetEventHandle(Wake);
    Thread.join();
    CloseHandleNil(Wake);
  }
  TQuickList Streams{true};  // in the order the streams opened; under StreamListLock

 private:
  void Run() {
    SetCurrentThreadBelowNormal();
    while (!Terminated) {
      if (Wake == kNoEvent) std::this_thread::sleep_for(std::chrono::milliseconds(kWriterIntervalMs));
      else WaitForEvent(Wake, kWriterIntervalMs);
      std::lock_guard<std::mutex> lock(StreamListLock);
      for (int i = 0; i < Streams.Count(); ++i) static_cast<TParallelFileStream*>(Streams.Get(i))->Flush();
    }
  }

  std::atomic<bool> Terminated{false};
  TEventHandle Wake;
  std::thread Thread;
};

TStreamThread* gThread = nullptr;  // under StreamListLock
std::atomic<int32_t> gThreadStarts{0};

}  // namespace

TParallelFileStream::TParallelFileStream(const std::string& fileName, uint32_t mode) : TFileStream(fileName, mode) {
  std::lock_guard<std::mutex> lock(StreamListLock);
  if (!gThread) {
    gThread = new TStreamThread;
    gThreadStarts.fetch_add(1);
  }
  if (gThread->Streams.IndexOf(this) < 0) gThread->Streams.Add(this);
  InWriterList = true;
}

TParallelFileStream::~TParallelFileStream() { Close(); }

void TParallelFileStream::LeaveWriter() {
  TStreamThread* ending = nullptr;
  {
    std::lock_guard<std::mutex> lock(StreamListLock);
    if (!InWriterList) return;
    InWriterList = false;
    if (gThread) {
      gThread->Streams.Remove(this);
      if (gThread->Streams.Count() == 0) std::swap(ending, gThread);
    }
  }
  delete ending;  // the last stream: the thread ends (outside the lock its loop takes)
}

bool TParallelFileStream::Close() {
  if (Closed) return !Failed();
  LeaveWriter();
  Flush();  // no longer in the list: the writer thread cannot flush this stream any more
  Closed = true;
  uint8_t *block, *spare;
  {
    std::lock_guard<std::mutex> lock(BufferLock);
    block = Buffer;
    spare = Spare;
    Buffer = Spare = nullptr;
    Used = Capacity = SpareSize = Gap = 0;
  }
  std::free(block);
  std::free(spare);
  if (!CloseFile()) WriteFailed.store(true, std::memory_order_release);
  return !Failed();
}

int64_t TParallelFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || Closed) return 0;
  // After a loss the bytes are left out for good: they would land where the lost ones
  // belonged. The owner learns of the loss when it closes the stream.
  if (Failed()) return count;
  const size_t n = static_cast<size_t>(count);
  uint8_t* grown = nullptr;  // a larger block, made outside the lock
  size_t grownSize = 0;
  for (;;) {
    uint8_t* replaced = nullptr;
    size_t needed;
    bool written = false;
    {
      std::lock_guard<std::mutex> lock(BufferLock);
      needed = Used + Gap + n;
      if (needed > Capacity && grown && grownSize >= needed) {
        // The larger block takes the bytes waiting and the full one's place.
        if (Used > 0) std::memcpy(grown, Buffer, Used);
        replaced = Buffer;
        Buffer = grown;
        Capacity = grownSize;
        grown = nullptr;
      }
      if (needed <= Capacity) {
        // Zeros for what a real-time write left out come first, where those bytes belonged.
        std::memset(Buffer + Used, 0, Gap);
        Used += Gap;
        Gap = 0;
        std::memcpy(Buffer + Used, buffer, n);
        Used += n;
        written = true;
      }
    }
    std::free(replaced);
    std::free(grown);
    if (written) return count;
    // Full: the one growth on the writing thread, outside the lock.
    grownSize = needed + kBufferSlack;
    grown = static_cast<uint8_t*>(ReallocBlock(nullptr, grownSize));
    if (!grown) {
      // The bytes are lost; the owner learns it when it closes the stream.
      WriteFailed.store(true, std::memory_order_release);
      return 0;
    }
  }
}

int64_t TParallelFileStream::WriteRealtime(const void* buffer, int64_t count) {
  if (count <= 0 || Closed) return 0;
  // After a loss the bytes are left out for good (no zeros stand for them).
  if (Failed()) return count;
  const size_t n = static_cast<size_t>(count);
  std::lock_guard<std::mutex> lock(BufferLock);
  if (Gap > 0 || Used + n > Capacity) {
    // The writer thread has not taken the block for as long as it lasts (the disk or the
    // thread is held up): the bytes are lost, and so are later ones until it takes the
    // block, so that the zeros standing for them keep their place in the file.
    Gap += n;
    Dropped.fetch_add(count, std::memory_order_release);
    return count;
  }
  std::memcpy(Buffer + Used, buffer, n);
  Used += n;
  return count;
}

bool TParallelFileStream::ReserveBuffers(size_t bytes) {
  // The blocks are made before the locks and the smaller ones freed after them.
  bool blockSmall, spareSmall;
  {
    std::lock_guard<std::mutex> lock(BufferLock);
    blockSmall = Capacity < bytes;
    spareSmall = SpareSize < bytes;
  }
  uint8_t* block = blockSmall ? static_cast<uint8_t*>(ReallocBlock(nullptr, bytes)) : nullptr;
  uint8_t* spare = spareSmall ? static_cast<uint8_t*>(ReallocBlock(nullptr, bytes)) : nullptr;
  bool reserved = false;
  if ((block || !blockSmall) && (spare || !spareSmall)) {
    std::lock_guard<std::mutex> list(StreamListLock);  // no flush holds a block meanwhile
    std::lock_guard<std::mutex> lock(BufferLock);
    if (block && Capacity < bytes) {
      if (Used > 0) std::memcpy(block, Buffer, Used);
      std::swap(Buffer, block);
      Capacity = bytes;
    }
    if (spare && SpareSize < bytes) {
      std::swap(Spare, spare);
      SpareSize = bytes;
    }
    // Blocks only grow: one made large enough meanwhile needs none of these.
    reserved = Capacity >= bytes && SpareSize >= bytes;
  }
  std::free(block);
  std::free(spare);
  return reserved;
}

void TParallelFileStream::Flush() {
  uint8_t* data;
  size_t size, capacity, gap;
  {
    std::lock_guard<std::mutex> lock(BufferLock);
    if (Used == 0 && Gap == 0) return;
    data = Buffer;
    size = Used;
    capacity = Capacity;
    gap = Gap;
    Buffer = Spare;
    Capacity = SpareSize;
    Used = Gap = 0;
    Spare = nullptr;
    SpareSize = 0;
  }
  // After a failed file write nothing more goes to the file: it ends with the bytes that
  // reached it, each at its place.
  if (!FileFailed && (!WriteToFile(*this, data, size) || !WriteZeros(*this, gap))) {
    FileFailed = true;
    WriteFailed.store(true, std::memory_order_release);
  }
  // A block that was more than half full comes back twice as large, grown here rather than
  // by a writer that finds it full.
  if (size > capacity / 2) {
    if (void* grown = ReallocBlock(data, 2 * capacity)) {
      data = static_cast<uint8_t*>(grown);
      capacity *= 2;
    }
  }
  uint8_t* unused = nullptr;
  {
    std::lock_guard<std::mutex> lock(BufferLock);
    if (!Buffer) {
      // Nothing was spare and nothing written since: the writers get this block at once.
      Buffer = data;
      Capacity = capacity;
    } else if (!Spare) {
      Spare = data;
      SpareSize = capacity;
    } else {
      unused = data;
    }
  }
  std::free(unused);
}

void TParallelFileStream::FlushLocked() {
  std::lock_guard<std::mutex> lock(StreamListLock);
  Flush();
}

int64_t TParallelFileStream::Read(void* buffer, int64_t count) {
  FlushLocked();
  return TFileStream::Read(buffer, count);
}

int64_t TParallelFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  FlushLocked();
  return TFileStream::Seek(offset, origin);
}

bool TParallelFileStream::SetSize(int64_t size) {
  FlushLocked();
  return TFileStream::SetSize(size);
}

size_t TParallelFileStream::BufferUsed() {
  std::lock_guard<std::mutex> lock(BufferLock);
  return Used;
}

size_t TParallelFileStream::BufferCapacity() {
  std::lock_guard<std::mutex> lock(BufferLock);
  return Capacity;
}

size_t TParallelFileStream::SpareCapacity() {
  std::lock_guard<std::mutex> lock(BufferLock);
  return SpareSize;
}

void SetStreamBlockAllocator(TStreamBlockRealloc allocator) { gRealloc.store(allocator, std::memory_order_release); }

void SetStreamFileWriter(TStreamFileWrite writer) { gFileWrite.store(writer, std::memory_order_release); }

bool StreamThreadRunning() {
  std::lock_guard<std::mutex> lock(StreamListLock);
  return gThread != nullptr;
}

int32_t StreamThreadStarts() { return gThreadStarts.load(); }

}  // namespace kw
