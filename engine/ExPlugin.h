// The holder the rest of the program works with: loading by kind (native plugins directly,
// other kinds through the wrapper plugin), the timing, tempo, block size, play state and
// latency a plugin is told, the engine's processing lists, threading, smart disable and the
// rendering of whole generators. Also the list of loaded holders with its broadcasts, the
// lookup of a holder by event ID and the mixer-slot ID arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DSPPlugin.h"
#include "engine/PluginHostHooks.h"

namespace kw {

class TLocalRenderer;

// The native plugin that hosts plugins of the other kinds.
constexpr const char* kWrapperPluginName = "Tarlo Wrapper";
// The native plugin that chains plugins; it takes preset files itself when asked to.
constexpr const char* kChainingPluginName = "Tarlo Chain";

class TExPlugin : public TDSPPlugin {
 public:
  TExPlugin();
  ~TExPlugin() override;

  int32_t LoadPlugin(const TPluginID& id) override;
  void UnloadPlugin() override;
  void ActiveChanged() override;
  void PlacementChanged() override;
  void SetSmartDisable(bool value) override;
  void TimingChanged() override;
  void TempoChanged() override;
  void BlockSizeChanged() override;
  void PlayingChanged() override;
  void SongPosChanged() override;
  void ProgramsChanged() override;
  void TweakedParamChanged() override;
  // A new name gives another thumbnail file: the display copy of the old one goes.
  void SetReportedName(const std::string& name) override;

  virtual void SetThreaded(bool allowed);
  virtual bool CanRunThreaded() const { return CanThread; }
  // The name dialog with colour and icon (the user questions' own); false when cancelled.
  virtual bool RenameDialog(int32_t x, int32_t y, int32_t flags);

  void NormalizeID(TPluginID& id) const;
  // The path a request names; false (and empty) when it cannot name one: a kind without a
  // file, or a Name that is not a single path component.
  bool GetPluginFilePath(const TPluginID& id, std::string& path) const;
  void LoadWrapped(const TPluginID& id, bool loadWrapper);
  void AfterLoad();
  bool SmartDisableEligible() const;
  void UpdateProcessingLists();
  void SetCanThread(bool value);
  void SendRefreshInterval();
  void SendLatencyInfo();
  // Host message 5: the plugin takes MIDI input or no longer does.
  void SetWantsMidiInput(bool value);
  // Renders a whole generator into its mixer track for the current sub-block.
  static void RenderGenerator(TExPlugin* holder, bool takeLock);

  // The mixer track a generator renders into, and whether a voice plays on the holder; the
  // channel supplies both.
  virtual int32_t GeneratorTrack() const { return 0; }
  virtual bool VoicesPlaying() const { return false; }

  std::string SpareStateFile;
  std::unique_ptr<TThumbnailBitmap> Thumbnail;  // the editor's thumbnail as shown, made on demand
  int32_t PresetIndex = -1;
  std::string LastPresetFile;
  uint8_t SkippedSameLoad = 0;
  uint8_t HybridMode = 0;
  uint8_t HybridApplied = 0;
  uint8_t PlainGenerator = 0;
  uint8_t WantsTick = 0;
  uint8_t WantsMidiInput = 0;
  uint8_t MidiClockRequest = 0;
  uint8_t SmartDisableOn = 0;
  uint8_t CanThread = 0;
  uint8_t Threaded = 0;
  TLocalRenderer* Renderer = nullptr;

 protected:
  // The channel's voices of the plugin end before it goes (the channel fills this in).
  virtual void KillHolderVoices() {}
};

// A holder of the channel list: a native plugin is a generator here.
class TChanPlugin : public TExPlugin {
 public:
  TChanPlugin();
  int32_t LoadPlugin(const TPluginID& id) override;
  bool CanRunThreaded() const override;

 protected:
  // The channel's side of a load: nothing was loaded, or a native plugin was.
  virtual void PluginLoadFailed() {}
  virtual void NativePluginLoaded() {}
};

// Lists of the engine (changed under the mixer lock).
extern std::vector<TExPlugin*> LoadedHolders;
extern std::vector<TExPlugin*> PlainGenerators;
extern std::vector<TExPlugin*> ThreadedGenerators;
extern std::vector<TNativePluginObject*> TickHolders;
extern std::vector<TExPlugin*> MidiInputHolders;

// Settings options: "Smart disable", "Multithreaded generator processing"; the GUI
// animation interval in ms plugins are told.
extern bool SmartDisableOption;
extern bool MultithreadedGenerators;
extern int32_t GUIAnimationInterval;
// The main work panel's window handle plugins are told (the main window sets it).
extern intptr_t WorkPanelHandle;

// The silence after which smart disable stops calling a plugin (4 s of audio).
int32_t SilenceLimit();

// Broadcasts over LoadedHolders.
void FlushAllPlugins();
void AllTimingChanged();
void AllTempoChanged();
void AllBlockSizeChanged();
void AllLatencyChanged();
// Every holder is told the process mode (interpolation points << 8 | render mode).
void AllProcessModeChanged(int32_t mode);
// Every holder is told the GUI animation interval again (GUIAnimationInterval).
void AllRefreshIntervalChanged();
void AllPlayingChanged();
void AllSongPosChanged();
void SetAllPluginsEnabled(bool value);
// Every holder's block size: 11 (0), the block size, 11 (1); the host's scratch buffers
// follow the output buffer.
void PluginsBufferLengthChanged(int32_t frames);

int32_t MixerSlotIDOffset(int32_t track, int32_t slot);
void DecodeMixerSlotID(int32_t offset, int32_t& track, int32_t& slot);
// The holder an event ID belongs to: a channel, an effect slot, or null.
TDSPPlugin* PluginHolderFromID(int32_t id);

// Calls at every engine tick for the plugins in TickHolders; the whole generators of the
// sub-block: PlainGenerators inline on the audio thread, and entry index of
// ThreadedGenerators as a render job (they are the first jobs of every voice batch).
void TickPlugins();
void RenderPlainGenerators();
void RenderThreadedGenerator(int32_t index, TLocalRenderer& renderer);

}  // namespace kw
