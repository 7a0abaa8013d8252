// The bytes of the project format KwP and of its state-file variants: the header and data
// chunks, the format kinds, every event id, and the fixed records some events carry. The
// events themselves are encoded by the event stream of FileTools.
//
//   offset 0  "Kwhd", u32 header length (6), u16 format kind, u16 channel count, u16 PPQ
//   offset 14 "Kwdt", u32 length of the events that follow
//   offset 22 the events; the first is always 199, the program version as ANSI text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Format kinds (header word at offset 8).
enum : int32_t {
  kwpProject = 0,          // .kwp: the whole song
  kwpScore = 16,           // .tsc: one note container
  kwpAutomationClip = 24,  // one controller container
  kwpChannelState = 32,    // .tst: a channel, with the channels of a layer
  kwpPluginState = 48,     // .tst: one plugin holder
  kwpMixerTrackState = 64, // .tst: one mixer track with its effect slots
};
// What a plugin record that did not fit its target holds (LoadedFileFormat after result 5).
enum : int32_t {
  kwpHoldsGenerator = 49,  // a channel's plugin record met an effect-slot target
  kwpHoldsEffect = 50,     // an effect's plugin record met a channel target
  kwpHoldsOtherPlugin = 80 // the target runs the plugin-chaining plugin
};

constexpr uint32_t kKwPHeaderLength = 6;
constexpr int64_t kKwPMinFileSize = 22;  // both chunk headers
constexpr char kKwPHeaderMagic[4] = {'K', 'w', 'h', 'd'};
constexpr char kKwPDataMagic[4] = {'K', 'w', 'd', 't'};

// Event ids. Below 64 one byte, below 128 a 16-bit word, below 192 a 32-bit word, from 192
// on a length and bytes (texts among them). "Old" ids are read from older files only.
enum : uint8_t {
  // 1-byte payloads
  evChanEnabled = 0,
  evChanVolumeOld = 2,
  evChanPanOld = 3,
  evSongMode = 9,
  evShowInfo = 10,
  evMainSwing = 11,
  evMainVolumeOld = 12,
  evStretchTimeOld = 13,
  evMainPitchEnableOld = 14,
  evChanCompact = 15,
  evEchoFlagsOld = 16,
  evBeatsPerBar = 17,
  evStepsPerBeat = 18,
  evUseLoopPointsOld = 19,
  evPingPong = 20,
  evChanKind = 21,
  evChanMixerTrack = 22,
  evPanLaw = 23,
  evPatBeatsPerBar = 25,
  evPatStepLoop = 26,
  evTrackFlagsOld = 27,
  evAutoPDC = 29,
  evPlayTruncatedNotes = 30,
  evPerformanceMode = 31,
  // 16-bit payloads
  evNewChannel = 64,
  evNewPattern = 65,
  evTempoWholeOld = 66,
  evCurrentPattern = 67,
  evStepsOld = 68,
  evFeedbackFilter = 69,
  evFXFlags = 70,
  evFXCutoff = 71,
  evStepVelocity = 72,
  evStepPan = 73,
  evBoost = 74,
  evFadeOut = 75,
  evFadeIn = 76,
  evStepNote = 77,
  evStepFinePitch = 78,
  evMainPitch = 80,
  evFXResonance = 83,
  evLoopPosWordOld = 84,
  evStereoShift = 85,
  evPogo = 86,
  evStepModY = 87,
  evStepModX = 88,
  evTimeShift = 89,
  evStepSwitch = 91,
  evStepShift = 92,
  evTempoAdditionOld = 93,
  evLayerChild = 94,
  evTrackIcon = 95,
  evStepRelease = 96,
  evSwingMix = 97,
  // 32-bit payloads
  evHolderColour = 128,
  evPlaylistEntryOld = 129,
  evEchoOld = 130,
  evRingMod = 131,
  evCutGroups = 132,
  evRackHeight = 133,
  evRootNote = 135,
  evDelayMod = 138,
  evReverb = 139,
  evStretchTimeDWordOld = 140,
  evRiffNumberOld = 141,
  evFineTune = 142,
  evSampleFlags = 143,
  evLayerFlags = 144,
  evFilterGroup = 145,
  evSelectedFilterGroup = 146,
  evTrackOutput = 147,
  evMarkerWord = 148,
  evTrackColour = 149,
  evPatColour = 150,
  evLoopPosDWordOld = 152,
  evSampleRateOld = 153,
  evTrackInput = 154,
  evHolderIcon = 155,
  evTempo = 156,
  // variable payloads
  evHolderNameOld = 192,
  evPatName = 193,
  evTitle = 194,
  evComments = 195,
  evSampleFileName = 196,
  evWebLink = 197,
  evRtfCommentsOld = 198,
  evVersion = 199,
  evPluginName = 201,
  evDataFolder = 202,
  evHolderName = 203,
  evTrackName = 204,
  evMarkerName = 205,
  evGenre = 206,
  evAuthor = 207,
  evEchoDelay = 209,
  evVorn7Block = 210,
  evPluginRecord = 212,
  evPluginState = 213,
  evChannelBlock = 215,
  evInitialValues = 216,
  evTimeSelection = 217,
  evEnvLFOSet = 218,
  evSoundSettings = 219,
  evModXYOld = 220,
  evPolyphony = 221,
  evPatCtrlEvents = 223,
  evPatNotes = 224,
  evMixerValues = 225,
  evControllerLink = 226,
  evInternalLink = 227,
  evTracking = 228,
  evLevelOffsets = 229,
  evLinkFormula = 230,
  evFilterGroupName = 231,
  evPlaylist = 233,
  evArticulatorState = 234,
  evTrackSends = 235,
  evTrackDelay = 236,
  evWorkTime = 237,
  evPLTrackRecord = 238,
  evPLTrackName = 239,
};

// Step-data events of the nine lanes 0..8 (u16 payload: value << 8 + step 0..63).
constexpr uint8_t kStepLaneEvents[9] = {evStepPan,      evStepVelocity, evStepRelease,
                                        evStepModX,     evStepModY,     evStepFinePitch,
                                        evStepShift,    evStepNote,     evStepSwitch};

#pragma pack(push, 1)

// Event 212: the plugin record of a channel's or an effect slot's holder.
struct TKwPPluginRecord {
  int32_t Track;       // mixer track of an effect slot (0 for channels)
  int32_t Slot;        // slot 0..9 of an effect slot (0 for channels)
  int32_t PluginKind;  // -1 none, 2 native; the form of the state in 213
  int32_t Reserved;
  uint32_t Flags;      // kpf* bits below
  uint8_t EditorPage;
  uint8_t Zero[15];
  int32_t EditorValues[4];  // editor left, top, and two further editor values
};
static_assert(sizeof(TKwPPluginRecord) == 52 && offsetof(TKwPPluginRecord, EditorValues) == 36);
enum : uint32_t {
  kpfEditorShown = 0x1,
  kpfEditorDetached = 0x4,
  kpfEditorMaximized = 0x8,
  kpfChannel = 0x10,       // the holder is a channel, not an effect slot
  kpfActivityWatch = 0x20,
  kpfThreaded = 0x40,      // threaded processing allowed
  kpfEditorKept = 0x100,
  kpfEditorTitleBar = 0x200,
  kpfHolderFlagsMask = 0x30D,
};

// Event 209: the echo delay of a channel.
struct TKwPEchoDelay {
  int32_t Feedback;  // 0..25600
  int32_t Pan;       // 0..25600, 12800 centre (the file holds the value minus 6400)
  int32_t Pitch;     // cents, -1200..1200
  int32_t Echoes;    // 1..10
  int32_t Time;      // 0..384
};
static_assert(sizeof(TKwPEchoDelay) == 20);

// Event 219: a channel's main sound settings.
struct TKwPSoundSettings {
  int32_t Pan;     // 0..12800
  int32_t Volume;  // 0..12800
  int32_t Pitch;   // cents
  int32_t ModX;    // filter frequency
  int32_t ModY;    // filter bandwidth
  int32_t FilterType;
};
static_assert(sizeof(TKwPSoundSettings) == 24);

// Event 229: the level offsets.
struct TKwPLevelOffsets {
  int32_t Pan, Volume, Pitch, ModX, ModY;
};
static_assert(sizeof(TKwPLevelOffsets) == 20);

// Event 221: polyphony and portamento.
struct TKwPPolyphony {
  int32_t MaxPoly;    // 0..99, 0 = unlimited
  int32_t SlideTime;  // portamento time
  uint8_t Flags;      // bit 0 mono, bit 1 portamento
};
static_assert(sizeof(TKwPPolyphony) == 9);

// Event 228 (written twice: velocity, then keyboard).
struct TKwPTracking {
  int32_t Middle;  // 100 velocity, 60 key
  int32_t ToPan, ToModX, ToModY;
};
static_assert(sizeof(TKwPTracking) == 16);

// Event 236: a mixer track's delay and flag word.
struct TKwPTrackDelay {
  float DelayMs;
  uint32_t Flags;  // tf* bits below
};
static_assert(sizeof(TKwPTrackDelay) == 8);
enum : uint32_t {
  tfPolarity = 0x1,
  tfSwap = 0x2,
  tfEffectsOn = 0x4,
  tfEnabled = 0x8,
  tfNoThreading = 0x10,
  tfDelayPost = 0x20,
  tfGroupShift = 6,  // bits 6-7: 0 master, 1 insert, 2 send
  tfSeparator = 0x400,
};

// Event 237: creation date and working time, in days.
struct TKwPWorkTime {
  double Created;
  double WorkTime;
};
static_assert(sizeof(TKwPWorkTime) == 16);

// Events 226 and 227: a remote-control link without its formula.
struct TKwPLinkRecord {
  int32_t ControllerKey;
  int32_t LinkValue;
  int32_t EventID;
  int32_t Flags;
  int32_t Speed;  // smoothing speed
};
static_assert(sizeof(TKwPLinkRecord) == 20);

// Event 238: a playlist track record.
struct TKwPPLTrackRecord {
  int32_t Track;
  int32_t Colour;
  int32_t Icon;
  uint8_t Enabled;
  float Size;
  int32_t LockedHeight;
  uint8_t LockToContent;
  int32_t Motion, Press, TriggerSync, Queue, Tolerant, PositionSync;
  uint8_t Grouped;
};
static_assert(sizeof(TKwPPLTrackRecord) == 47 && offsetof(TKwPPLTrackRecord, Size) == 13 &&
              offsetof(TKwPPLTrackRecord, Motion) == 22 && offsetof(TKwPPLTrackRecord, Grouped) == 46);

#pragma pack(pop)

// The first bytes of each envelope/LFO set that event 218 carries.
constexpr int kKwPEnvLFOSetBytes = 68;
// Bytes of the Vorn7 block that event 210 carries.
constexpr int kKwPVorn7Bytes = 132;
// Bytes of event 235: one send switch per target track.
constexpr int kKwPTrackSendBytes = 105;

}  // namespace kw
