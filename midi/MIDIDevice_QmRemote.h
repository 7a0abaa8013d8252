// The remote app on phones and tablets: each client the remote-control server library
// reports is one controller device. Its messages launch the playlist's live clips, move
// linked controls, step parameters, play notes and run transport commands; the device sends
// back the linked controllers' values, the transport buttons' states and each live clip's
// state, colour and name. The library's threads only post a message to a hidden window, whose
// procedure does all the work on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/MIDIDevice_ClipLauncher.h"
#include "midi/QmRemoteApi.h"
#include "platform/WinTypes.h"

namespace kw {

// The message the library's callback posts (wParam: 0 the server, else the device).
constexpr uint32_t WM_QMREMOTE = 36861;
// The port every remote-app client starts on.
constexpr int32_t kRemoteClientPort = 250;

class TMIDIInDevice_QmRemote : public TMIDIInDevice_ClipLauncher {
 public:
  TMIDIInDevice_QmRemote();
  // Closes the client (the base's destructor would only close a port).
  ~TMIDIInDevice_QmRemote() override;

  void Start() override;
  void Stop() override;
  // Asks the server for this client's connection; a disabled device never gets here.
  void Open() override;
  // Ends the connection (a failure of the library is swallowed) and drops this device's
  // pending messages.
  void Close() override;
  void OutputLinked() override;
  void OutputUnlinked() override;
  // Changed links send the controller values, playlist changes the clips again with their
  // colours and names, transport changes the button states.
  void RefreshDirty(int32_t flags) override;
  void OnTracksChanged(int32_t first, int32_t last) override;

  // Handles every message the client has waiting.
  void ReceiveRemoteMessages();
  // Kind 40 for every linked controller 0..127 of the device's port, in one batch.
  void SendControllerValues();
  // The main window's transport buttons as kinds 41 (down) and 42 (up), in one batch.
  void SendButtonStates();
  // The live clip states of tracks first..last that changed since sent; with the full-refresh
  // flag also their colours and names.
  void SendClipStates(int32_t first, int32_t last);

  TQmRemoteClient* Client() const { return RemoteClient; }

 private:
  struct TLiveBlockCache {
    int32_t State = 0;
    int64_t Colour = -1;  // none sent yet
    std::string Name;     // Windows-1252
  };
  void Send(const TQmRemoteWriter& message);
  void Batch(bool begin);
  void HandleClipTrigger(TQmRemoteReader& in, TControllerMsg& msg);
  using TMIDIInDevice_ClipLauncher::HandleMessage;
  bool HandleMessage(const TQmRemoteMessage& message, uint8_t flags);
  void ClearCaches();

  bool FullRefresh = false;
  std::vector<TLiveBlockCache> TrackCache[kLastPlaylistTrack + 1];  // index 0 the track, n clip slot n
  TQmRemoteClient* RemoteClient = nullptr;
  bool DamageLogged = false;
};

// The "Enable Quillmark Remote" option (off until the user turns it on).
extern bool QmRemoteEnabled;
// Makes the hidden window and the server manager when there is none; whether a manager exists
// afterwards.
bool CreateRemoteServer();
// Whether the server manager exists.
bool RemoteServerExists();
// The hidden window the library's callback posts to (0 before the first server).
HWND QmRemoteWindow();
// The server's events until none is left: a change of the clients rescans the MIDI devices.
void DrainServerEvents();
// Takes every pending message of the device out of the hidden window's queue (the others are
// posted again, a quit met is issued again).
void PurgeDeviceMessages(TMIDIInDevice_QmRemote* device);
// The option at start: read from the settings; on makes the server.
void StartRemoteServer();
// The Settings dialog's box: stored; on makes the server, off rescans (which ends it).
void SetQmRemoteEnabled(bool on);
// The end of the MIDI devices: the server goes, then the hidden window.
void StopRemoteServer();

}  // namespace kw
