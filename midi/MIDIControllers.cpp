/*
 * Works out what a MIDI port is attached to and supplies a matching device object. A port name
 * goes through the rules of ControllerTypeOfName to become a type number, and that number then
 * selects a display name, an information text, a default port and a class. ReclassMIDIDevice uses
 * the class registry to swap an open device for one of the right class without closing its port.
 * Callers reach this through the installed TMIDIControllerFamily, which is the built-in object
 * unless SetMIDIControllers has put another in its place.
 */
#include "midi/MIDIControllers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <typeinfo>

#include "midi/GenericMidiMapping.h"
#include "midi/MIDIDevice_AlphaTrack.h"
#include "midi/MIDIDevice_APC.h"
#include "midi/MIDIDevice_Base.h"
#include "midi/MIDIDevice_Block.h"
#include "midi/MIDIDevice_CMD.h"
#include "midi/MIDIDevice_CNTRLR.h"
#include "midi/MIDIDevice_Launchpad.h"
#include "midi/MIDIDevice_Lemur.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/MIDIDevice_MASCHINE.h"
#include "midi/MIDIDevice_MidiFighter3D.h"
#include "midi/MIDIDevice_nanoKONTROL.h"
#include "midi/MIDIDevice_OhmRGB.h"
#include "midi/MIDIDevice_Orbit.h"
#include "midi/MIDIDevice_PanoramaP4.h"
#include "midi/MIDIDevice_QmRemote.h"
#include "midi/MIDIDevice_StudioMix.h"
#include "midi/MIDIDevice_Tranzport.h"
#include "midi/MIDIDevice_Tweaker.h"
#include "midi/RemoteControlServices.h"
#include "midi/RemoteLinkDialog.h"

namespace kw {

namespace {

TMIDIControllerFamily gBuiltIn;
// Holds a non-null pointer at all times, because SetMIDIControllers stores &gBuiltIn when given
// null. The pointed-to family is not owned, so an installed one must outlive its time here.
std::atomic<TMIDIControllerFamily*> gFamily{&gBuiltIn};

std::string Upper(std::string s) {
  // The cast to unsigned char matters: std::toupper is undefined for negative values, which bytes
  // of a UTF-8 port name would be where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A prefix test: rfind with start position 0 can match at index 0 and nowhere else, so the rest of
// the string is not searched.
bool At1(const std::string& s, const char* pattern) { return s.rfind(pattern, 0) == 0; }
bool In(const std::string& s, const char* pattern) { return s.find(pattern) != std::string::npos; }

// Rows -2..52.
struct TNameRow {
  const char* Name;
};
// The row index is the type plus 2, so row 0 is type -2, row 2 is type 0 (generic) and row 28 is
// type 26 (Launchpad). Moving a row renames types.
constexpr TNameRow kNames[] = {
    {"QmRemote controller"},
    {"(invalid controller)"},
    {"(generic controller)"},
    {"Peavey StudioMix"},
    {"Tascam US-428"},
    {"Edirol PCR-30/50"},
    {"Hercules DJ Control MP3"},
    {"Hercules DJ Console MK2"},
    {"Korg MS-20 Controller"},
    {"Korg microKONTROL"},
    {"Korg KONTROL49"},
    {"Alesis Photon X25"},
    {"CME UF Omnipotent Master Keyboard"},
    {"Frontier Design TranzPort"},
    {"Novation ReMOTE SL"},
    {"Doepfer DREHBANK"},
    {"Keyfax Phat.Boy"},
    {"BEHRINGER BCF2000"},
    {"Frontier Design AlphaTrack"},
    {"Mackie Control Universal"},
    {"Korg nanoKEY"},
    {"Korg nanoPAD"},
    {"Korg nanoKONTROL"},
    {"DJ-Tech Mix Free"},
    {"Cakewalk A-Series"},
    {"M-Audio Oxygen 25"},
    {"M-Audio Oxygen 49/61"},
    {"Sinn7 Kontrolux"},
    {"Novation Launchpad"},
    {"Akai APC20"},
    {"Akai APC40"},
    {"Livid Block"},
    {"Native Instruments MASCHINE"},
    {"Native Instruments MASCHINE MIKRO"},
    {"Korg padKONTROL"},
    {"liine Lemur"},
    {"Korg nanoKONTROL2"},
    {"Native Instruments TRAKTOR KONTROL F1"},
    {"Nektar Panorama P4"},
    {"Keith McMillen QuNeo"},
    {"Novation Launchpad S"},
    {"Novation Launchkey (keyboard)"},
    {"Livid OhmRGB"},
    {"BEHRINGER CMD LC-1"},
    {"BEHRINGER CMD DC-1"},
    {"Novation Launch Control"},
    {"DJ TechTools Midi Fighter 3D"},
    {"Electrix Tweaker"},
    {"Livid CNTRL-R"},
    {"Livid BASE"},
    {"Reloop KeyPad/KeyFadr"},
    {"Novation Launch Control XL"},
    {"Novation Launchkey (performance)"},
    {"Nektar Impact series"},
    {"Numark Orbit"},
};
// Types -2 to 52 make 55 rows. This catches an added or dropped row, but not two rows in the wrong
// order.
static_assert(std::size(kNames) == 55);

// Clamping first keeps the index inside kNames for whatever number comes in: type 60 becomes 52
// and gives row 54, type -7 becomes -2 and gives row 0.
int32_t RowOfType(int32_t type) { return std::clamp(type, kRemoteClientType, kLastControllerType) + 2; }

template <class T>
TControllerClass SurfaceClass() {
  // The maker builds a new device per call. Keeping a bare pointer to the type_info is fine
  // because typeid objects live until the program ends.
  return TControllerClass{[] { return std::make_unique<T>(); }, &typeid(T)};
}

std::map<int32_t, TControllerClass>& Registry() {
  // Built on first use, so code that registers a class during static initialisation of another
  // source file still finds a filled map.
  static std::map<int32_t, TControllerClass> registry = [] {
    std::map<int32_t, TControllerClass> r;
    r[kRemoteClientType] = {[] { return std::make_unique<TMIDIInDevice_QmRemote>(); },
                            &typeid(TMIDIInDevice_QmRemote)};
    r[kMackieControllerType] = {[] { return std::make_unique<TMIDIInDevice_MackieCU>(); },
                                &typeid(TMIDIInDevice_MackieCU)};
    r[kLaunchpadType] = SurfaceClass<TMIDIInDevice_Launchpad>();
    r[kLaunchpadSType] = SurfaceClass<TMIDIInDevice_LaunchpadS>();
    r[kLaunchControlXLType] = SurfaceClass<TMIDIInDevice_LaunchControlXL>();
    r[kOhmRGBType] = SurfaceClass<TMIDIInDevice_OhmRGB>();
    r[kTweakerType] = SurfaceClass<TMIDIInDevice_Tweaker>();
    r[kBaseType] = SurfaceClass<TMIDIInDevice_Base>();
    r[kBlockType] = SurfaceClass<TMIDIInDevice_Block>();
    r[kCNTRLRType] = SurfaceClass<TMIDIInDevice_CNTRLR>();
    r[kMidiFighter3DType] = SurfaceClass<TMIDIInDevice_MidiFighter3D>();
    r[kLaunchkeyPadsType] = SurfaceClass<TMIDIInDevice_LaunchKey_Perf>();
    r[1] = SurfaceClass<TMIDIInDevice_StudioMix>();
    r[3] = SurfaceClass<TMIDIInDevice_EdirolPCR>();
    r[6] = SurfaceClass<TMIDIInDevice_MS20>();
    r[12] = SurfaceClass<TMIDIInDevice_ReMOTESL>();
    r[15] = SurfaceClass<TMIDIInDevice_BCF2000>();
    r[2] = SurfaceClass<TMIDIInDevice_TascamUS428>();
    r[4] = SurfaceClass<TMIDIInDevice_DJConsoleMK1>();
    r[5] = SurfaceClass<TMIDIInDevice_DJConsoleMK2>();
    r[9] = SurfaceClass<TMIDIInDevice_PhotonX25>();
    r[10] = SurfaceClass<TMIDIInDevice_CMEUF>();
    r[18] = SurfaceClass<TMIDIInDevice_nanoKEY>();
    // Two types can share one class. ReclassMIDIDevice passes the type number on through SetType,
    // so the object still knows which of the two it stands for.
    r[20] = r[34] = SurfaceClass<TMIDIInDevice_nanoKONTROL>();
    r[21] = SurfaceClass<TMIDIInDevice_MixFree>();
    r[22] = SurfaceClass<TMIDIInDevice_CakewalkA>();
    r[23] = r[24] = SurfaceClass<TMIDIInDevice_Oxygen>();
    r[25] = SurfaceClass<TMIDIInDevice_Kontrolux>();
    r[39] = SurfaceClass<TMIDIInDevice_Launchkey>();
    r[43] = SurfaceClass<TMIDIInDevice_LaunchControl>();
    r[48] = SurfaceClass<TMIDIInDevice_KeyPad>();
    r[kAlphaTrackType] = SurfaceClass<TMIDIInDevice_AlphaTrack>();
    r[kTranzportType] = SurfaceClass<TMIDIInDevice_Tranzport>();
    r[kPanoramaP4Type] = SurfaceClass<TMIDIInDevice_PanoramaP4>();
    r[kImpactType] = SurfaceClass<TMIDIInDevice_Impact>();
    r[kAPC20Type] = SurfaceClass<TMIDIInDevice_APC>();
    r[kAPC40Type] = SurfaceClass<TMIDIInDevice_APC>();
    for (int32_t type : {kMASCHINEType, kMASCHINEMikroType})
      r[type] = SurfaceClass<TMIDIInDevice_MASCHINE>();
    r[kPadKONTROLType] = SurfaceClass<TMIDIInDevice_padKONTROL>();
    r[kKONTROLF1Type] = SurfaceClass<TMIDIInDevice_KONTROLF1>();
    r[kQuNeoType] = SurfaceClass<TMIDIInDevice_QuNeo>();
    r[kCMDLC1Type] = SurfaceClass<TMIDIInDevice_CMD_LC1>();
    r[kCMDDC1Type] = SurfaceClass<TMIDIInDevice_CMD_DC1>();
    r[kLemurType] = SurfaceClass<TMIDIInDevice_Lemur>();
    r[kOrbitType] = SurfaceClass<TMIDIInDevice_Orbit>();
    return r;
  }();
  return registry;
}

}  // namespace

// ---- The name tables

int32_t ControllerTypeOfName(const std::string& name) {
  const std::string s = Upper(name);
  // The rules run from top to bottom and a later match overwrites an earlier one, so their order
  // is their priority. A name that matches nothing keeps 0, the generic type.
  int32_t t = 0;
  if (At1(s, "1:EDIROL PCR 1")) t = 3;
  if (In(s, "MICROKONTROL")) t = 7;
  // Both words are required, so a padKONTROL port whose name lacks "PORT A" is not given type 32.
  if (In(s, "PADKONTROL") && In(s, "PORT A")) t = 32;
  if (In(s, "KONTROL49")) t = 8;
  if (At1(s, "UF MIDI IN")) t = 10;
  if (At1(s, "TRANZPORT")) t = 11;
  if (At1(s, "ALPHATRACK")) t = 16;
  if (At1(s, "REMOTE SL")) t = 12;
  if (In(s, "BCF2000")) t = 15;
  if (At1(s, "HERCULES DJ CONSOLE MIDI")) t = 4;
  if (At1(s, "HERCULES DJ CONSOLE MK2")) t = 5;
  if (At1(s, "NANOKEY")) t = 18;
  if (At1(s, "NANOPAD")) t = 19;
  // The longer name is tested first because "NANOKONTROL" is also a prefix of "NANOKONTROL2"; the
  // other way round type 34 could not be reached. The Oxygen and MASCHINE pairs below follow the
  // same pattern.
  if (At1(s, "NANOKONTROL2")) t = 34;
  else if (At1(s, "NANOKONTROL")) t = 20;
  if (In(s, "A-PRO ")) t = 22;
  if (At1(s, "OXYGEN 25")) t = 23;
  else if (At1(s, "OXYGEN ")) t = 24;
  if (At1(s, "KONTROLUX")) t = 25;
  if (In(s, "LAUNCHPAD")) t = In(s, "LAUNCHPAD S") ? 38 : 26;
  // One keyboard shows up as two ports with different jobs: "Launchkey 49" gives 39, the keyboard,
  // and "MIDIIN2 (Launchkey 49)" gives 50, the performance side.
  if (In(s, "LAUNCHKEY")) t = In(s, "MIDI") ? 50 : 39;
  if (In(s, "LAUNCH CONTROL XL") || In(s, "LAUNCH CONTROL")) t = 43;
  if (In(s, "AKAI APC20")) t = 27;
  if (In(s, "AKAI APC40")) t = 28;
  if (At1(s, "BLOCK")) t = 29;
  if (At1(s, "OHMRGB")) t = 40;
  if (At1(s, "CNTRL_R")) t = 46;
  if (At1(s, "TWEAKER")) t = 45;
  if (At1(s, "CMD LC-1")) t = 41;
  if (At1(s, "CMD DC-1")) t = 42;
  if (At1(s, "MIDI FIGHTER 3D")) t = 44;
  if (In(s, "MASCHINE MIKRO")) t = 31;
  else if (In(s, "MASCHINE")) t = 30;
  if (In(s, "KONTROL F1")) t = 35;
  if (In(s, "QUNEO")) t = 37;
  if (s == "MIDIIN2 (PANORAMA P4)") t = 36;
  if (s == "MIDIIN2 (IMPACT") t = 51;
  // Compared as a whole name, since a word this short would catch unrelated devices as a prefix or
  // substring.
  if (s == "BASE") t = 47;
  if (s == "RELOOP KEYPAD" || s == "RELOOP KEYFADR") t = 48;
  if (s == "NUMARK ORBIT") t = 52;
  return t;
}

std::string LegacyPortName(const std::string& name, bool output) {
  // "Launchpad:Launchpad MIDI 1" gives "Launchpad", and "Panorama P4:Panorama P4 MIDI 2" gives
  // "MIDIIN2 (Panorama P4)". The split is at the first colon; a missing colon or an empty client
  // part ends in an empty string.
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  const std::string client = name.substr(0, colon);
  const std::string port = name.substr(colon + 1);
  // Searching from the end finds the port number even when the device's own name contains " MIDI
  // ". The 6 added below is the length of that marker.
  const size_t mark = port.rfind(" MIDI ");
  if (mark == std::string::npos) return std::string();
  const std::string number = port.substr(mark + 6);
  // One to three decimal digits must follow and nothing else, so "Synth:Synth MIDI In" is rejected
  // rather than turned into a made-up name.
  if (number.empty() || number.size() > 3 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string();
  if (number == "1") return client;
  return std::string(output ? "MIDIOUT" : "MIDIIN") + number + " (" + client + ")";
}

int32_t DefaultPortOfTypeTable(int32_t type) {
  // Several types share a port number (26 and 38 both give 115, 37 and 51 both give 155), so a
  // port cannot be turned back into a type. Unlike the name functions this does not clamp: type 60
  // gives -1.
  switch (type) {
    case 16: return 100;
    case 11: return 105;
    case 17: return 110;
    case 26: case 38: return 115;
    case 27: case 28: return 120;
    case 29: return 125;
    case 30: case 31: return 130;
    case 32: return 135;
    case 33: return 140;
    case 34: return 145;
    case 35: return 150;
    case 37: case 51: return 155;
    case 36: return 160;
    case 39: return 165;
    case 40: case 50: return 170;
    case 46: return 171;
    case 41: return 175;
    case 42: return 180;
    case 43: return 185;
    case 44: return 190;
    case 45: return 195;
    case 47: return 200;
    case 49: return 205;
    case 52: return 210;
    case kRemoteClientType: return kRemoteClientPort;
    default: return -1;
  }
}

std::string ControllerNameOfType(int32_t type) { return kNames[RowOfType(type)].Name; }

std::string ControllerInfoOfType(int32_t type) {
  // Out-of-range types are treated as the nearest end of the range, in step with
  // ControllerNameOfType.
  switch (std::clamp(type, kRemoteClientType, kLastControllerType)) {
    case 7: case 8: case 13: case 14: case 19:
      return "^^works as generic controller^";
    case 11: case 16: case 17: case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33:
    case 35: case 36: case 37: case 38: case 40: case 43: case 44: case 45: case 46: case 47: case 49:
      return "^^(supports feedback)^";
    default:
      return std::string();
  }
}

int32_t ControllerTypeByName(const std::string& name) {
  const std::string wanted = Upper(name);
  // "(invalid controller)" is itself the name of type -1, so asking for it gives the same -1 as
  // finding nothing.
  for (int32_t type = kRemoteClientType; type <= kLastControllerType; ++type)
    if (Upper(kNames[RowOfType(type)].Name) == wanted) return type;
  return -1;
}

TControllerClass ControllerClassOfType(int32_t type) {
  // Uses find rather than operator[], which would insert an empty entry for each unknown type that
  // is looked up.
  auto it = Registry().find(type);
  if (it != Registry().end() && it->second.Make) return it->second;
  return TControllerClass{[] { return std::make_unique<TMIDIInDevice>(); }, &typeid(TMIDIInDevice)};
}

void RegisterControllerClass(int32_t type, TControllerClass cls) {
  // Replaces an earlier registration for the type. Type must be set along with Make, because
  // ReclassMIDIDevice dereferences it. Devices that already exist keep their class until they next
  // go through ReclassMIDIDevice.
  if (cls.Make) Registry()[type] = std::move(cls);
  else Registry().erase(type);
}

// ---- The built-in family

void TMIDIControllerFamily::ApplyLinks(TMIDIInDevice&, TControllerMsg& msg) { ApplyRemoteControlLinks(msg); }

void TMIDIControllerFamily::GenericMappingsReload() { ReloadGenericMapping(false); }

bool TMIDIControllerFamily::DetectController(TMIDIInDevice& device, TControllerMsg& msg) {
  TRemoteLinkDialog* dialog = CurrentRemoteLinkDialog();
  return dialog && dialog->Detect(device, msg);
}

int32_t TMIDIControllerFamily::MappedTargetOfKey(int32_t key) { return MappingTargetOfKey(key); }

void TMIDIControllerFamily::ApplyGenericMapping(TMIDIInDevice& device, TControllerMsg& msg) {
  // Result is left as it was when the mapping does not take the message.
  if (HandleMappingMessage(device, msg)) msg.Result = 2;
}

int32_t TMIDIControllerFamily::ControllerTypeFromPortName(const std::string& name) {
  const int32_t type = ControllerTypeOfName(name);
  if (type != kGenericControllerType) return type;
  // An ALSA name that matched nothing may match as the makers' system names that port.
  const std::string legacy = LegacyPortName(name, false);
  // This second try matters for the rules that compare whole names: "BASE:BASE MIDI 1" matches
  // nothing as it stands, but its other form "BASE" gives 47.
  return legacy.empty() ? type : ControllerTypeOfName(legacy);
}

int32_t TMIDIControllerFamily::DefaultPortOfType(int32_t type) { return DefaultPortOfTypeTable(type); }

bool TMIDIControllerFamily::MatchOutputPort(const TMIDIInDevice& input, const TMIDIOutDevice& output) {
  const std::string shown = Upper(output.PortName);
  const std::string legacy = Upper(LegacyPortName(output.PortName, true));
  // A port is accepted if either form of its name passes, so one test serves both naming systems.
  auto matches = [&](auto test) { return test(shown) || (!legacy.empty() && test(legacy)); };
  switch (input.ControllerType) {
    case 36:
      // The input is called "MIDIIN2 (PANORAMA P4)" and its output "MIDIOUT2 (PANORAMA P4)", so
      // the equality test used by default could not pair them.
      return matches([](const std::string& s) { return At1(s, "MIDIOUT2 (PANORAMA"); });
    case 50:
      return matches([](const std::string& s) { return In(s, "LAUNCHKEY") && In(s, "MIDI"); });
    case 51:
      return matches([](const std::string& s) { return At1(s, "IMPACT"); });
    default:
      // Ports without a name must not be paired with one another, hence the test for an empty name
      // before the comparison.
      return !input.PortName.empty() && Upper(input.PortName) == shown;
  }
}

std::unique_ptr<TMIDIInDevice> TMIDIControllerFamily::ReclassMIDIDevice(std::unique_ptr<TMIDIInDevice> device) {
  if (!device) return device;
  const TControllerClass cls = ControllerClassOfType(device->ControllerType);
  const TMIDIInDevice& current = *device;
  // Compares the exact dynamic type, so an object of a class derived from the wanted one is
  // replaced as well.
  if (typeid(current) == *cls.Type) return device;
  std::unique_ptr<TMIDIInDevice> d = cls.Make();
  d->CopySettingsFrom(*device);
  d->SetType(device->ControllerType);
  d->PortOpen = device->PortOpen;
  // The open input moves to the new object instead of being reopened. Its Tag has to follow,
  // because the old device is destroyed when this function returns and the Tag would be left
  // dangling.
  d->Input = std::move(device->Input);
  if (d->Input) d->Input->Tag = d.get();
  d->OutDevice = device->OutDevice;
  // The old device lets go of the output before it is destroyed, and the output is then pointed at
  // the new input, so both directions of the link agree.
  device->OutDevice = nullptr;
  if (d->OutDevice) d->OutDevice->SetLinkedInput(d.get());
  return d;
}

TMIDIControllerFamily& MIDIControllers() { return *gFamily.load(); }

TMIDIControllerFamily* SetMIDIControllers(TMIDIControllerFamily* family) {
  // The exchange is atomic, so the returned family is exactly the one replaced. Passing the result
  // back in restores the earlier state, with null standing for the built-in family in both
  // directions.
  TMIDIControllerFamily* previous = gFamily.exchange(family ? family : &gBuiltIn);
  return previous == &gBuiltIn ? nullptr : previous;
}

}  // namespace kw
