// Byte streams: the one interface every reader and writer of files, memory blocks and host
// storage takes. Read and Write move at most the count given and return what they moved;
// ReadBuffer and WriteBuffer move exactly the count or throw EStreamError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace kw {

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TSeekOrigin : int32_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position, or -1 when the stream cannot move there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  // Shrinks or grows the stream where it can; false when it cannot.
  virtual bool SetSize(int64_t size);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }

  void ReadBuffer(void* buffer, int64_t count);         // throws "Stream read error"
  void WriteBuffer(const void* buffer, int64_t count);  // throws "Stream write error"
  // Copies count bytes from source (all from its start when count is 0); returns the count.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : Data(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(Data.size()); }
  bool SetSize(int64_t size) override;

  const uint8_t* Memory() const { return Data.data(); }
  uint8_t* Memory() { return Data.data(); }
  const std::vector<uint8_t>& Bytes() const { return Data; }
  void Clear() { Data.clear(); Pos = 0; }
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::string& fileName);
  void LoadFromStream(TStream& source);

 private:
  std::vector<uint8_t> Data;
  int64_t Pos = 0;
};

// A read-only view of memory owned by someone else.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, int64_t size)
      : Data(static_cast<const uint8_t*>(data)), Length(size < 0 ? 0 : size) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return Length; }

 private:
  const uint8_t* Data;
  int64_t Length;
  int64_t Pos = 0;
};

enum TFileMode : uint32_t {
  fmOpenRead = 0,
  fmOpenWrite = 1,
  fmOpenReadWrite = 2,
  fmCreate = 0xFF00,  // create or truncate, read and write
};

// A file on disk. The constructor throws EStreamError with the system's reason when the file
// cannot be opened ("Cannot open file \"name\". reason").
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, uint32_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  bool SetSize(int64_t size) override;
  // Pushes written data to the disk; false on failure.
  bool Flush();
  // Closes the file now (later reads and writes move nothing); false when the system
  // reported an error on closing.
  bool CloseFile();
  const std::string& FileName() const { return Name; }
  int Handle() const { return Fd; }

 private:
  std::string Name;
  int Fd = -1;
};

}  // namespace kw
