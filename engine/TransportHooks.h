// What the global transport commands ask of the windows: the open pop-up menu, the window the
// user works in, the main window's buttons and selectors, the editors' markers, saving and
// the effect-slot windows. The main window and the editors implement these and start-up
// installs them; headless (and before the windows exist) these defaults answer: no menu, no
// window, nothing pressed, nothing saved.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kw {

class TDSPPlugin;

class TTransportHooks {
 public:
  virtual ~TTransportHooks() = default;

  // ---- The pop-up menu
  // An open pop-up menu of the program takes the command; positive when it did.
  virtual int32_t PopupMenuTransport(uint32_t command, int32_t value) { return 0; }
  virtual bool PopupMenuOpen() { return false; }
  virtual void ClosePopupMenu() {}

  // ---- The window the user works in
  // The window, 0 when none; pluginWindow tells a plugin's editor window.
  virtual HWND ActiveEditingWindow(bool& pluginWindow) {
    pluginWindow = false;
    return 0;
  }
  // The plugin holder whose editor is that window; null when none (the plugin windows fill
  // this in).
  virtual TDSPPlugin* PluginHolderOfWindow(HWND wnd) { return nullptr; }

  // ---- The main window's buttons and selectors
  // A click on the play button; by default the transport starts, or pauses when playing.
  virtual void TogglePlayButton();
  // The stop button pressed (true) or released (false); its handler acts on release, by
  // default stopping the transport.
  virtual void SetStopButton(bool down);
  // A click on the record button; by default the recording is armed or disarmed.
  virtual void ToggleRecordButton();
  // Pattern and song mode; by default the mode only switches.
  virtual void TogglePlayMode();
  // 0 metronome, 1 wait for input, 2 blend recording, 3 loop recording, 4 step editing; by
  // default the transport's option switches.
  virtual void ToggleModeButton(int32_t button);
  // The snap selector: its item, the number of items and the item meaning "no snap".
  virtual int32_t SnapItem() { return 0; }
  virtual int32_t SnapItemCount() { return 0; }
  virtual int32_t SnapOffItem() { return 0; }
  virtual void SetSnapItem(int32_t item) {}
  // The tempo selector takes a tempo in 1/1000 BPM; by default the song tempo changes.
  virtual void SetTempoSelector(int32_t milliBPM);
  // The temporary tempo factor (1.0 none); by default only the factor is stored.
  virtual void SetTempoNudge(double factor);
  // The top toolbar shows and the main menu opens.
  virtual void OpenMainMenu() {}
  // Saves the project (as a new version); false when nothing was saved.
  virtual bool SaveProject(bool newVersion) { return false; }
  // The pattern, mixer track or channel so many places away is selected.
  virtual void SelectPatternRelative(int32_t delta) {}
  virtual void SelectMixerTrackRelative(int32_t delta) {}
  virtual void SelectChannelRelative(int32_t delta) {}
  // The next (forward) or previous loaded effect slot of the selected mixer track shows its
  // window, after the slot whose window has the focus.
  virtual void ShowNextEffectSlot(bool forward) {}

  // ---- What control surfaces read and press in the windows
  // The main window's song-position display: bars, steps, ticks, or (when it shows time)
  // minutes (0x80000001: no position), seconds, hundredths. By default from the song
  // position.
  virtual void SongPositionDisplay(int32_t& a, int32_t& b, int32_t& c);
  // The display shows time (else bars); its label toggles it. By default a flag here.
  virtual bool TimeDisplayShowsTime() { return ShowsTime; }
  virtual void ToggleTimeDisplay() { ShowsTime = !ShowsTime; }
  // The main record button is down; the precount button and its toggle. By default the
  // transport's own state.
  virtual bool RecordButtonDown();
  // The play button and the pattern-mode button are down, and the mode buttons of
  // ToggleModeButton; by default from the song's state (the metronome and step editing) and
  // WaitForInputDown.
  virtual bool PlayButtonDown();
  virtual bool PatternButtonDown();
  virtual bool ModeButtonDown(int32_t button);
  // The wait-for-input button is down; by default the transport's option.
  virtual bool WaitForInputDown();
  // The song-position slider's position and range; false when there is no slider (headless).
  virtual bool SongPositionSlider(int32_t& position, int32_t& start, int32_t& end) { return false; }
  // The position 0..1023 of the mixer window's volume control of a track; -1 without a mixer
  // window, and surfaces use the volume value on that scale.
  virtual int32_t MixerVolumePosition(int32_t track) { return -1; }
  // The selected channel's editor opens, with plugin its plugin's window too; false when no
  // window opened (headless; the channel windows fill this in).
  virtual bool ShowSelectedChannelEditor(bool plugin) { return false; }
  // The main window's command that closes every window without the focus, and a click on its
  // view button of that index (6 the mixer); headless there are none.
  virtual void CloseUnfocusedWindows() {}
  virtual void ClickViewButton(int32_t index) {}
  virtual bool PrecountOn();
  virtual void TogglePrecount();
  // The browser and the channel rack are shown; showing them focuses them.
  virtual bool BrowserShown() { return false; }
  virtual bool ChannelRackShown() { return false; }
  virtual void ShowBrowser() {}
  virtual void ShowChannelRack() {}
  // The mixer selects a track (showing the mixer window first when asked); by default only
  // the selection changes.
  virtual void SelectMixerTrack(int32_t track, bool showMixer);
  // A track's disk-recording arm toggled: armed with its default file, or disarmed.
  virtual void ToggleTrackArm(int32_t track);
  // Solo (the surface's modifier as the variant) and the enabled switch of a track; by
  // default through the mixer model.
  virtual void ToggleTrackSolo(int32_t track, bool variant);
  virtual void ToggleTrackEnabled(int32_t track);
  // The route from one track to another toggled: its new state, -1 when it may not be set.
  // By default through the mixer model.
  virtual int32_t ToggleRoute(int32_t from, int32_t to);
  // The main window's tool list has an external audio editor, which opened the file.
  virtual bool OpenInExternalAudioEditor(const std::string& fileName) { return false; }
  // The selected channels go to the track (or to tracks from it on).
  virtual void RouteSelectedChannels(int32_t track, bool startingFrom) {}
  // The caption of the window the user works in.
  virtual std::string WorkingWindowCaption() { return std::string(); }

  // ---- What shows the transport (the main window fills these in; headless nothing shows)
  // The play button down or up with its glyph and font colour (0x00BBGGRR), and the play
  // indicators of the channel rack, the editors and the playlist that follow it.
  virtual void ShowStartButton(bool down, char glyph, uint32_t colour) {}
  // The pattern-mode button down (pattern mode) or up (song mode).
  virtual void ShowPlayMode(bool patternMode) {}
  // The record button down or up, without its click handler.
  virtual void ShowRecordButton(bool down) {}
  // The recording filter changed: the record button's hint names its bits.
  virtual void ShowRecordFilter(int32_t bits) {}
  // The wait-for-input button flashes while a start waits (when the record tool bar shows).
  virtual void FlashWaitForInputButton() {}
  // The song stopped: what waited for the stop (a postponed autosave) runs.
  virtual void SongStopped() {}
  // The help page of a help context opens; false when there is no help to show (headless).
  virtual bool ShowHelp(int32_t context) { return false; }
  // The Settings dialog opens on its Audio page with the output list dropped down.
  virtual void ShowAudioSettings() {}
  // A tap changed the tapper's state (engine/TempoTapper.h): its window shows it again.
  virtual void TapTempoChanged() {}
  // -- The song position slider (engine/SongTransport.h's SongPosSliderLook)
  // Its main colour (0x00BBGGRR) and whether the part outside the play range is dimmed.
  virtual void ShowSongPosSliderColours(uint32_t colour, bool dimOutside) {}
  // The seek marker shown on it (-1: none).
  virtual void ShowSeekMarker(int32_t tick) {}

  // ---- The editors
  // A marker of this name at the playlist's edit position (or the one there removed); the
  // hint to show, empty when nothing happened.
  virtual std::string AddAutoMarker(const std::string& name) { return std::string(); }

 private:
  bool ShowsTime = false;
};

// The installed hooks (the defaults until start-up installs the windows').
TTransportHooks& TransportHooks();
// Installs hooks (null: the defaults); returns the previous ones (null for the defaults).
TTransportHooks* SetTransportHooks(TTransportHooks* hooks);

}  // namespace kw
