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
std::mutex StreamBufferLock;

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
  if (!CloseFile()) WriteFailed.store(true, std::memory_order_release);
  return !Failed();
}

int64_t TParallelFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || Closed) return 0;
  const size_t n = static_cast<size_t>(count);
  std::lock_guard<std::mutex> lock(StreamBufferLock);
  if (Used + n > Capacity) {
    const size_t capacity = Used + n + kBufferSlack;
    void* grown = std::realloc(Buffer, capacity);
    if (!grown) return 0;
    Buffer = static_cast<uint8_t*>(grown);
    Capacity = capacity;
  }
  std::memcpy(Buffer + Used, buffer, n);
  Used += n;
  return count;
}

void TParallelFileStream::Flush() {
  uint8_t* data;
  size_t size;
  {
    std::lock_guard<std::mutex> lock(StreamBufferLock);
    data = Buffer;
    size = Used;
    Buffer = nullptr;
    Used = Capacity = 0;
  }
  if (!data) return;
  if (size > 0 && TFileStream::Write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size))
    WriteFailed.store(true, std::memory_order_release);
  std::free(data);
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
  std::lock_guard<std::mutex> lock(StreamBufferLock);
  return Used;
}

size_t TParallelFileStream::BufferCapacity() {
  std::lock_guard<std::mutex> lock(StreamBufferLock);
  return Capacity;
}

bool StreamThreadRunning() {
  std::lock_guard<std::mutex> lock(StreamListLock);
  return gThread != nullptr;
}

int32_t StreamThreadStarts() { return gThreadStarts.load(); }

}  // namespace kw
