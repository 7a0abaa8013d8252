// The windows' side of the global transport commands' hooks (engine/TransportHooks): the
// program's own popup menu, the main window's saving and its transport buttons answer here.
// Start-up installs it; what the main window and the editors do not offer yet keeps the
// headless answer.
#pragma once

#include "engine/TransportHooks.h"

namespace kw {

class TTransportWindowHooks : public TTransportHooks {
 public:
  // A controller's command to the open own popup menu.
  int32_t PopupMenuTransport(uint32_t command, int32_t value) override;
  bool PopupMenuOpen() override;
  void ClosePopupMenu() override;
  // Save (or Save new version); false when nothing was saved.
  bool SaveProject(bool newVersion) override;
  // The main window's buttons clicked as the user clicks them (their handlers run); without
  // the main window the defaults act on the transport.
  void TogglePlayButton() override;
  void SetStopButton(bool down) override;
  void ToggleRecordButton() override;
  void TogglePlayMode() override;
  // The option buttons (not step editing, whose button is the snap panel's) and precount.
  void ToggleModeButton(int32_t button) override;
  void TogglePrecount() override;
  // The main snap selector (ui/main/SnapPanel): its row, its 15 rows and "(none)".
  int32_t SnapItem() override;
  int32_t SnapItemCount() override;
  int32_t SnapOffItem() override;
  void SetSnapItem(int32_t item) override;
  // The transport shows on the main window's buttons: the play button's state, glyph and
  // colour, the pattern/song switch and the record button (their handlers do not run).
  void ShowStartButton(bool down, char glyph, uint32_t colour) override;
  void ShowPlayMode(bool patternMode) override;
  void ShowRecordButton(bool down) override;
  // The record button's hint names the recording filter.
  void ShowRecordFilter(int32_t bits) override;
  // The wait-for-input button pulses while the record tool bar shows.
  void FlashWaitForInputButton() override;
  // A stop runs the autosave that waited for it.
  void SongStopped() override;
  // The help page of a context, through the application's help (the browser).
  bool ShowHelp(int32_t context) override;
  void TapTempoChanged() override;
  void ShowAudioSettings() override;  // the Settings dialog's Audio page (ui/settings/SettingsHooks)
  // The browser in the main window's left dock: shown, and shown on request (the main window's
  // view command builds it).
  bool BrowserShown() override;
  void ShowBrowser() override;  // the tapper's window shows the taps (ui/main/TapTempoForm)
  // The channel rack: shown, shown in front, and the selection step (ui/rack/RackWindowHooks).
  bool ChannelRackShown() override;
  void ShowChannelRack() override;
  // The plugin windows (ui/rack/RackWindowHooks): the holder a window (or its editor) belongs
  // to, the selected channel's window opened, and the plugin window the user works in.
  TDSPPlugin* PluginHolderOfWindow(HWND wnd) override;
  bool ShowSelectedChannelEditor(bool plugin) override;
  HWND ActivePluginWindow();
  void SelectChannelRelative(int32_t delta) override;
  // -- The main window's song position slider: the play range's colours, the seek marker,
  // and its position and range for the control surfaces.
  void ShowSongPosSliderColours(uint32_t colour, bool dimOutside) override;
  void ShowSeekMarker(int32_t tick) override;
  bool SongPositionSlider(int32_t& position, int32_t& start, int32_t& end) override;
  // The main window's tempo wheel takes the tempo with its change notice (ui/main's tempo file).
  void SetTempoSelector(int32_t milliBPM) override;
  // The pattern so many places away, through the pattern selector (ui/main's pattern panel).
  void SelectPatternRelative(int32_t delta) override;
  // -- The editor windows (ui/editors/EditorWindowHooks.cpp): the editor the user works in
  // and its caption, and the playlist's automatic marker.
  HWND ActiveEditingWindow(bool& pluginWindow) override;
  std::string WorkingWindowCaption() override;
  std::string AddAutoMarker(const std::string& name) override;
  // -- The main menu (ui/main/MainMenu.cpp): opened from the bar, its "Close all unfocused
  // windows", and the View page's item at a menu index as the view buttons run it.
  void OpenMainMenu() override;
  void CloseUnfocusedWindows() override;
  void ClickViewButton(int32_t index) override;
  // -- The mixer window (ui/mixer/MixerWindowHooks.cpp): its fader positions, its current
  // track and effect slots, and the channels routed from it.
  int32_t MixerVolumePosition(int32_t track) override;
  void SelectMixerTrack(int32_t track, bool showMixer) override;
  void SelectMixerTrackRelative(int32_t delta) override;
  void ShowNextEffectSlot(bool forward) override;
  void RouteSelectedChannels(int32_t track, bool startingFrom) override;
};

TTransportWindowHooks& TransportWindowHooks();

}  // namespace kw
