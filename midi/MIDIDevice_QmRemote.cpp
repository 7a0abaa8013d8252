/*
 * Links a remote-control library's clients to the program's controller input and sends program
 * state back to them. The library's callback only posts to a window; the window procedure then
 * pulls events from the manager or messages from one client device. Incoming payloads pass through
 * a bounded reader and become controller links, notes, transport commands or clip triggers.
 * Outgoing controller values, button states and clip changes are built in a fixed buffer and sent
 * in batches, with a cache per track holding back clip data that has not changed. The manager must
 * exist before a device can open its client, and the clients are closed before the manager is
 * destroyed.
 */
#include "midi/MIDIDevice_QmRemote.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>

#include "core/DebugLog.h"
#include "core/EngineState.h"
#include "core/QuickRegIniFile.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "midi/RemoteControlServices.h"
#include "platform/CodePage.h"
#include "platform/WinMessages.h"
#include "song/FileTools.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"

namespace kw {

bool QmRemoteEnabled = false;

namespace {

constexpr const char* kQmRemoteSettingsSection = "General\\MIDIForm";
constexpr const char* kQmRemoteSettingsIdent = "QmRemoteBox";
constexpr int32_t kQmRemoteClientSlots = 15;

TQmRemoteManager* gQmManager = nullptr;
// Read by the library's threads in the callback.
std::atomic<HWND> gQmWindow{0};
// The devices alive now (GUI thread): a message whose device is gone is dropped.
std::set<TMIDIInDevice_QmRemote*> gQmLiveDevices;

// Rounds to nearest (ties to even), held to the 32-bit range; not a number gives 0.
int32_t QmRound(double x) {
  if (!(x == x)) return 0;
  // The clamp comes before the cast because converting a double outside the int32_t range is
  // undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(std::clamp(x, -2147483648.0, 2147483647.0)));
}

// Stops at 80 bytes when no terminating zero comes earlier, so an unterminated text is cut instead
// of read further.
std::string QmText(const char* text) { return AnsiToUtf8(text, strnlen(text, 80)); }

void RemoteCallback(void* context) {
  // Does nothing but post, which moves the work to the thread that owns the window. The context is
  // null for the manager and the device pointer for a client.
  PostMessage(gQmWindow.load(), WM_QMREMOTE, reinterpret_cast<uintptr_t>(context), 0);
}

intptr_t QmRemoteWindowProc(const TMsg& msg) {
  if (msg.Message != WM_QMREMOTE) return 0;
  if (msg.WParam == 0) {
    DrainServerEvents();
  } else {
    auto* device = reinterpret_cast<TMIDIInDevice_QmRemote*>(msg.WParam);
    // The pointer is looked up as a plain value before it is dereferenced, since the post may have
    // waited in the queue while its device was destroyed.
    if (gQmLiveDevices.count(device)) device->ReceiveRemoteMessages();
  }
  return 0;
}

void QmRemoteLog(const std::string& line) { AddDebugLogLine(line); }

}  // namespace

// ---- The codec

bool TQmRemoteReader::Varint(uint32_t& value) {
  // Good stays false after the first failure, so later reads fail too and a caller may chain them
  // and test once.
  if (!Good || Left == 0) return Good = false;
  const uint8_t* cursor = Data;
  // Reading starts only with at least one byte left, which is what makes looking back at
  // cursor[-1] possible. Data and Left move on only after the number proved complete.
  value = static_cast<uint32_t>(ReadVarInt(cursor, Data + Left));
  // A number whose last byte still says "more" was cut short by the payload's end.
  if (cursor[-1] & 0x80) return Good = false;
  Left -= static_cast<uint32_t>(cursor - Data);
  Data = cursor;
  return true;
}

bool TQmRemoteReader::Float(float& value) {
  if (!Good || Left < 4) return Good = false;
  // Copied bytewise because a float may follow a number of varying length and so lie at an
  // unaligned address.
  std::memcpy(&value, Data, 4);
  Data += 4;
  Left -= 4;
  return true;
}

bool TQmRemoteReader::Byte(uint8_t& value) {
  if (!Good || Left < 1) return Good = false;
  value = *Data++;
  --Left;
  return true;
}

TQmRemoteWriter::TQmRemoteWriter(uint32_t kind) {
  // The header sits at the start of Buffer and the payload grows behind it, so the buffer can be
  // handed to the library as one message at any moment.
  auto* m = reinterpret_cast<TQmRemoteMessage*>(Buffer);
  m->Kind = kind;
  m->Length = 0;
}

void TQmRemoteWriter::Bytes(const void* data, size_t length) {
  auto* m = reinterpret_cast<TQmRemoteMessage*>(Buffer);
  // Takes only what still fits, so Length never passes kQmRemoteMaxPayload; the rest of the data
  // is dropped without notice to the caller.
  const size_t n = std::min<size_t>(length, kQmRemoteMaxPayload - m->Length);
  std::memcpy(Buffer + sizeof(TQmRemoteMessage) + m->Length, data, n);
  m->Length += static_cast<uint32_t>(n);
}

void TQmRemoteWriter::Varint(uint32_t value) {
  uint8_t bytes[10];
  uint8_t* cursor = bytes;
  WriteVarInt(cursor, value);
  Bytes(bytes, static_cast<size_t>(cursor - bytes));
}

void TQmRemoteWriter::Float(float value) { Bytes(&value, 4); }

void TQmRemoteWriter::Byte(uint8_t value) { Bytes(&value, 1); }

// ---- The server

bool RemoteServerExists() { return gQmManager != nullptr; }

HWND QmRemoteWindow() { return gQmWindow.load(); }

bool CreateRemoteServer() {
  if (gQmManager) return true;
  // The window must be there before the manager, whose callback posts to it. It is kept when the
  // manager goes and is used again by the next one.
  if (!gQmWindow.load()) gQmWindow = CreateWindowHandle(&QmRemoteWindowProc);
  // The null context comes back as WParam 0, which the window procedure takes as the sign to drain
  // server events.
  gQmManager = static_cast<TQmRemoteManager*>(CreateRemoteServerManager(&RemoteCallback, nullptr));
  if (!gQmManager) {
    QmRemoteLog("Couldn't create the Quillmark Remote server");
    return false;
  }
  gQmManager->Ops->Created(gQmManager);
  QmRemoteLog("Quillmark Remote server created");
  return true;
}

bool TMIDIControllerFamily::RemoteServerExists() { return gQmManager != nullptr; }

// Follows the option, which SetQmRemoteEnabled changes before the server itself is created or
// ended.
bool TMIDIControllerFamily::RemoteServerRunning() { return QmRemoteEnabled; }

bool TMIDIControllerFamily::RemoteClient(int32_t slot, int32_t& state, std::string& clientName,
                                         std::string& deviceName) {
  // Slots count from 1. On false the three outputs are left as they were.
  if (!gQmManager || slot < 1 || slot > kQmRemoteClientSlots) return false;
  TQmRemoteClientInfo info{};
  gQmManager->Ops->GetClientInfo(gQmManager, slot, &info);
  state = info.Status;
  // The record's first text names the device, the second the client.
  deviceName = QmText(info.First);
  clientName = QmText(info.Second);
  return true;
}

void TMIDIControllerFamily::DestroyRemoteServer() {
  if (!gQmManager) return;
  // No client may outlive its server.
  for (const auto& d : MIDIInDevices)
    if (auto* remote = dynamic_cast<TMIDIInDevice_QmRemote*>(d.get())) remote->Close();
  // The devices stay in the list, merely closed. Clearing gQmManager also ends a DrainServerEvents
  // loop that is still running further up the call stack.
  TQmRemoteManager* manager = gQmManager;
  manager->Ops->Destroying(manager);
  manager->Ops->Destroy(manager);
  gQmManager = nullptr;
  QmRemoteLog("Quillmark Remote server destroyed");
}

void DrainServerEvents() {
  while (gQmManager) {
    const TQmRemoteServerEvent* event = nullptr;
    gQmManager->Ops->NextServerEvent(gQmManager, &event);
    // A null event or kind 0 marks the end of the queue; kinds not handled below are taken off it
    // without effect.
    if (!event || event->Kind == 0) return;
    // A rescan may end the server (the option went off): the loop then stops.
    if (event->Kind == kQmServerClientsChanged1 || event->Kind == kQmServerClientsChanged2) RescanMIDIDevices();
  }
}

void PurgeDeviceMessages(TMIDIInDevice_QmRemote* device) {
  const HWND wnd = gQmWindow.load();
  if (!wnd) return;
  // The queue can be filtered by message but not by WParam, so everything is taken out and the
  // posts of other devices are put back. That waits until the loop has ended, or the loop would
  // fetch its own posts again without end.
  std::vector<TMsg> kept;
  bool quit = false;
  int32_t exitCode = 0;
  TMsg msg;
  while (PeekMessage(msg, wnd, WM_QMREMOTE, WM_QMREMOTE, PM_REMOVE)) {
    // PeekMessage returns WM_QUIT whatever the filter says. Having removed it, this function must
    // post it again with its exit code, or the program's message loop would miss it.
    if (msg.Message == WM_QUIT) {
      quit = true;
      exitCode = static_cast<int32_t>(msg.WParam);
      break;
    }
    if (msg.WParam != reinterpret_cast<uintptr_t>(device)) kept.push_back(msg);
  }
  for (const TMsg& m : kept) PostMessage(wnd, m.Message, m.WParam, m.LParam);
  if (quit) PostQuitMessage(exitCode);
}

void StartRemoteServer() {
  QmRemoteEnabled = ReadSettingBool(kQmRemoteSettingsSection, kQmRemoteSettingsIdent, false);
  if (QmRemoteEnabled) CreateRemoteServer();
}

void SetQmRemoteEnabled(bool on) {
  QmRemoteEnabled = on;
  // A failed write is only logged: the option still takes effect for this session.
  if (SettingsStore) {
    try {
      SettingsStore->WriteBool(kQmRemoteSettingsSection, kQmRemoteSettingsIdent, on);
    } catch (const std::exception& e) {
      AddDebugLogLine(e.what());
    }
  }
  if (on) CreateRemoteServer();
  else RescanMIDIDevices();
}

void StopRemoteServer() {
  // The manager goes first, because closing its clients still purges their posts from the window.
  DestroyRemoteServer();
  if (const HWND wnd = gQmWindow.exchange(0)) DestroyWindowHandle(wnd);
}

// ---- The device

TMIDIInDevice_QmRemote::TMIDIInDevice_QmRemote() : TMIDIInDevice_ClipLauncher(0, 0) {
  PortKind = kDeviceKindRemote;
  SetType(kRemoteClientType);
  Port = kRemoteClientPort;
  // Registers the device so that a posted pointer to it is accepted.
  gQmLiveDevices.insert(this);
}

TMIDIInDevice_QmRemote::~TMIDIInDevice_QmRemote() {
  // Closing first ends the connection and purges the queued posts; only then does the pointer
  // leave the live set.
  Close();
  gQmLiveDevices.erase(this);
}

void TMIDIInDevice_QmRemote::Start() {
  if (RemoteClient) RemoteClient->Ops->Start(RemoteClient);
}

void TMIDIInDevice_QmRemote::Stop() {
  if (RemoteClient) RemoteClient->Ops->Stop(RemoteClient);
}

void TMIDIInDevice_QmRemote::Open() {
  // Without a manager, or with a client already open, the call changes nothing.
  if (!gQmManager || RemoteClient) return;
  PortOpen = false;
  try {
    // Passing this as context is what lets the window procedure find the device again. If the call
    // throws, the device is left closed.
    RemoteClient = gQmManager->Ops->OpenClient(gQmManager, DeviceIndex, &RemoteCallback, this);
  } catch (...) {
    RemoteClient = nullptr;
    Close();
    return;
  }
  PortOpen = RemoteClient != nullptr;
}

void TMIDIInDevice_QmRemote::Close() {
  if (RemoteClient) {
    TQmRemoteClient* client = RemoteClient;
    // Cleared before the library call, so code reached during the close already sees a closed
    // device and the receive loop stops.
    RemoteClient = nullptr;
    try {
      client->Ops->Close(client);
    } catch (...) {
      // The connection is gone either way.
    }
  }
  // Purging follows the close, since the library may post for this client until then.
  PurgeDeviceMessages(this);
  PortOpen = false;
}

void TMIDIInDevice_QmRemote::OutputLinked() {
  // The app needs no feedback thread: it is sent to as changes are told.
  TMIDIInDevice::OutputLinked();
  SendControllerValues();
  RefreshDirty(crfPlaylistTracks);
}

void TMIDIInDevice_QmRemote::OutputUnlinked() {
  SendControllerValues();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_QmRemote::RefreshDirty(int32_t flags) {
  TMIDIInDevice_ClipLauncher::RefreshDirty(flags);
  if (flags & crfControllerLinks) SendControllerValues();
  if (flags & crfPlaylistTracks) {
    // Makes SendClipStates send colours and names as well; an ordinary track change sends only the
    // states.
    FullRefresh = true;
    OnTracksChanged(1, kLastPlaylistTrack);
    FullRefresh = false;
  }
  if (flags & crfTransport) SendButtonStates();
}

void TMIDIInDevice_QmRemote::OnTracksChanged(int32_t first, int32_t last) { SendClipStates(first, last); }

void TMIDIInDevice_QmRemote::Send(const TQmRemoteWriter& message) {
  // RemoteClient is not tested here or in Batch: the senders below return early when it is null.
  RemoteClient->Ops->Send(RemoteClient, message.Message());
}

void TMIDIInDevice_QmRemote::Batch(bool begin) {
  if (begin) RemoteClient->Ops->BeginBatch(RemoteClient);
  else RemoteClient->Ops->EndBatch(RemoteClient);
}

void TMIDIInDevice_QmRemote::SendControllerValues() {
  if (!RemoteClient) return;
  bool sent = false;
  for (int32_t i = 0; i < 128; ++i) {
    const double x = LinkedValueOfKey(MakeControllerKey(Port, 0, i), false);
    if (x == -1) continue;
    // The batch opens at the first linked controller, so nothing at all is sent when none has a
    // value.
    if (!sent) Batch(true);
    sent = true;
    TQmRemoteWriter m(qmkController);
    m.Varint(static_cast<uint32_t>(i));
    m.Float(static_cast<float>(x));
    Send(m);
  }
  if (sent) Batch(false);
}

void TMIDIInDevice_QmRemote::SendButtonStates() {
  if (!RemoteClient) return;
  TTransportHooks& hooks = TransportHooks();
  // The numbers are transport commands. They go out with channel byte 16, the same range in which
  // HandleMessage takes a button as a transport command and not as a note.
  const std::pair<int32_t, bool> pairs[] = {
      {10, hooks.PlayButtonDown()},    {12, hooks.RecordButtonDown()},  {15, hooks.PatternButtonDown()},
      {110, hooks.ModeButtonDown(0)},  {111, hooks.ModeButtonDown(1)},  {48, hooks.SnapItem() != 3},
      {112, hooks.ModeButtonDown(2)},  {113, hooks.ModeButtonDown(3)},  {114, hooks.ModeButtonDown(4)},
  };
  Batch(true);
  for (const auto& [id, down] : pairs) {
    TQmRemoteWriter m(down ? qmkButtonOn : qmkButtonOff);
    m.Float(static_cast<float>(id));
    m.Float(down ? 1.0f : 0.0f);
    m.Byte(16);
    Send(m);
  }
  Batch(false);
}

void TMIDIInDevice_QmRemote::SendClipStates(int32_t first, int32_t last) {
  if (!RemoteClient) return;
  Batch(true);
  for (int32_t t = std::max(first, 1); t <= std::min(last, kLastPlaylistTrack); ++t) {
    std::vector<TLiveBlockCache>& cache = TrackCache[t];
    const int32_t slots = static_cast<int32_t>(PlaylistTrackTable[t].Blocks.size());
    // Read before the resize for the loop at the end, which reports vanished slots. With 6 entries
    // before and 3 blocks now, the cache shrinks to 4 and slots 4 and 5 are sent as 0.
    const int32_t oldLength = static_cast<int32_t>(cache.size());
    cache.resize(static_cast<size_t>(slots) + 1);
    for (int32_t i = 0; i <= slots; ++i) {
      TLiveBlockCache& c = cache[static_cast<size_t>(i)];
      // Slot 0 stands for the track itself and slot i for block i - 1, so the cache has one entry
      // more than the track has blocks.
      const int32_t state = i == 0 ? TrackLiveBits(t) : LiveBlockBits(t, i - 1);
      if (state != c.State) {
        c.State = state;
        TQmRemoteWriter m(qmkClip);
        m.Varint(static_cast<uint32_t>(i));
        m.Varint(static_cast<uint32_t>(t));
        m.Byte(static_cast<uint8_t>(state));
        Send(m);
      }
      // An empty block slot needs no colour or name, but slot 0 gets them even when its state is
      // 0.
      if (!FullRefresh || (state == 0 && i != 0)) continue;
      const uint32_t colour = static_cast<uint32_t>(LiveBlockValue(t, i - 1));
      if (int64_t(colour) != c.Colour) {
        c.Colour = colour;
        TQmRemoteWriter m(qmkClipColour);
        m.Varint(static_cast<uint32_t>(i));
        m.Varint(static_cast<uint32_t>(t));
        // Lowest byte first, top byte left out: 0x112233 goes as 33, 22, 11.
        for (int k = 0; k < 3; ++k) m.Byte(static_cast<uint8_t>(colour >> (8 * k)));
        Send(m);
      }
      // Cut after the conversion, so the limit of 80 counts bytes as sent.
      const std::string name = Utf8ToAnsi(LiveBlockName(t, i - 1)).substr(0, 80);
      if (name != c.Name) {
        c.Name = name;
        TQmRemoteWriter m(qmkClipName);
        m.Varint(static_cast<uint32_t>(i));
        m.Varint(static_cast<uint32_t>(t));
        m.Bytes(name.data(), name.size());
        Send(m);
      }
    }
    // Slots that went read as empty.
    for (int32_t i = slots + 1; i < oldLength; ++i) {
      TQmRemoteWriter m(qmkClip);
      m.Varint(static_cast<uint32_t>(i));
      m.Varint(static_cast<uint32_t>(t));
      m.Byte(0);
      Send(m);
    }
  }
  Batch(false);
}

void TMIDIInDevice_QmRemote::ClearCaches() {
  // Forgets what was sent, so the next refresh compares against fresh entries.
  for (auto& cache : TrackCache) cache.clear();
}

void TMIDIInDevice_QmRemote::ReceiveRemoteMessages() {
  if (!RemoteClient) return;
  const uint8_t flags = kPortInputFlags | (IsMainWindowFree() ? cmWindows : 0);
  // A message may close the device, or free it (a rescan while a command ran): the loop
  // ends with the client or the device.
  while (RemoteClient) {
    const TQmRemoteMessage* message = nullptr;
    RemoteClient->Ops->Receive(RemoteClient, &message);
    if (!message || message->Kind == qmkNone) return;
    // Copied now because the message is not to be relied on once handling has run commands or
    // closed the client.
    const uint32_t kind = message->Kind;
    const bool read = HandleMessage(*message, flags);
    // Must come before any member is touched: handling may have freed this object, and the lookup
    // uses only the pointer's value.
    if (!gQmLiveDevices.count(this)) return;
    // Damage is logged once per device, so a stream of bad messages cannot flood the log.
    if (!read && !DamageLogged) {
      DamageLogged = true;
      AddDebugLogLine("Quillmark Remote: a damaged message of kind " + std::to_string(kind) + " was skipped");
    }
  }
}

void TMIDIInDevice_QmRemote::HandleClipTrigger(TQmRemoteReader& in, TControllerMsg& msg) {
  uint32_t slot = 0, track = 0;
  uint8_t f = 0;
  // Nothing is triggered by an incomplete message; the caller learns of it from the reader's
  // state.
  if (!in.Varint(slot) || !in.Varint(track) || !in.Byte(f)) return;
  int32_t t = static_cast<int32_t>(track);
  // Track 0, and numbers that turn negative in the cast, become -1.
  if (t <= 0) t = -1;
  // Builds the trigger mode from the flag byte. Bit 0x20 counts only together with 0x10, and 0x08
  // only with 0x02 or 0x04. For example 0x31 gives 3 + 16 = 19, and 0x46 gives 3 + 0x20 + 0x80 +
  // 0x100 + 4 = 423.
  int32_t mode = 3;
  if (!(f & 0x01)) mode += 0x20;
  if (f & 0x10) mode += (f & 0x20) ? 16 : 8;
  if (f & 0x06) {
    mode += 0x80;
    if (f & 0x04) mode += 0x100;
    if (f & 0x08) mode += 0x200;
  }
  if (f & 0x40) mode += 4;
  // The slot is shifted back to a block index, so slot 0 arrives as -1, the track itself.
  ModelHooks().TriggerLiveClip(t, static_cast<int32_t>(slot) - 1, mode, -1.0);
  if (LogMIDIInput)
    AddDebugLogLine("Clip trigger: " + std::to_string(slot) + "/" + std::to_string(t) + "/" + std::to_string(f));
  ShowInputActivity(msg);
}

bool TMIDIInDevice_QmRemote::HandleMessage(const TQmRemoteMessage& message, uint8_t flags) {
  // The payload starts right behind the header. False is returned only when it ends too early; an
  // unknown kind counts as read.
  TQmRemoteReader in(reinterpret_cast<const uint8_t*>(&message + 1), message.Length);
  TControllerMsg msg;
  msg.Flags = flags;
  switch (message.Kind) {
    case qmkResendAll:
      // Without clearing first, the refresh would skip every clip whose state matches the cache.
      ClearCaches();
      RefreshDirty(crfControllerLinks | crfPlaylistTracks);
      return true;
    case qmkClip:
      HandleClipTrigger(in, msg);
      return in.Ok();
    case qmkController: {
      uint32_t v = 0;
      float x = 0;
      if (!in.Varint(v) || !in.Float(x)) return false;
      // The number packs channel and controller: 300 is channel 2, controller 44.
      msg.Data1 = static_cast<int32_t>(v & 0x7F);
      msg.Channel = static_cast<int32_t>((v >> 7) & 0xF);
      msg.Status = 0xB0;
      msg.PortKey = kw::PortKey(Port, msg.Channel);
      // Scales the float so that 1.0 becomes 65536 and 0.5 becomes 32768.
      msg.Value = msg.Norm = QmRound(double(x) * 65536);
      msg.ValueMode = 0;
      ApplyControllerLinks(msg);
      ShowInputActivity(msg);
      return true;
    }
    case qmkButtonOn:
    case qmkButtonOff: {
      float note = 0, velocity = 0;
      uint8_t c = 0;
      if (!in.Float(note) || !in.Float(velocity) || !in.Byte(c)) return false;
      const bool on = message.Kind == qmkButtonOn;
      msg.Status = on ? 0x90 : 0x80;
      msg.Data1 = QmRound(note);
      // Velocity 0.5 gives 63.5, which rounds to 64; values outside 0 to 1 end at 0 or 127.
      msg.Data2 = std::clamp(QmRound(double(velocity) * 127), 0, 127);
      msg.Channel = c;
      msg.PortKey = kw::PortKey(Port, c);
      if (c < 16) {
        // A note is a MIDI note or nothing.
        if (msg.Data1 < 0 || msg.Data1 > 127) return true;
        HandleNote(msg);
      } else {
        ProcessGlobalTransport(static_cast<uint32_t>(msg.Data1), on ? 2 : 0, flags, gtAllTargets);
      }
      ShowInputActivity(msg);
      return true;
    }
    case qmkParamStep: {
      uint32_t v = 0;
      float x = 0;
      if (!in.Varint(v) || !in.Float(x)) return false;
      msg.Status = 0xB0;
      msg.Channel = static_cast<int32_t>(v / 128);
      msg.Data1 = static_cast<int32_t>(v & 0x7F);
      // Below 2048, which is 16 channels of 128, the number names a parameter: 300 gives channel 2
      // and Data1 44 + 384 = 428, moved by x rounded to whole steps of 1/128. From 2048 on, the
      // low seven bits are a transport command, so 2058 is command 10 with x as its value.
      if (v < 2048) {
        msg.PortKey = kw::PortKey(Port, msg.Channel);
        msg.Data1 += 384;
        msg.ValueMode = 1;
        msg.Value = msg.Norm = QmRound(x);
        msg.Step = 0.0078125f;
        ApplyControllerLinks(msg);
        ShowInputActivity(msg);
      } else {
        ProcessGlobalTransport(v & 0x7F, QmRound(x), flags, gtAllTargets);
      }
      return true;
    }
    default:
      return true;  // kinds of later apps
  }
}

}  // namespace kw
