/*
 * Keeps a table of links from controller keys to parameters and turns a controller message into a
 * change of an event in whatever has the focus. Loading runs from ReloadGenericMapping through
 * LoadMappingFiles and ReadMappingFile to AddMappingLink, which enters a link in two lists:
 * WindowList, searched by text, and KeyList, sorted by key for binary search. When a message
 * arrives, HandleMappingMessage builds its key, ResolveMappingKey picks a link for the focus and
 * MappingEventID adds the focus's base ID. Both lists must hold the same links, so changes go
 * through AddMappingLink and RemoveMappingLink. SaveMappingFiles writes the local links back,
 * grouped by port.
 */
#include "midi/GenericMidiMapping.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/FileSearch.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/XMLFile.h"
#include "engine/ChanList.h"
#include "engine/ExPlugin.h"
#include "engine/PublicChannel.h"
#include "midi/FocusedPlugin.h"
#include "midi/GenericLinkDialog.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "midi/RemoteControlServices.h"
#include "platform/FileReplace.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"

namespace kw {

namespace {

// Created on demand by ReloadGenericMapping or AddMappingLink; the lookups treat null as a mapping
// without links.
std::unique_ptr<TGenericMidiMapping> gMapping;

constexpr const char* kMapRoot = "kwcontrolmap";
constexpr const char* kMapExtension = ".kwmapping";

TGenericMidiLink* KeyListLink(const TGenericMidiMapping& m, int i) {
  return static_cast<TGenericMidiLink*>(m.KeyList.Get(i));
}

// The first index of the key list whose key is not below key.
int KeyListLowerBound(const TGenericMidiMapping& m, int32_t key) {
  // Binary search over the half-open range lo to hi. With keys 5, 7, 7, 9 and key 7 it returns 1;
  // for a key above them all it returns Count(), so callers test the index before using it.
  int lo = 0, hi = m.KeyList.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (KeyListLink(m, mid)->Key < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The first index after the links of the key.
int KeyListUpperBound(const TGenericMidiMapping& m, int32_t key) {
  // Same search with <= in place of <, so equal keys are stepped over: keys 5, 7, 7, 9 and key 7
  // give 3, the place where another 7 is inserted.
  int lo = 0, hi = m.KeyList.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (KeyListLink(m, mid)->Key <= key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The full key, port included, goes into the text, so a window has one local link per controller
// key. "Synth" with key 4194311 (port 0, channel 0, number 7) gives "SYNTH\I4194311".
std::string LocalKeyText(const std::string& window, int32_t key) {
  return UpperCaseAscii(window) + "\\I" + std::to_string(key);
}

// The port is left out, so a preset link keeps its text whichever port its device is on. Key
// 4325383 (port 0, channel 2, number 7) with type 26 ends in "\C26\131079", as 2 * 65536 + 7 =
// 131079.
std::string PresetKeyText(const std::string& window, int32_t deviceType, int32_t key) {
  const int32_t number = key & 0xFFFF, channel = (key >> 16) & 15;
  return UpperCaseAscii(window) + "\\C" + std::to_string(deviceType) + "\\" + std::to_string(number + channel * 65536);
}

std::string TrimmedText(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// A link element's values as the file gives them.
struct TMapFileLink {
  int32_t Number = 0, WindowParam = 0, WindowKind = 0, Channel = 0, Smoothing = 0, Speed = 469;
  // Tells a speed given in the file from the default, so that ReadMappingFile can leave a link's
  // own speed alone.
  bool HasSpeed = false;
  std::string Window, Formula;
};

// False when the numbers would spill out of their places in the key or name no rule.
bool ReadMapFileLink(const TXMLNode& node, TMapFileLink& l) {
  for (int i = 0; i < node.GetNodeCount(); ++i) {
    const TXMLNode& e = *node.GetNodes(i);
    const std::string name = LowerCaseAscii(e.Name);
    const std::string text = TrimmedText(e.Text);
    // Numbers are read from trimmed text and fall back to their default when unreadable; window
    // and formula keep their text as it stands. Unknown elements are ignored, and a repeated one
    // overwrites the earlier value.
    if (name == "ctrlparam") l.Number = StrToIntDef(text, 0);
    else if (name == "window") l.Window = e.Text;
    else if (name == "windowparam") l.WindowParam = StrToIntDef(text, 0);
    else if (name == "windowid") l.WindowKind = StrToIntDef(text, 0);
    else if (name == "channel") l.Channel = std::clamp(StrToIntDef(text, 0), 0, 15);
    else if (name == "formula") l.Formula = e.Text;
    else if (name == "smoothing") l.Smoothing = StrToIntDef(text, 0) == 1 ? 1 : 0;
    else if (name == "smoothspeed") {
      l.Speed = StrToIntDef(text, 469);
      l.HasSpeed = true;
    }
  }
  // "mainform" is accepted as another name for the channel settings window; kind 1 is likewise
  // turned into wkGlobal below, so later code meets one spelling of each.
  if (LowerCaseAscii(l.Window) == "mainform") l.Window = "channelsettings";
  if (l.WindowKind == 1) l.WindowKind = wkGlobal;
  // The number fills the low 16 bits of the key, so 65536 would run into the channel bits. The
  // channel needs no test, being clamped to 0 to 15 above.
  return l.Number >= 0 && l.Number <= 0xFFFF && l.WindowKind >= 0 && l.WindowKind <= 7;
}

// An empty filter lets every port through.
bool PassesPortFilter(const TGenericMidiMapping& m, int32_t port) {
  return m.PortFilter.empty() || std::find(m.PortFilter.begin(), m.PortFilter.end(), port) != m.PortFilter.end();
}

// The port of a local file's name ("Port 3"); false for a name that names none.
bool PortOfLocalFile(const std::string& title, int32_t& port) {
  // The bare number is accepted too. The fallback of -2 lies just below the allowed range, so
  // unreadable text fails the same test as a port out of range, while -1 stays a valid port.
  const std::string digits = title.rfind("Port ", 0) == 0 ? title.substr(5) : title;
  port = StrToIntDef(digits, -2);
  return port >= -1 && port <= 255;
}

// The focused target of a controller: the window's name and the channel or plugin holder the
// base of its event IDs comes from.
struct TMappingFocus {
  std::string Window;
  TDSPPlugin* Holder = nullptr;  // the plugin holder in front (a channel or an effect slot)
  TPublicChannel* Channel = nullptr;
};

TPublicChannel* FirstFullSelectedChannel() {
  TChanList& list = ChanList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    TPublicChannel* c = list.GetChannel(i);
    if (c && c->Selected && !c->CompactRow) return c;
  }
  return nullptr;
}

// A focused plugin holder wins over the active editing form. Without one, the form decides, and
// only the channel rack looks for a selected channel.
TMappingFocus FindMappingFocus() {
  TMappingFocus f;
  if (TDSPPlugin* holder = GetFocusedPluginHolder()) {
    f.Window = holder->GetPluginName();
    f.Holder = holder;
    // An effect slot has no channel, so ResolveMappingKey won't fall back to the channel's links
    // for it.
    if (!holder->IsEffect()) f.Channel = dynamic_cast<TPublicChannel*>(holder);
    return f;
  }
  switch (ModelHooks().ActiveEditingForm()) {
    case efMixer:
      f.Window = "mixer";
      break;
    case efChannelRack:
      f.Window = "channelsettings";
      f.Channel = FirstFullSelectedChannel();
      // A plugin channel is addressed by its plugin's name and also set as Holder, so plugin
      // parameters resolve in the rack as they do with the plugin's window in front.
      if (f.Channel && f.Channel->Kind == ckPlugin && f.Channel->Plugin) {
        f.Window = f.Channel->GetPluginName();
        f.Holder = f.Channel;
      } else if (f.Channel && f.Channel->Kind == ckVorn7) {
        f.Window = "vorn7";
      }
      break;
    default:
      f.Window = "channelsettings";
      break;
  }
  return f;
}

// The event ID a link's parameter names in the focus.
int32_t MappingEventID(const TGenericMidiLink& link, const TMappingFocus& f) {
  // Mixer, special and global links store a complete event ID, so for them the base stays 0. The
  // others store an offset: parameter 5 of a plugin becomes the holder's parameter base + 5.
  int32_t base = 0;
  switch (link.WindowKind) {
    case wkChannel:
      if (f.Channel) base = f.Channel->HolderID();
      break;
    case wkPlugin:
    case wkEffectPlugin:
      if (f.Holder) base = f.Holder->ParamEventIDBase();
      break;
    case wkVorn7:
      if (f.Channel && f.Channel->Kind == ckVorn7) base = f.Channel->HolderID();
      break;
    default:
      break;
  }
  return base + link.WindowParam;
}

// Writes the elements that ReadMapFileLink reads; a name changed here must change there too. The
// port is not written, because the file name carries it.
void AddLinkElement(TXMLNode& root, const TGenericMidiLink& link) {
  int32_t port, channel, number;
  SplitControllerKey(link.Key, port, channel, number);
  TXMLNode* e = root.AddNode();
  e->Name = "link";
  e->AddTextNode("ctrlparam", std::to_string(number), "", false, false);
  e->AddTextNode("window", link.Window, "", false, true);
  e->AddTextNode("windowparam", std::to_string(link.WindowParam), "", false, false);
  e->AddTextNode("windowid", std::to_string(link.WindowKind), "", false, false);
  e->AddTextNode("channel", std::to_string(channel), "", false, false);
  if (link.Formula) e->AddTextNode("formula", link.Formula->Text(), "", false, false);
  e->AddTextNode("smoothing", std::to_string(link.Smoothing), "", false, false);
  e->AddTextNode("smoothspeed", std::to_string(link.SmoothSpeed), "", false, false);
}

std::string LocalFileName(const std::string& folder, int32_t port) {
  return folder + "local/Port " + std::to_string(port) + kMapExtension;
}

}  // namespace

TGenericMidiMapping* GenericMapping() { return gMapping.get(); }

void FreeGenericMapping() {
  if (!gMapping) return;
  TMixerLockScope mixer;
  TSongLockScope song;
  gMapping.reset();
}

std::string GenericMappingFolder() {
  return ProgramFolders.Mapping.empty() ? std::string() : ProgramFolders.Mapping + "Generic/";
}

// The filter has to be set before the files are read, since ReadMappingFile tests each file's port
// against it.
void ReloadGenericMapping(bool allPorts) {
  TMixerLockScope mixer;
  TSongLockScope song;
  if (!gMapping) gMapping = std::make_unique<TGenericMidiMapping>();
  SetMappingPortFilter(allPorts);
  LoadMappingFiles(GenericMappingFolder());
}

void SetMappingPortFilter(bool allPorts) {
  if (!gMapping) return;
  gMapping->PortFilter.clear();
  if (!allPorts)
    for (const auto& d : MIDIInDevices) gMapping->PortFilter.push_back(d->Port);
}

void LoadMappingFiles(const std::string& folder) {
  if (!gMapping) return;
  gMapping->Text.clear();
  // KeyList is emptied first because its entries point to links that WindowList owns.
  gMapping->KeyList.Clear();
  gMapping->WindowList.Clear();
  if (folder.empty()) return;
  // Presets come before local files: AddMappingLink drops a preset when a local link for the same
  // target arrives, but does nothing of the kind the other way round.
  for (auto [kind, sub] : {std::pair{gmPreset, "controller presets/"}, std::pair{gmLocal, "local/"}}) {
    std::vector<std::string> files;
    FindFilesByExt(folder + sub, {".KWMAPPING"}, 0, files);
    for (const std::string& f : files) ReadMappingFile(kind, f);
  }
}

void ReadMappingFile(uint8_t kind, const std::string& fileName) {
  if (!gMapping) return;
  int32_t version = 0;
  std::unique_ptr<TXMLFile> document = LoadXMLFile(fileName, kMapRoot, 1, 0, version);
  if (!document) return;
  int32_t port = -1, deviceType = -1;
  const std::string title = ExtractFileTitle(fileName);
  if (kind == gmLocal) {
    if (!PortOfLocalFile(title, port)) return;
  } else {
    deviceType = ControllerTypeByName(title);
    // A preset file names a controller type, not a port, so its links take the port of the first
    // input device of that type. With no such device the port stays -1.
    if (deviceType != -1)
      for (const auto& d : MIDIInDevices)
        if (d->ControllerType == deviceType) {
          port = d->Port;
          break;
        }
  }
  if (!PassesPortFilter(*gMapping, port)) return;
  const TXMLNode& root = *document->Root;
  for (int i = 0; i < root.GetNodeCount(); ++i) {
    const TXMLNode& node = *root.GetNodes(i);
    TMapFileLink l;
    if (LowerCaseAscii(node.Name) != "link" || !ReadMapFileLink(node, l)) continue;
    TGenericMidiLink* link = AddMappingLink(kind, l.Window, deviceType, MakeControllerKey(port, l.Channel, l.Number),
                                            l.WindowKind, l.WindowParam);
    // AddMappingLink may return a link made by an earlier element, so its old formula use is given
    // back before a new one is taken.
    ReleaseFormula(link->Formula);
    if (IsFormulaText(l.Formula)) link->Formula = AcquireFormula(l.Formula);
    link->Smoothing = l.Smoothing;
    // Without a speed in the file the link keeps the one it has, 469 for a new link.
    if (l.HasSpeed) link->SmoothSpeed = l.Speed;
  }
}

TGenericMidiLink* AddMappingLink(uint8_t kind, const std::string& window, int32_t deviceType, int32_t key,
                                 int32_t windowKind, int32_t windowParam) {
  if (!gMapping) gMapping = std::make_unique<TGenericMidiMapping>();
  TGenericMidiMapping& m = *gMapping;
  std::string keyText;
  if (kind == gmPreset) {
    keyText = PresetKeyText(window, deviceType, key);
  } else {
    // A port's own file overrides a controller preset for the same target.
    TGenericMidiLink* preset = FindLinkByWindowParam(window, windowParam);
    // The shift drops the number and compares port and channel together, so a preset on another
    // channel stays.
    if (preset && preset->Kind == gmPreset && (preset->Key >> 16) == (key >> 16)) RemoveMappingLink(preset);
    keyText = LocalKeyText(window, key);
  }
  // An existing link with this text is reused and gets the new target, so adding the same window
  // and key twice leaves one link, with the later parameter.
  int index = m.WindowList.IndexOf(keyText);
  TGenericMidiLink* link;
  if (index >= 0) {
    link = m.WindowList.Objects(index);
  } else {
    link = new TGenericMidiLink;
    m.WindowList.Add(keyText, link);
  }
  const bool listed = m.KeyList.IndexOf(link) >= 0;
  // The link must leave KeyList before its key changes, or the list would no longer be sorted and
  // the binary searches would miss links. It is inserted again at its new place below.
  if (listed && link->Key != key) m.KeyList.Remove(link);
  link->Kind = kind;
  link->Window = window;
  link->WindowLower = LowerCaseAscii(window);
  link->WindowParam = windowParam;
  link->WindowKind = windowKind;
  link->Key = key;
  link->DeviceType = deviceType;
  // Each link once in the key list, after the links of an equal key already there.
  if (m.KeyList.IndexOf(link) < 0) m.KeyList.Insert(KeyListUpperBound(m, key), link);
  return link;
}

void RemoveMappingLink(TGenericMidiLink* link) {
  if (!gMapping || !link) return;
  // Taken out of KeyList first, because deleting the WindowList entry frees the link.
  gMapping->KeyList.Remove(link);
  TGenericMidiWindowList& list = gMapping->WindowList;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Objects(i) == link) {
      list.Delete(i);
      return;
    }
}

TGenericMidiLink* FindMappingLink(int32_t key, const std::string& window, int32_t windowParam, int32_t windowKind) {
  if (!gMapping) return nullptr;
  const TGenericMidiMapping& m = *gMapping;
  const std::string lower = LowerCaseAscii(window);
  // Walks the run of equal keys from its first entry. As they stand in insertion order, the link
  // added earliest wins.
  for (int i = KeyListLowerBound(m, key); i < m.KeyList.Count() && KeyListLink(m, i)->Key == key; ++i) {
    TGenericMidiLink* l = KeyListLink(m, i);
    if (window.empty()) return l;
    if (l->WindowLower == lower && (windowParam < 0 || l->WindowParam == windowParam) &&
        (windowKind < 0 || l->WindowKind == windowKind))
      return l;
  }
  return nullptr;
}

TGenericMidiLink* FindLinkByWindowParam(const std::string& window, int32_t windowParam) {
  if (!gMapping) return nullptr;
  TGenericMidiLink* local = nullptr;
  TGenericMidiLink* preset = nullptr;
  const TGenericMidiWindowList& list = gMapping->WindowList;
  // The list is ordered by key text, not by parameter, so this has to look at each link.
  for (int i = 0; i < list.Count(); ++i) {
    TGenericMidiLink* l = list.Objects(i);
    if (l->Window != window || l->WindowParam != windowParam) continue;
    (l->Kind == gmLocal ? local : preset) = l;
  }
  return local ? local : preset;
}

// The reverse of MappingEventID: splits an event ID into a window and an offset that no longer
// depends on the channel or slot.
void DescribeMappingTarget(int32_t e, int32_t& windowKind, int32_t& windowParam, std::string& window) {
  window.clear();
  if (e >= 0 && e < 0x10000000) {
    // Below 0x10000000 the low 16 bits tell the parameter. With bit 0x8000 set it belongs to a
    // plugin: 0x00038005 gives parameter 5 in the window named after that plugin.
    const int32_t p = e & 0xFFFF;
    if (p >= 259 && p <= 293) {
      windowKind = wkVorn7, windowParam = p, window = "vorn7";
    } else if (p & 0x8000) {
      windowKind = 0, windowParam = 0;
      if (TDSPPlugin* holder = PluginHolderFromID(e)) {
        windowKind = wkPlugin, windowParam = p - 0x8000, window = holder->GetPluginName();
      }
    } else {
      windowKind = wkChannel, windowParam = p, window = "channelsettings";
    }
    return;
  }
  if (e >= 0x20000000 && e <= 0x3FFFFFFF) {
    // Only the first effect slot of the master track gives a plugin's parameter: the slot's
    // parameters are the only mixer IDs whose offset can be told from a track's own values.
    if (e >= 0x20008000 && e <= 0x2000FFFF) {
      // The window stays empty unless the slot holds a plugin, which callers read as no target.
      // With one, 0x20008003 gives parameter 3.
      windowKind = wkEffectPlugin, windowParam = e & 0xFFFF;
      TDSPPlugin* holder = PluginHolderFromID(e & ~0xFFFF);
      if (holder && holder->Plugin) windowParam = (e & 0xFFFF) - 0x8000, window = holder->GetPluginName();
      return;
    }
    windowKind = wkMixer, windowParam = e, window = "mixer";
    return;
  }
  windowParam = e;
  if (e < 0) windowKind = wkSpecial, window = "special";
  else windowKind = wkGlobal, window = "channelsettings";
}

// Compares window and parameter but not the controller, so a link on any port or channel counts.
// The window must match in case here, unlike in FindMappingLink.
bool HasGenericLink(int32_t eventID) {
  if (!gMapping) return false;
  int32_t kind, param;
  std::string window;
  DescribeMappingTarget(eventID, kind, param, window);
  if (window.empty()) return false;
  const TGenericMidiWindowList& list = gMapping->WindowList;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Objects(i)->Window == window && list.Objects(i)->WindowParam == param) return true;
  return false;
}

int32_t ResolveMappingKey(int32_t key, TGenericMidiLink** found) {
  if (found) *found = nullptr;
  const TMappingFocus f = FindMappingFocus();
  // Surfaces' feedback threads ask for targets too; reloads and the dialog change the lists
  // under this lock.
  TSongLockScope lock;
  if (!gMapping || gMapping->KeyList.Count() == 0) return kNoLink;
  TGenericMidiLink* link = FindMappingLink(key, f.Window);
  // A plugin or vorn7 window without a link of its own for the key falls back to the settings of
  // its channel. "special" links come last and apply whatever is in front.
  if (!link && f.Channel && (f.Holder || f.Window == "vorn7")) link = FindMappingLink(key, "channelsettings");
  if (!link) link = FindMappingLink(key, "special");
  if (!link) return kNoLink;
  if (found) *found = link;
  return MappingEventID(*link, f);
}

int32_t MappingTargetOfKey(int32_t key) { return ResolveMappingKey(key); }

std::string ControlKindHint(const TControllerMsg& msg) {
  switch (msg.ValueMode) {
    case 0:
      // Norm runs up to 65536, so the letter goes from 'a' at 0 to 'u' at full scale; 32768 * 20
      // >> 16 is 10 and gives 'k'.
      return std::string("^.") + static_cast<char>('a' + ((msg.Norm * 20) >> 16)) + "^^" + std::to_string(msg.Value) +
             " ^Absolute knob";
    case 1:
      return "^^" + (msg.Norm >= 1 ? "Increment +" + std::to_string(msg.Norm) : "Decrement " + std::to_string(msg.Norm)) +
             "^Endless knob";
    default:
      return "Switch";
  }
}

int32_t HandleMappingMessage(TMIDIInDevice& device, TControllerMsg& msg) {
  TGenericLinkDialog* dialog = OpenGenericLinkDialog();
  // While the link dialog is open, a message without cmFromHost goes to the dialog to be detected
  // and moves no parameter.
  if (!dialog || (msg.Flags & cmFromHost)) {
    TGenericMidiLink* link = nullptr;
    const int32_t t = ResolveMappingKey(MakeControllerKey(device.Port, msg.Channel, msg.Data1), &link);
    if (t == kNoLink) return 0;
    // The dispatch reads the formula through a link record; this one only lends it.
    TRemoteControl via;
    via.Formula = link->Formula;
    // The last argument is 0 with smoothing off and the link's speed with it on.
    ApplyControllerValue(t, msg.Norm, LinkModeWord(msg), &via, msg.Step, msg.ValueMode,
                         link->Smoothing * link->SmoothSpeed);
    // Cleared before via is destroyed, so the formula stays with the link.
    via.Formula = nullptr;
    return 1;
  }
  ShowHintBarText(ControlKindHint(msg));
  dialog->Detected(device.Port, msg);
  return 1;
}

std::vector<std::string> SaveMappingFiles(const std::string& folder) {
  std::vector<std::string> failed;
  if (!gMapping || folder.empty()) return failed;
  std::vector<std::pair<int32_t, std::unique_ptr<TXMLFile>>> documents;
  const TGenericMidiWindowList& list = gMapping->WindowList;
  for (int i = 0; i < list.Count(); ++i) {
    const TGenericMidiLink& link = *list.Objects(i);
    if (link.Kind != gmLocal) continue;
    // Undoes the port part of the key, stored as port + 1 above bit 22: 4194311 >> 22 is 1, so
    // port 0.
    const int32_t port = static_cast<int32_t>(static_cast<uint32_t>(link.Key) >> 22) - 1;
    auto it = std::find_if(documents.begin(), documents.end(), [&](const auto& d) { return d.first == port; });
    if (it == documents.end()) {
      documents.emplace_back(port, std::make_unique<TXMLFile>());
      it = documents.end() - 1;
    }
    AddLinkElement(*it->second->Root, link);
  }
  if (!documents.empty()) ForceFolder(folder + "local/");
  for (auto& [port, document] : documents) {
    document->Root->Name = kMapRoot;
    document->Root->AddParameter("version", "1");
    const std::string name = LocalFileName(folder, port);
    if (!document->SaveToFile(name)) failed.push_back(name);
  }
  // Goes through the range of ports PortOfLocalFile accepts. Ports outside the filter were not
  // read, so their files must stay. A port whose write failed is still among the documents and
  // keeps its old file too.
  for (int32_t port = -1; port <= 255; ++port) {
    if (!PassesPortFilter(*gMapping, port)) continue;
    if (std::any_of(documents.begin(), documents.end(), [&](const auto& d) { return d.first == port; })) continue;
    const std::string name = LocalFileName(folder, port);
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) RemoveFile(name);
  }
  return failed;
}

}  // namespace kw
