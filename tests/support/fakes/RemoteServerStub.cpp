// A stand-in for the remote-control server library in tests, loaded by the program under the
// library's own name. It lists the clients a test scripts, queues the test's incoming
// messages and server events and tells the program of them from a thread of its own (always
// under its lock, so no call for a client comes after that client's close returned), records
// every outgoing message and batch bracket, and can raise where the real library may.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "midi/QmRemoteApi.h"

#define QMR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using kw::TQmRemoteClientInfo;
using kw::TQmRemoteMessage;
using kw::TQmRemoteServerEvent;
using TCallback = kw::TRemoteCallback;

// The library's objects: the program's view of them first, then what only the library keeps.
struct TClient : kw::TQmRemoteClient {
  int Index;
  TCallback Callback;
  void* Context;
  std::vector<uint8_t> Current;
};
struct TManager : kw::TQmRemoteManager {
  TCallback Callback;
  void* Context;
};
TClient* Own(kw::TQmRemoteClient* c) { return static_cast<TClient*>(c); }

// Recorded brackets of a batch, among the messages.
constexpr uint32_t kBeginBatch = 0xFFFFFFF0u, kEndBatch = 0xFFFFFFF1u;

struct TSlot {
  std::string First, Second;
  int32_t Status = 0;
  int OpenMode = 0;  // 0 opens, 1 answers null, 2 raises
  bool CloseRaises = false;
  TClient* Client = nullptr;
  bool Pending = false;  // messages wait that the program has not been told of
  std::deque<std::vector<uint8_t>> Incoming;
  std::vector<uint8_t> Recording;
};

struct TStub {
  std::recursive_mutex Lock;
  std::condition_variable_any Wake;
  TSlot Slots[16];
  std::deque<int32_t> Events;
  TQmRemoteServerEvent CurrentEvent{0};
  bool EventPending = false;
  bool Hammer = false;
  bool Stop = false;
  TManager* Manager = nullptr;
  std::thread Thread;
  int Created = 0, Destroying = 0, Destroyed = 0, Opens = 0, Closes = 0, Starts = 0, Stops = 0;
  // A manager never destroyed still has its thread when the library is unloaded.
  ~TStub() {
    {
      std::lock_guard<std::recursive_mutex> lock(Lock);
      Stop = true;
    }
    Wake.notify_all();
    if (Thread.joinable()) Thread.join();
  }
};
TStub gStub;

const TQmRemoteMessage kNoMessage{0, 0};

void Record(TClient* c, uint32_t kind, const void* payload, uint32_t length) {
  std::vector<uint8_t>& r = gStub.Slots[c->Index].Recording;
  const uint8_t* k = reinterpret_cast<const uint8_t*>(&kind);
  const uint8_t* l = reinterpret_cast<const uint8_t*>(&length);
  r.insert(r.end(), k, k + 4);
  r.insert(r.end(), l, l + 4);
  const uint8_t* p = static_cast<const uint8_t*>(payload);
  if (length) r.insert(r.end(), p, p + length);
}

void ClientClose(kw::TQmRemoteClient* client) {
  TClient* c = Own(client);
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  TSlot& slot = gStub.Slots[c->Index];
  ++gStub.Closes;
  slot.Client = nullptr;
  const bool raise = slot.CloseRaises;
  delete c;
  if (raise) throw std::runtime_error("connection lost");
}
void ClientStart(kw::TQmRemoteClient*) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  ++gStub.Starts;
}
void ClientStop(kw::TQmRemoteClient*) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  ++gStub.Stops;
}
void ClientBegin(kw::TQmRemoteClient* c) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  Record(Own(c), kBeginBatch, nullptr, 0);
}
void ClientEnd(kw::TQmRemoteClient* c) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  Record(Own(c), kEndBatch, nullptr, 0);
}
void ClientSend(kw::TQmRemoteClient* c, const TQmRemoteMessage* m) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  Record(Own(c), m->Kind, m + 1, m->Length);
}
void ClientReceive(kw::TQmRemoteClient* client, const TQmRemoteMessage** out) {
  TClient* c = Own(client);
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  TSlot& slot = gStub.Slots[c->Index];
  if (slot.Incoming.empty()) {
    *out = &kNoMessage;
    return;
  }
  c->Current = std::move(slot.Incoming.front());
  slot.Incoming.pop_front();
  *out = reinterpret_cast<const TQmRemoteMessage*>(c->Current.data());
}
const kw::TQmRemoteClientOps kClientOps = {ClientClose, ClientStart, ClientStop, ClientBegin, ClientEnd, ClientSend, ClientReceive};

void ManagerDestroy(kw::TQmRemoteManager* m) {
  {
    std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
    ++gStub.Destroyed;
    gStub.Stop = true;
  }
  gStub.Wake.notify_all();
  if (gStub.Thread.joinable()) gStub.Thread.join();
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  gStub.Manager = nullptr;
  delete static_cast<TManager*>(m);
}
void ManagerCreated(kw::TQmRemoteManager*) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  ++gStub.Created;
}
void ManagerDestroying(kw::TQmRemoteManager*) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  ++gStub.Destroying;
}
void Unused(kw::TQmRemoteManager*) {}
void NextServerEvent(kw::TQmRemoteManager*, const TQmRemoteServerEvent** out) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  gStub.CurrentEvent.Kind = 0;
  if (!gStub.Events.empty()) {
    gStub.CurrentEvent.Kind = gStub.Events.front();
    gStub.Events.pop_front();
  }
  *out = &gStub.CurrentEvent;
}
void GetClientInfo(kw::TQmRemoteManager*, int32_t index, TQmRemoteClientInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  std::memset(info, 0, sizeof(TQmRemoteClientInfo));
  if (index < 1 || index > 15) return;
  const TSlot& slot = gStub.Slots[index];
  std::strncpy(info->First, slot.First.c_str(), sizeof info->First);
  std::strncpy(info->Second, slot.Second.c_str(), sizeof info->Second);
  info->Status = slot.Status;
}
kw::TQmRemoteClient* OpenClient(kw::TQmRemoteManager*, int32_t index, TCallback callback, void* context) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  ++gStub.Opens;
  if (index < 1 || index > 15 || !callback) return nullptr;
  TSlot& slot = gStub.Slots[index];
  if (slot.OpenMode == 1 || slot.Client) return nullptr;
  if (slot.OpenMode == 2) throw std::runtime_error("refused");
  slot.Client = new TClient{{&kClientOps}, index, callback, context, {}};
  slot.Pending = !slot.Incoming.empty();
  gStub.Wake.notify_all();
  return slot.Client;
}
const kw::TQmRemoteManagerOps kManagerOps = {ManagerDestroy, ManagerCreated, ManagerDestroying, Unused, Unused, Unused,
                                 NextServerEvent, GetClientInfo, OpenClient};

// The library's own thread: every call of the program's callback comes from here.
void StubThread() {
  std::unique_lock<std::recursive_mutex> lock(gStub.Lock);
  while (!gStub.Stop) {
    bool called = false;
    if (gStub.EventPending && gStub.Manager) {
      gStub.EventPending = false;
      gStub.Manager->Callback(gStub.Manager->Context);
      called = true;
    }
    for (TSlot& slot : gStub.Slots) {
      if (!slot.Client || !(slot.Pending || gStub.Hammer)) continue;
      slot.Pending = false;
      slot.Client->Callback(slot.Client->Context);
      called = true;
    }
    if (gStub.Hammer) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      lock.lock();
    } else if (!called) {
      gStub.Wake.wait(lock);
    }
  }
}

}  // namespace

QMR_EXPORT void* QmR_createServerManager(TCallback callback, void* context) {
  if (!callback) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  if (gStub.Manager) return nullptr;
  gStub.Manager = new TManager{{&kManagerOps}, callback, context};
  gStub.Stop = false;
  gStub.Thread = std::thread(StubThread);
  return gStub.Manager;
}

// ---- What tests script and read

// Forgets the clients, messages, events, recordings and counts (no manager may exist).
QMR_EXPORT void QmRStub_Reset() {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  for (TSlot& slot : gStub.Slots) slot = TSlot();
  gStub.Events.clear();
  gStub.EventPending = gStub.Hammer = false;
  gStub.Created = gStub.Destroying = gStub.Destroyed = gStub.Opens = gStub.Closes = gStub.Starts = gStub.Stops = 0;
}

// Index 1..15: the device's and the client's names (Windows-1252) and the status.
QMR_EXPORT void QmRStub_SetClient(int index, const char* first, const char* second, int status) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  TSlot& slot = gStub.Slots[index & 15];
  slot.First = first;
  slot.Second = second;
  slot.Status = status;
}

// 0 opens, 1 answers null, 2 raises.
QMR_EXPORT void QmRStub_SetOpenMode(int index, int mode) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  gStub.Slots[index & 15].OpenMode = mode;
}

QMR_EXPORT void QmRStub_SetCloseRaises(int index, int on) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  gStub.Slots[index & 15].CloseRaises = on != 0;
}

// A message for the client at index (told once it is open), or with index 0 a server event
// of the kind.
QMR_EXPORT void QmRStub_Queue(int index, uint32_t kind, const void* payload, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  if (index == 0) {
    gStub.Events.push_back(static_cast<int32_t>(kind));
    gStub.EventPending = true;
  } else {
    TSlot& slot = gStub.Slots[index & 15];
    std::vector<uint8_t> m(8 + length);
    std::memcpy(m.data(), &kind, 4);
    std::memcpy(m.data() + 4, &length, 4);
    if (length) std::memcpy(m.data() + 8, payload, length);
    slot.Incoming.push_back(std::move(m));
    slot.Pending = true;
  }
  gStub.Wake.notify_all();
}

// Whether the thread has told the program of everything queued.
QMR_EXPORT int QmRStub_Idle() {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  if (gStub.EventPending) return 0;
  for (const TSlot& slot : gStub.Slots)
    if (slot.Client && slot.Pending) return 0;
  return 1;
}

// The recording of the client at index (kind, length, payload per message; the brackets as
// kinds 0xFFFFFFF0 and 0xFFFFFFF1): copies up to size bytes and returns its length.
QMR_EXPORT size_t QmRStub_Recording(int index, void* buffer, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  const std::vector<uint8_t>& r = gStub.Slots[index & 15].Recording;
  if (buffer) std::memcpy(buffer, r.data(), r.size() < size ? r.size() : size);
  return r.size();
}

QMR_EXPORT void QmRStub_ClearRecording(int index) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  gStub.Slots[index & 15].Recording.clear();
}

// The thread calls every open client back again and again.
QMR_EXPORT void QmRStub_Hammer(int on) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  gStub.Hammer = on != 0;
  gStub.Wake.notify_all();
}

QMR_EXPORT int QmRStub_IsOpen(int index) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  return gStub.Slots[index & 15].Client != nullptr;
}

// "created", "destroying", "destroyed", "opens", "closes", "starts", "stops", "managers".
QMR_EXPORT int QmRStub_Count(const char* what) {
  std::lock_guard<std::recursive_mutex> lock(gStub.Lock);
  const std::string w = what;
  if (w == "created") return gStub.Created;
  if (w == "destroying") return gStub.Destroying;
  if (w == "destroyed") return gStub.Destroyed;
  if (w == "opens") return gStub.Opens;
  if (w == "closes") return gStub.Closes;
  if (w == "starts") return gStub.Starts;
  if (w == "stops") return gStub.Stops;
  if (w == "managers") return gStub.Manager ? 1 : 0;
  return -1;
}
