// The remote app's clients as controller devices: the stand-in server library is loaded by
// the program's own name from the engine folder with "Enable Quillmark Remote" on, its
// scripted clients are listed by the MIDI device start, and the messages its thread announces
// drive the song (links, notes, clip launches, transport commands); what the program sends
// back is read from the stand-in's recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/DebugLog.h"
#include "core/QmLibrary.h"
#include "core/QmRemoteServer.h"
#include "core/QuickRegIniFile.h"
#include "engine/ControllerBroadcasts.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevice_QmRemote.h"
#include "midi/MIDIDevices.h"
#include "midi/RemoteControlServices.h"
#include "midi/SurfaceFixture.h"
#include "platform/DynLib.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

using TBytes = std::vector<uint8_t>;

// One recorded outgoing message (the batch brackets as kinds kBegin and kEnd).
struct TRec {
  uint32_t Kind;
  TBytes Payload;
  bool operator==(const TRec&) const = default;
};
constexpr uint32_t kBegin = 0xFFFFFFF0u, kEnd = 0xFFFFFFF1u;

void PrintTo(const TRec& r, std::ostream* os) {
  *os << "{" << r.Kind << ":";
  for (uint8_t b : r.Payload) *os << " " << int(b);
  *os << "}";
}

TBytes F32(float f) {
  TBytes b(4);
  std::memcpy(b.data(), &f, 4);
  return b;
}
TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
TRec Begin() { return {kBegin, {}}; }
TRec End() { return {kEnd, {}}; }

// The windows' side: the main window's buttons as the test sets them.
class TRemoteTransportHooks : public test::TSurfaceTransportHooks {
 public:
  bool PlayButtonDown() override { return Buttons[0]; }
  bool RecordButtonDown() override { return Buttons[1]; }
  bool PatternButtonDown() override { return Buttons[2]; }
  bool ModeButtonDown(int32_t b) override { return Buttons[3 + b]; }
  int32_t SnapItem() override { return Snap; }
  void TogglePlayButton() override { ++PlayToggles; }
  bool Buttons[8] = {};
  int32_t Snap = 0;
  int PlayToggles = 0;
};

// The playlist's items name themselves after their position and take their colour from it.
class TRemoteModelHooks : public test::TLiveHooks {
 public:
  std::string PlaylistItemName(const TPLEvent* item) override { return Names[item->Pos]; }
  int32_t PlaylistItemValue(const TPLEvent* item) override { return 0x7F000000 | item->Pos; }
  std::map<int32_t, std::string> Names;
};

class QmRemote : public test::LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    SetModelHooks(&Model);
    CreateSettingsStore();
    SetMIDIControllers(nullptr);
    SetTransportHooks(&Transport);
    PreviousPorts = SetMidiPorts(&Ports);
    MIDIInputOn = true;
    MIDIOutputOn = false;
    ResetRemoteLinks(1, false);
    ClearDebugLog();
    savedShared = SharedDllFolder;
    savedEngine = EngineFolder;
    SharedDllFolder = EngineFolder = dir.Path() + "/";
    UnloadRemoteServer();
    for (int t = 1; t <= kLastPlaylistTrack; ++t) PlaylistTrackTable[t].Blocks.clear();
    ControllerRefreshFlags = 0;
    AddChannels(3);  // channel 0's volume is the linked parameter
  }
  void TearDown() override {
    if (Started) StopMIDIDevices();
    QmRemoteEnabled = false;
    ResetRemoteLinks(1, false);
    for (int t = 1; t <= kLastPlaylistTrack; ++t) PlaylistTrackTable[t].Blocks.clear();
    UnloadRemoteServer();
    if (Stub) DynLibFree(Stub);
    SharedDllFolder = savedShared;
    EngineFolder = savedEngine;
    SetMidiPorts(PreviousPorts);
    SetTransportHooks(nullptr);
    FreeSettingsStore();
    LiveFixture::TearDown();
  }
  // The stand-in becomes the program's server library and the test's handle on it.
  void InstallStub() {
    const std::string file = dir.File("QmRemoteServer.so");
    fs::copy_file(KW_REMOTE_SERVER_STUB, file, fs::copy_options::overwrite_existing);
    Stub = DynLibLoad(file);
    ASSERT_NE(Stub, nullptr);
    Sym(Reset, "QmRStub_Reset");
    Sym(SetClient, "QmRStub_SetClient");
    Sym(SetOpenMode, "QmRStub_SetOpenMode");
    Sym(SetCloseRaises, "QmRStub_SetCloseRaises");
    Sym(QueueRaw, "QmRStub_Queue");
    Sym(Idle, "QmRStub_Idle");
    Sym(Recording, "QmRStub_Recording");
    Sym(ClearRecording, "QmRStub_ClearRecording");
    Sym(Hammer, "QmRStub_Hammer");
    Sym(IsOpen, "QmRStub_IsOpen");
    Sym(Count, "QmRStub_Count");
    Reset();
  }
  template <class F>
  void Sym(F*& f, const char* name) {
    f = reinterpret_cast<F*>(DynLibSymbol(Stub, name));
    ASSERT_NE(f, nullptr) << name;
  }
  // The program starts with the option on and the client "Tablet (Studio)" at index 3,
  // enabled by the user or not.
  void Start(bool enabled) {
    InstallStub();
    SettingsStore->WriteBool("General\\MIDIForm", "QmRemoteBox", true);
    if (enabled) SettingsStore->WriteBool("MIDI input\\Tablet (Studio)", "Enabled", true);
    SetClient(3, "Studio", "Tablet", 1);
    StartMIDIDevices();
    Started = true;
  }
  TMIDIInDevice_QmRemote* Device() {
    for (const auto& d : MIDIInDevices)
      if (auto* r = dynamic_cast<TMIDIInDevice_QmRemote*>(d.get())) return r;
    return nullptr;
  }
  // Waits until the stand-in's thread told the program of everything, then lets the GUI
  // thread handle the window messages.
  void Pump() {
    for (int i = 0; i < 5000 && !Idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ProcessMessages();
  }
  void Queue(uint32_t kind, const TBytes& payload, int index = 3) {
    QueueRaw(index, kind, payload.data(), static_cast<uint32_t>(payload.size()));
  }
  void ServerEvent(uint32_t kind) { QueueRaw(0, kind, nullptr, 0); }
  std::vector<TRec> Take(int index = 3) {
    TBytes bytes(Recording(index, nullptr, 0));
    Recording(index, bytes.data(), bytes.size());
    ClearRecording(index);
    std::vector<TRec> recs;
    for (size_t p = 0; p + 8 <= bytes.size();) {
      uint32_t kind, length;
      std::memcpy(&kind, &bytes[p], 4);
      std::memcpy(&length, &bytes[p + 4], 4);
      recs.push_back({kind, TBytes(bytes.begin() + p + 8, bytes.begin() + p + 8 + length)});
      p += 8 + length;
    }
    return recs;
  }
  void Link(int32_t key, int32_t target) { test::AddControllerLink(key, target); }
  double Norm(int32_t id) { return GetEventValueNorm(id, kNoEvent, false); }
  bool Logged(const std::string& line) {
    for (const std::string& l : DebugLogLines())
      if (l == line) return true;
    return false;
  }
  // Live blocks of a track: a clip where the flag is set.
  void Blocks(int32_t t, std::initializer_list<bool> clips) {
    auto& blocks = PlaylistTrackTable[t].Blocks;
    blocks.clear();
    for (bool clip : clips) {
      TLiveBlock b;
      TPLEvent e{};
      e.Pos = t * 100 + static_cast<int32_t>(blocks.size());
      if (clip) b.Items.push_back(e);
      blocks.push_back(b);
    }
  }

  test::TScopedSettingsFile Settings;
  test::TTempDir dir;
  std::string savedShared, savedEngine;
  TRemoteTransportHooks Transport;
  TRemoteModelHooks Model;
  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* PreviousPorts = nullptr;
  TLibHandle Stub = nullptr;
  bool Started = false;
  void (*Reset)() = nullptr;
  void (*SetClient)(int, const char*, const char*, int) = nullptr;
  void (*SetOpenMode)(int, int) = nullptr;
  void (*SetCloseRaises)(int, int) = nullptr;
  void (*QueueRaw)(int, uint32_t, const void*, uint32_t) = nullptr;
  int (*Idle)() = nullptr;
  size_t (*Recording)(int, void*, size_t) = nullptr;
  void (*ClearRecording)(int) = nullptr;
  void (*Hammer)(int) = nullptr;
  int (*IsOpen)(int) = nullptr;
  int (*Count)(const char*) = nullptr;
};

// Without the library the server is missing: logged, and no client becomes a device.
TEST_F(QmRemote, WithoutTheLibraryThereAreNoRemoteDevices) {
  SettingsStore->WriteBool("General\\MIDIForm", "QmRemoteBox", true);
  StartMIDIDevices();
  Started = true;
  EXPECT_TRUE(QmRemoteEnabled);
  EXPECT_TRUE(Logged("Couldn't create the Quillmark Remote server"));
  EXPECT_FALSE(RemoteServerExists());
  EXPECT_EQ(Device(), nullptr);
}

// The option off (the default): the library is not even asked.
TEST_F(QmRemote, TheOptionIsOffByDefault) {
  InstallStub();
  SetClient(3, "Studio", "Tablet", 1);
  StartMIDIDevices();
  Started = true;
  EXPECT_FALSE(QmRemoteEnabled);
  EXPECT_EQ(Count("managers"), 0);
  EXPECT_EQ(Device(), nullptr);
}

// The server: made at start, clients' changes rescan, other events do not, the option off
// ends it and its devices.
TEST_F(QmRemote, TheServerFollowsTheOptionAndItsEvents) {
  Start(false);
  EXPECT_TRUE(Logged("Quillmark Remote server created"));
  EXPECT_EQ(Count("created"), 1);
  const int32_t rescans = MIDIRescanCount();
  for (uint32_t kind : {9u, 5u, 16u, 1u}) ServerEvent(kind);
  Pump();
  EXPECT_EQ(MIDIRescanCount(), rescans + 2);
  ASSERT_NE(Device(), nullptr);
  SetQmRemoteEnabled(false);
  EXPECT_TRUE(Logged("Quillmark Remote server destroyed"));
  EXPECT_EQ(Count("destroying"), 1);
  EXPECT_EQ(Count("destroyed"), 1);
  EXPECT_EQ(Device(), nullptr);
  EXPECT_FALSE(ReadSettingBool("General\\MIDIForm", "QmRemoteBox", true));
}

// A client is listed off and opens nothing until the user enables it; enabled, it opens and
// its controller moves a linked parameter.
TEST_F(QmRemote, AClientOpensOnlyOnceEnabled) {
  Start(false);
  TMIDIInDevice_QmRemote* d = Device();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PortName, "Tablet (Studio)");
  EXPECT_EQ(d->Port, 250);
  EXPECT_EQ(d->ControllerType, -2);
  EXPECT_EQ(d->PortKind, kDeviceKindRemote);
  EXPECT_EQ(d->DeviceIndex, 3);
  EXPECT_FALSE(d->Enabled);
  EXPECT_FALSE(d->PortOpen);
  EXPECT_EQ(Count("opens"), 0);
  Link(MakeControllerKey(250, 1, 5), 0);
  Queue(qmkController, Cat({{0x85, 0x01}, F32(0.25f)}));
  Pump();
  EXPECT_NE(Norm(0), 0.25);  // told to no one

  d->Enabled = true;  // the user's approval
  OpenMIDIInputs(-1);
  EXPECT_TRUE(d->PortOpen);
  EXPECT_EQ(Count("opens"), 1);
  EXPECT_EQ(Count("starts"), 1);
  Pump();  // the message that waited
  EXPECT_EQ(Norm(0), 0.25);
}

// A refused or raising open leaves the device closed; a raising close is swallowed.
TEST_F(QmRemote, FailuresOfTheLibraryLeaveTheDeviceClosed) {
  Start(true);
  TMIDIInDevice_QmRemote* d = Device();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->PortOpen);
  SetCloseRaises(3, 1);
  d->Close();
  EXPECT_FALSE(d->PortOpen);
  EXPECT_EQ(d->Client(), nullptr);
  EXPECT_FALSE(IsOpen(3));
  for (int mode : {1, 2}) {
    SetOpenMode(3, mode);
    d->Open();
    EXPECT_FALSE(d->PortOpen) << mode;
    EXPECT_EQ(d->Client(), nullptr) << mode;
  }
  SetOpenMode(3, 0);
  d->Open();
  EXPECT_TRUE(d->PortOpen);
}

// The decoding of each incoming kind.
TEST_F(QmRemote, MessagesReachLinksNotesClipsAndTransport) {
  Start(true);
  ASSERT_NE(Device(), nullptr);
  SelectChannelAlone(2);
  Link(MakeControllerKey(250, 1, 5), 0);
  Link(MakeControllerKey(250, 1, 386), 1 << 16);
  const double before = Norm(1 << 16);

  Queue(qmkController, Cat({{0x85, 0x01}, F32(0.5f)}));  // varint 133: channel 1, controller 5
  Queue(qmkParamStep, Cat({{0x82, 0x01}, F32(1.6f)}));  // varint 130: parameter 386, 2 steps
  Queue(qmkParamStep, Cat({{0xB4, 0x10}, F32(2.6f)}));  // varint 2100: command 52
  Queue(qmkButtonOn, Cat({F32(10), F32(1), {16}}));
  Queue(qmkButtonOn, Cat({F32(60), F32(1), {3}}));
  Queue(qmkButtonOff, Cat({F32(60), F32(0), {3}}));
  Queue(qmkClip, {2, 0, 0x00});
  Queue(qmkClip, {1, 7, 0x36});
  Queue(qmkClip, {3, 9, 0x08});
  Queue(99, {1, 2, 3});  // a kind of a later app
  Pump();

  EXPECT_EQ(Norm(0), 0.5);
  EXPECT_NEAR(Norm(1 << 16), std::min(before + 2 * 0.0078125, 1.0), 1e-6);
  EXPECT_EQ(Transport.Commands, (std::vector<std::pair<int32_t, int32_t>>{{52, 3}, {10, 2}}));
  EXPECT_EQ(Transport.PlayToggles, 1);
  ASSERT_EQ(Channels[2]->Notes.size(), 2u);
  EXPECT_EQ(Channels[2]->Notes[0], (std::pair<int32_t, int32_t>{60, 127}));
  EXPECT_EQ(Model.Clips, (std::vector<std::vector<int32_t>>{{-1, 1, 0x23}, {7, 0, 0x1B3}, {9, 2, 0x23}}));
}

// Damaged payloads are skipped without a read past their end; the next message still acts.
TEST_F(QmRemote, DamagedMessagesAreSkipped) {
  Start(true);
  ASSERT_NE(Device(), nullptr);
  Link(MakeControllerKey(250, 0, 7), 0);
  const std::vector<std::pair<uint32_t, TBytes>> damaged = {
      {qmkClip, {2, 0}},
      {qmkClip, {0x82}},  // a varint without its last byte
      {qmkController, Cat({{7}, TBytes{0, 0, 0}})},
      {qmkController, {0x87}},
      {qmkButtonOn, Cat({F32(10), F32(1)})},
      {qmkButtonOff, Cat({F32(10), {0, 0, 0}})},
      {qmkParamStep, Cat({{0xB4, 0x10}, TBytes{0, 0, 0}})},
      {qmkParamStep, {}},
  };
  for (const auto& [kind, payload] : damaged) {
    Queue(kind, payload);
    Queue(qmkController, Cat({{7}, F32(0.75f)}));
    Pump();
    EXPECT_EQ(Norm(0), 0.75) << kind << " " << payload.size();
    Queue(qmkController, Cat({{7}, F32(0.0f)}));
    Pump();
  }
  EXPECT_TRUE(Model.Clips.empty());
  EXPECT_TRUE(Transport.Commands.empty());
  const std::vector<std::string> log = DebugLogLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("Quillmark Remote: a damaged message", 0) == 0; }),
            1);
}

// Linked controllers go out in one batch, nothing without a link; the buttons in their order.
TEST_F(QmRemote, ControllerValuesAndButtonStates) {
  Start(true);
  TMIDIInDevice_QmRemote* d = Device();
  ASSERT_NE(d, nullptr);
  Take();
  d->SendControllerValues();
  EXPECT_TRUE(Take().empty());
  Link(MakeControllerKey(250, 0, 9), 0);
  Link(MakeControllerKey(250, 0, 7), 0);
  Link(MakeControllerKey(250, 1, 8), 0);  // another MIDI channel: not the app's
  ControllerRefreshFlags = crfControllerLinks;
  ControllerTimerPass();
  const float v = static_cast<float>(Norm(0));
  EXPECT_EQ(Take(), (std::vector<TRec>{Begin(), {40, Cat({{7}, F32(v)})}, {40, Cat({{9}, F32(v)})}, End()}));

  Transport.Buttons[0] = true;  // play
  Transport.Buttons[3 + 2] = true;  // blend recording
  Transport.Snap = 3;
  ControllerRefreshFlags = crfTransport;
  ControllerTimerPass();
  auto button = [](float id, bool on) {
    return TRec{on ? 41u : 42u, Cat({F32(id), F32(on ? 1.0f : 0.0f), {16}})};
  };
  EXPECT_EQ(Take(), (std::vector<TRec>{Begin(), button(10, true), button(12, false), button(15, false),
                                       button(110, false), button(111, false), button(48, false),
                                       button(112, true), button(113, false), button(114, false), End()}));
}

// Clip states go once and again only when changed; a full refresh adds colours and names;
// slots that go read as empty; the app's "everything again" resends it all.
TEST_F(QmRemote, ClipStatesColoursAndNames) {
  Blocks(4, {true, false, true, true, true});
  Model.Names[400] = std::string(100, 'x');
  Model.Names[402] = "Caf\xC3\xA9";
  Start(true);
  TMIDIInDevice_QmRemote* d = Device();
  ASSERT_NE(d, nullptr);
  Take();
  d->SendClipStates(4, 4);
  EXPECT_EQ(Take(), (std::vector<TRec>{Begin(), End()}));  // all sent when linked

  PlaylistTrackTable[4].PlayingLivePos = 2 << 16;
  PlaylistTrackTable[4].Blocks.resize(3);
  d->SendClipStates(4, 4);
  EXPECT_EQ(Take(), (std::vector<TRec>{Begin(), {30, {0, 4, 3}}, {30, {3, 4, 3}}, {30, {4, 4, 0}}, {30, {5, 4, 0}},
                                       End()}));
  d->SendClipStates(4, 4);
  EXPECT_EQ(Take(), (std::vector<TRec>{Begin(), End()}));

  Queue(qmkResendAll, {});
  Pump();
  std::vector<TRec> all = Take();
  auto has = [&](const TRec& r) { return std::find(all.begin(), all.end(), r) != all.end(); };
  const uint32_t trackColour = static_cast<uint32_t>(PlaylistTrackTable[4].Colour);
  EXPECT_TRUE(has({30, {0, 4, 3}}));
  EXPECT_TRUE(has({31, {0, 4, uint8_t(trackColour), uint8_t(trackColour >> 8), uint8_t(trackColour >> 16)}}));
  EXPECT_TRUE(has({30, {1, 4, 1}}));
  EXPECT_TRUE(has({31, {1, 4, 400 & 0xFF, 400 >> 8, 0}}));
  EXPECT_TRUE(has({32, Cat({{1, 4}, TBytes(80, 'x')})}));
  EXPECT_TRUE(has({30, {3, 4, 3}}));
  EXPECT_TRUE(has({32, {3, 4, 'C', 'a', 'f', 0xE9}}));
  EXPECT_FALSE(has({30, {2, 4, 0}}));  // an empty slot's state was never sent
  for (const TRec& r : all) {
    if (r.Kind == 31 || r.Kind == 32) EXPECT_FALSE(r.Payload[0] == 2 && r.Payload[1] == 4);  // nor its look
  }
}

// Purging takes a closed device's messages out and keeps the others' and a quit.
TEST_F(QmRemote, PurgingKeepsOtherDevicesMessagesAndAQuit) {
  Start(true);
  SetClient(4, "Studio", "Phone", 1);
  SettingsStore->WriteBool("MIDI input\\Phone (Studio)", "Enabled", true);
  RescanMIDIDevices();
  std::vector<TMIDIInDevice_QmRemote*> devices;
  for (const auto& d : MIDIInDevices)
    if (auto* r = dynamic_cast<TMIDIInDevice_QmRemote*>(d.get())) devices.push_back(r);
  ASSERT_EQ(devices.size(), 2u);
  ASSERT_TRUE(devices[0]->PortOpen && devices[1]->PortOpen);
  const HWND wnd = QmRemoteWindow();
  ASSERT_NE(wnd, 0u);
  const auto a = reinterpret_cast<uintptr_t>(devices[0]), b = reinterpret_cast<uintptr_t>(devices[1]);
  for (uintptr_t w : {a, b, a, uintptr_t(0)}) PostMessage(wnd, WM_QMREMOTE, w, 0);
  PostQuitMessage(7);
  devices[0]->Close();
  std::vector<uintptr_t> left;
  TMsg m;
  bool quit = false;
  while (PeekMessage(m, wnd, WM_QMREMOTE, WM_QMREMOTE, PM_REMOVE)) {
    if (m.Message == WM_QUIT) {
      quit = true;
      EXPECT_EQ(m.WParam, 7u);
      break;
    }
    left.push_back(m.WParam);
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(left, (std::vector<uintptr_t>{b, 0}));
}

// The stand-in's thread keeps calling back while the device closes, opens and is rescanned
// (freed and made anew) on the GUI thread: no message reaches a freed device.
TEST_F(QmRemote, CallbacksRaceClosingAndRescans) {
  Start(true);
  ASSERT_NE(Device(), nullptr);
  Hammer(1);
  for (int i = 0; i < 1000; ++i) {
    TMIDIInDevice_QmRemote* d = Device();
    ASSERT_NE(d, nullptr);
    d->Close();
    d->Open();
    if (i % 100 == 99) RescanMIDIDevices();
    if (i % 10 == 0) ProcessMessages();
  }
  Hammer(0);
  ProcessMessages();
  EXPECT_TRUE(Device()->PortOpen);
}

// Python's struct module reads the recording as the app would: the controller value as a
// little-endian float and the names as Windows-1252.
TEST_F(QmRemote, PythonReadsWhatWasSent) {
  Blocks(2, {true});
  Model.Names[200] = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
  Start(true);
  Link(MakeControllerKey(250, 0, 3), 0);
  Queue(qmkController, Cat({{3}, F32(0.25f)}));
  Pump();
  Take();
  Queue(qmkResendAll, {});
  Pump();
  TBytes bytes(Recording(3, nullptr, 0));
  Recording(3, bytes.data(), bytes.size());
  const std::string file = dir.File("sent.bin");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read();p=0\n"
      "while p<len(d):\n"
      "  k,n=struct.unpack_from('<II',d,p);b=d[p+8:p+8+n];p+=8+n\n"
      "  if k==40: print('value',b[0],round(struct.unpack_from('<f',b,1)[0],4))\n"
      "  if k==32 and b[0]==1 and b[1]==2: print('name',b[2:].decode('cp1252'))\n";
  int exitCode = -1;
  const std::string out = test::RunPython(script, {file}, &exitCode);
  ASSERT_EQ(exitCode, 0) << out;
  EXPECT_EQ(out, "value 3 0.25\nname Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n");
}

}  // namespace
}  // namespace kw
