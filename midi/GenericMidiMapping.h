// Generic controller mappings: a controller drives parameter n of whatever the user works in
// (the focused plugin, the channel, the mixer) rather than one fixed parameter. The links live
// outside projects, in one mapping file per port that the user edits through the generic link
// dialog ("Generic/local/Port <n>.kwmapping") and in read-only preset files per controller
// type ("Generic/controller presets/<type name>.kwmapping"), XML with the root "kwcontrolmap".
// A message no remote-control link took is resolved here by the window in front. GUI thread,
// loading and changes under the mixer lock and then the song lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AbcStringlist.h"
#include "core/QuickList.h"
#include "midi/FormulaEval.h"

namespace kw {

class TMIDIInDevice;
struct TControllerMsg;

// Kinds of link: of a port's own file (keyed by controller key) or of a controller type's
// preset file (keyed by type, channel and number).
enum : uint8_t { gmLocal = 0, gmPreset = 1 };

// How a link's window parameter becomes an event ID (see ResolveMappingKey).
enum : int32_t {
  wkMixer = 0,            // "mixer": the parameter is a mixer event ID
  wkChannel = 2,          // "channelsettings": the focused channel's holder ID + parameter
  wkPlugin = 3,           // a plugin's name: the focused holder's parameter base + parameter
  wkEffectPlugin = 4,     // as 3, for effect plugins
  wkVorn7 = 5,            // "vorn7": the focused bass-line channel's holder ID + parameter
  wkSpecial = 6,          // "special": negative event IDs as they are
  wkGlobal = 7,           // "channelsettings": global event IDs as they are
};

class TGenericMidiLink {
 public:
  TGenericMidiLink() = default;
  ~TGenericMidiLink() { ReleaseFormula(Formula); }
  TGenericMidiLink(const TGenericMidiLink&) = delete;
  TGenericMidiLink& operator=(const TGenericMidiLink&) = delete;

  std::string Window;             // the target window's name as given
  uint8_t Kind = gmLocal;
  int32_t Key = 2147483647;       // controller key
  std::string WindowLower;        // Window in lower case
  int32_t WindowParam = -1;
  int32_t WindowKind = -1;
  int32_t DeviceType = -1;        // controller type of a preset link, -1 for local ones
  TFormulaEval* Formula = nullptr;  // one use of a shared formula, or none
  int32_t Smoothing = 0;          // 0 or 1
  int32_t SmoothSpeed = 469;
};

// The links by their key texts ("MIXER\I4194311", "SYNTH\C26\7"); owns them.
class TGenericMidiWindowList : public TSortedObjectList<TGenericMidiLink> {};

class TGenericMidiMapping {
 public:
  TGenericMidiMapping() : KeyList(true) {}
  std::string Text;                 // cleared on every load
  TGenericMidiWindowList WindowList;
  TQuickList KeyList;               // the same links by key, equal keys in insertion order
  std::vector<int32_t> PortFilter;  // the ports whose files are read; empty: every port
};

// The mapping, null before the first reload.
TGenericMidiMapping* GenericMapping();
// The folder of the generic mappings: the mapping folder + "Generic/" (empty when the
// mapping folder is not set).
std::string GenericMappingFolder();

// Creates the mapping when there is none, sets the port filter (empty with allPorts, else
// the ports of the MIDI input devices) and reads the files (under the mixer and song locks).
void ReloadGenericMapping(bool allPorts);
// The port filter alone (under the caller's mixer and song locks).
void SetMappingPortFilter(bool allPorts);
// Empties the mapping and reads the preset files, then the local ones, of a folder.
void LoadMappingFiles(const std::string& folder);
// Reads one file; a missing, foreign, newer or badly named file is skipped.
void ReadMappingFile(uint8_t kind, const std::string& fileName);
// The link of the key text (made when missing) with its target fields set; a local link
// first drops a preset link of the same window parameter on the same port and channel.
TGenericMidiLink* AddMappingLink(uint8_t kind, const std::string& window, int32_t deviceType, int32_t key,
                                 int32_t windowKind, int32_t windowParam);
// Takes the link out of both lists and frees it.
void RemoveMappingLink(TGenericMidiLink* link);
// The first link of the key; with a window the first of that window (case ignored) whose
// parameter and kind equal the ones given (negative: any).
TGenericMidiLink* FindMappingLink(int32_t key, const std::string& window = std::string(), int32_t windowParam = -1,
                                  int32_t windowKind = -1);
// The last local link of the window (as written) and parameter, else the last preset one.
TGenericMidiLink* FindLinkByWindowParam(const std::string& window, int32_t windowParam);
// The window, kind and parameter that resolve to an event ID (an empty window: none).
void DescribeMappingTarget(int32_t eventID, int32_t& windowKind, int32_t& windowParam, std::string& window);
// Whether a link drives the event ID.
bool HasGenericLink(int32_t eventID);
// The event ID the key drives in the window in front, 2147483647 when no link applies.
int32_t ResolveMappingKey(int32_t key, TGenericMidiLink** link = nullptr);
int32_t MappingTargetOfKey(int32_t key);
// The device framework's generic hook: 1 when the message was handled, else 0.
int32_t HandleMappingMessage(TMIDIInDevice& device, TControllerMsg& msg);
// Writes every local link into its port's file below folder + "local/" and deletes the
// files of filtered ports that have no link left. The files that could not be written.
std::vector<std::string> SaveMappingFiles(const std::string& folder);
// Frees the mapping (the unit's end; tests).
void FreeGenericMapping();

// The hint bar's text for the kind of control a message comes from.
std::string ControlKindHint(const TControllerMsg& msg);

}  // namespace kw
