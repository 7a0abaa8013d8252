// A file stream whose writes return at once: the bytes go into a memory buffer, and one
// background thread shared by all open streams writes each stream's buffer to its file about
// five times a second. Disk recording writes its files through it from the audio thread,
// which must never wait for the disk. Reading, seeking and resizing first write out what is
// buffered, so toward its user the stream behaves like an ordinary file stream.
//
// Two kinds of lock: the process-wide StreamListLock guards the writer thread's list of
// streams, each stream's own BufferLock its blocks; the list lock is always taken first.
// Writers take only their stream's buffer lock, for a copy into memory: no block is made or
// freed under it and the file is written outside it, so a writer never waits for the disk,
// for an allocation, or for another stream.
//
// A stream keeps two blocks: writers fill one while a flush writes the other out, and the
// flush gives its block back as the spare, so steady writing allocates nothing. Write grows a
// full block on the writing thread; WriteRealtime, the audio thread's write, never does: while
// the writer thread is held up and the block is full, its bytes are left out and counted, and
// the flush writes zeros in their place. The flush grows the block it gives back when it was
// more than half full, so that growth happens on the writer thread where it can.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/Stream.h"

namespace kw {

class TParallelFileStream : public TFileStream {
 public:
  // Opens the file as TFileStream does (throws EStreamError when it cannot), starts the
  // writer thread when none runs and joins its list.
  TParallelFileStream(const std::string& fileName, uint32_t mode);
  // Leaves the writer's list (the last stream stops the thread) and writes what is left.
  ~TParallelFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  // Appends to the buffer and returns count; never touches the file. 0 when the buffer
  // cannot grow: the bytes are lost and the stream's error stays set.
  int64_t Write(const void* buffer, int64_t count) override;
  // The write of a thread that must neither allocate nor wait for the disk: appends to the
  // block being filled and returns count. When the block cannot take the bytes they are left
  // out, counted in DroppedBytes, and so is every later write until the writer thread takes
  // the block; the file gets zeros in their place, so later bytes keep their offsets.
  int64_t WriteRealtime(const void* buffer, int64_t count);
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  bool SetSize(int64_t size) override;

  // Makes both blocks hold at least `bytes` (the disk recorder asks for about a second of its
  // format), so that writes of that size allocate nothing. Not on the audio thread. False
  // when the memory cannot be had.
  bool ReserveBuffers(size_t bytes);
  // Swaps the filled block for the spare one and writes it to the file at the current
  // position, then zeros for the bytes WriteRealtime left out after it; the written block
  // becomes the spare.
  void Flush();
  // Flush under StreamListLock, so no flush of the writer thread runs at the same time.
  void FlushLocked();
  // Leaves the writer's list, writes what is left and closes the file; true when every byte
  // given to the file reached it (bytes WriteRealtime left out are DroppedBytes' to report).
  // The destructor does the same when this was not called; an owner that must know whether
  // its data was kept calls it first.
  bool Close();
  // A write to the file failed (or fell short), or written bytes were lost because the
  // buffer could not grow, since the stream was opened: the error stays. From then on every
  // write is left out (answering its count), and after a failed file write the file gets no
  // byte more: it holds what was written before the loss, each byte at its place.
  bool Failed() const { return WriteFailed.load(std::memory_order_acquire); }
  // Bytes WriteRealtime left out since the stream was opened (zeros in the file).
  int64_t DroppedBytes() const { return Dropped.load(std::memory_order_acquire); }

  // Bytes waiting in the buffer, the size of the block being filled and of the spare one.
  size_t BufferUsed();
  size_t BufferCapacity();
  size_t SpareCapacity();

  // Guards this stream's blocks; held only to copy bytes and to trade blocks.
  std::mutex BufferLock;

 private:
  void LeaveWriter();

  uint8_t* Buffer = nullptr;  // the block writers fill
  size_t Used = 0;
  size_t Capacity = 0;
  size_t Gap = 0;             // bytes left out after the block's Used ones
  uint8_t* Spare = nullptr;   // the other block, while no flush holds it
  size_t SpareSize = 0;
  std::atomic<bool> WriteFailed{false};
  std::atomic<int64_t> Dropped{0};
  bool FileFailed = false;    // a file write failed; only the flushes (under StreamListLock) see it
  bool InWriterList = false;  // under StreamListLock
  bool Closed = false;
};

// The allocator of the streams' blocks (realloc semantics: null when it fails, the old block
// kept); std::realloc unless replaced. Null puts std::realloc back.
using TStreamBlockRealloc = void* (*)(void* block, size_t bytes);
void SetStreamBlockAllocator(TStreamBlockRealloc allocator);

// The writer thread's write to a stream's file (TFileStream::Write unless replaced; a result
// short of count fails the stream). Null puts the file's own write back.
using TStreamFileWrite = int64_t (*)(TFileStream& file, const void* data, int64_t count);
void SetStreamFileWriter(TStreamFileWrite writer);

// Whether the writer thread runs, and how many writer threads have been started so far.
bool StreamThreadRunning();
int32_t StreamThreadStarts();

}  // namespace kw
