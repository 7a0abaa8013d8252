// The remote-control server library's objects as the program calls them: each object's first
// field points to its table of operations, and every operation takes the object first. The
// library fills these; the program never makes one. Messages travel both ways as a 32-bit
// kind, a 32-bit payload length and the payload (little-endian numbers, unsigned varints of
// 7-bit groups low first, IEEE single floats).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/QmRemoteServer.h"

namespace kw {

struct TQmRemoteMessage {
  uint32_t Kind;
  uint32_t Length;  // payload bytes that follow
};

// What GetClientInfo fills: two NUL-padded Windows-1252 texts (the device, the client), bytes
// the program does not read, and the status (1: a client is at this index).
struct TQmRemoteClientInfo {
  char First[80];
  char Second[80];
  uint8_t Unread[80];
  int32_t Status;
};
static_assert(offsetof(TQmRemoteClientInfo, Status) == 240);

struct TQmRemoteServerEvent {
  int32_t Kind;  // 0: none left
};

struct TQmRemoteClient;
struct TQmRemoteClientOps {
  void (*Close)(TQmRemoteClient* self);  // may raise
  void (*Start)(TQmRemoteClient* self);
  void (*Stop)(TQmRemoteClient* self);
  void (*BeginBatch)(TQmRemoteClient* self);
  void (*EndBatch)(TQmRemoteClient* self);
  void (*Send)(TQmRemoteClient* self, const TQmRemoteMessage* message);
  // The next incoming message; its kind is 0 when none is left.
  void (*Receive)(TQmRemoteClient* self, const TQmRemoteMessage** message);
};
struct TQmRemoteClient {
  const TQmRemoteClientOps* Ops;
};

struct TQmRemoteManager;
struct TQmRemoteManagerOps {
  void (*Destroy)(TQmRemoteManager* self);
  void (*Created)(TQmRemoteManager* self);     // once right after creation
  void (*Destroying)(TQmRemoteManager* self);  // once just before destruction
  void (*Unused3)(TQmRemoteManager* self);
  void (*Unused4)(TQmRemoteManager* self);
  void (*Unused5)(TQmRemoteManager* self);
  void (*NextServerEvent)(TQmRemoteManager* self, const TQmRemoteServerEvent** event);
  // Index 1..15.
  void (*GetClientInfo)(TQmRemoteManager* self, int32_t index, TQmRemoteClientInfo* info);
  // Null when the connection could not be opened.
  TQmRemoteClient* (*OpenClient)(TQmRemoteManager* self, int32_t index, TRemoteCallback callback, void* context);
};
struct TQmRemoteManager {
  const TQmRemoteManagerOps* Ops;
};

// Message kinds.
enum : uint32_t {
  qmkNone = 0,
  qmkResendAll = 23,
  qmkClip = 30,        // in: clip trigger; out: live clip state
  qmkClipColour = 31,  // out
  qmkClipName = 32,    // out
  qmkController = 40,
  qmkButtonOn = 41,    // in: note on or button press
  qmkButtonOff = 42,
  qmkParamStep = 43,   // in
};
constexpr uint32_t kQmRemoteMaxPayload = 128;
// Server events that change the clients.
constexpr int32_t kQmServerClientsChanged1 = 9;
constexpr int32_t kQmServerClientsChanged2 = 16;

// Reads a payload, never past its length: a read that does not fit fails and every read
// after it fails too.
class TQmRemoteReader {
 public:
  TQmRemoteReader(const uint8_t* data, uint32_t length) : Data(data), Left(length) {}
  bool Varint(uint32_t& value);
  bool Float(float& value);
  bool Byte(uint8_t& value);
  bool Ok() const { return Good; }

 private:
  const uint8_t* Data;
  uint32_t Left;
  bool Good = true;
};

// Builds one outgoing message of at most kQmRemoteMaxPayload payload bytes (what does not fit
// is left off).
class TQmRemoteWriter {
 public:
  explicit TQmRemoteWriter(uint32_t kind);
  void Varint(uint32_t value);
  void Float(float value);
  void Byte(uint8_t value);
  void Bytes(const void* data, size_t length);
  const TQmRemoteMessage* Message() const { return reinterpret_cast<const TQmRemoteMessage*>(Buffer); }
  uint32_t Length() const { return Message()->Length; }
  const uint8_t* Payload() const { return Buffer + sizeof(TQmRemoteMessage); }

 private:
  alignas(TQmRemoteMessage) uint8_t Buffer[sizeof(TQmRemoteMessage) + kQmRemoteMaxPayload];
};

}  // namespace kw
