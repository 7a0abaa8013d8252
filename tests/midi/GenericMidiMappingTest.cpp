// Generic controller mappings: the files of ports and controller types as the program reads
// them when the inputs open, the key texts, resolution by the window in front, the inverse
// the link dialog uses, writing the files back, files of another writer, and controller
// messages arriving on a port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/QuickRegIniFile.h"
#include "engine/PublicChannel.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "midi/MappingFixture.h"
#include "midi/RemoteControlServices.h"
#include "platform/MidiPorts.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "support/ForeignTools.h"

namespace kw {
namespace {

class GenericMapping_ : public test::MappingFixture {
 protected:
  void TearDown() override {
    MIDIInDevices.clear();
    MappingFixture::TearDown();
  }
  // A device of a controller type on a port, as the device list holds it.
  void AddDevice(int32_t type, int32_t port) {
    MIDIInDevices.push_back(std::make_unique<TMIDIInDevice>());
    MIDIInDevices.back()->SetType(type);
    MIDIInDevices.back()->Port = port;
  }
  // Every link as "window|kind|param|key|formula|smoothing|speed|link kind", in window-list order.
  static std::vector<std::string> Links() {
    std::vector<std::string> out;
    if (!GenericMapping()) return out;
    const auto& list = GenericMapping()->WindowList;
    for (int i = 0; i < list.Count(); ++i) {
      const TGenericMidiLink& l = *list.Objects(i);
      out.push_back(l.Window + "|" + std::to_string(l.WindowKind) + "|" + std::to_string(l.WindowParam) + "|" +
                    std::to_string(l.Key) + "|" + (l.Formula ? l.Formula->Text() : "-") + "|" +
                    std::to_string(l.Smoothing) + "|" + std::to_string(l.SmoothSpeed) + "|" + std::to_string(l.Kind));
    }
    return out;
  }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(GenericMapping_, LocalFilesAreReadByPortNameVersionAndRootWithTheirDefaults) {
  WriteFile("local", "Port -1.kwmapping", Doc(LinkXml(7, "mixer", 0x20001FC0, 0, 0)));
  WriteFile("local", "Port 256.kwmapping", Doc(LinkXml(1, "a256", 0, 0, 0)));
  WriteFile("local", "Port x.kwmapping", Doc(LinkXml(1, "ax", 0, 0, 0)));
  WriteFile("local", "Port 4.kwmapping", Doc(LinkXml(1, "v2", 0, 0, 0), "2"));
  WriteFile("local", "Port 5.KWMAPPING", Doc(LinkXml(1, "v15", 0, 0, 0), "1.5"));
  WriteFile("local", "Port 6.kwmapping", Doc(LinkXml(1, "root", 0, 0, 0), "1", "KwControlMap"));
  WriteFile("local", "Port 7.kwmapping", Doc(LinkXml(1, "other", 0, 0, 0), "1", "controlmap"));
  WriteFile("local", "Port 8.kwmapping",
            Doc(LinkXml(2, "MainForm", 5, 1, 20, "<smoothing>1</smoothing>") +
                LinkXml(3, "special", -5, 6, 0, "<formula>Input+</formula><smoothspeed>-300</smoothspeed>") +
                LinkXml(4, "special", -6, 6, 0, "<formula>1-Input</formula><smoothspeed>oops</smoothspeed>") +
                // Numbers that would spill into the channel and port bits, and a kind that
                // names no rule, are skipped.
                LinkXml(70000, "spill", 1, 0, 0) + LinkXml(-1, "negative", 1, 0, 0) + LinkXml(9, "kind9", 1, 9, 0) +
                "<LINK><CTRLPARAM>10</CTRLPARAM><WINDOW>upper</WINDOW><UNKNOWN>1</UNKNOWN></LINK>\n" +
                "<other><ctrlparam>11</ctrlparam></other>\n"));
  ReloadGenericMapping(true);
  EXPECT_EQ(Links(), (std::vector<std::string>{
                         "channelsettings|7|5|" + std::to_string(MakeControllerKey(8, 15, 2)) + "|-|1|469|0",
                         "mixer|0|" + std::to_string(0x20001FC0) + "|7|-|0|469|0",
                         "root|0|0|" + std::to_string(MakeControllerKey(6, 0, 1)) + "|-|0|469|0",
                         // The formula that does not compile leaves its link without one.
                         "special|6|-5|" + std::to_string(MakeControllerKey(8, 0, 3)) + "|-|0|-300|0",
                         "special|6|-6|" + std::to_string(MakeControllerKey(8, 0, 4)) + "|1-Input|0|469|0",
                         "upper|0|0|" + std::to_string(MakeControllerKey(8, 0, 10)) + "|-|0|469|0",
                         "v15|0|0|" + std::to_string(MakeControllerKey(5, 0, 1)) + "|-|0|469|0",
                     }));

  // With the devices' ports only their files are read: -1 serves a device without a port.
  AddDevice(kGenericControllerType, -1);
  ReloadGenericMapping(false);
  EXPECT_EQ(Links(), (std::vector<std::string>{"mixer|0|" + std::to_string(0x20001FC0) + "|7|-|0|469|0"}));
}

TEST_F(GenericMapping_, KeyTextsMakeLinksUniqueAndALocalLinkOverridesAPreset) {
  TGenericMidiLink* a = AddMappingLink(gmLocal, "mixer", -1, MakeControllerKey(0, 0, 7), wkMixer, 0x20001FC0);
  ASSERT_EQ(GenericMapping()->WindowList.Count(), 1);
  EXPECT_EQ(GenericMapping()->WindowList.Names(0), "MIXER\\I4194311");
  EXPECT_EQ(AddMappingLink(gmLocal, "Mixer", -1, MakeControllerKey(0, 0, 7), wkMixer, 0x20001FC1), a);
  EXPECT_EQ(a->Window, "Mixer");
  EXPECT_EQ(a->WindowParam, 0x20001FC1);
  EXPECT_EQ(GenericMapping()->KeyList.Count(), 1);
  // Equal keys keep their insertion order; the first of the key is found without a window.
  TGenericMidiLink* b = AddMappingLink(gmLocal, "special", -1, MakeControllerKey(0, 0, 7), wkSpecial, -5);
  AddMappingLink(gmLocal, "special", -1, MakeControllerKey(0, 0, 6), wkSpecial, -6);
  EXPECT_EQ(FindMappingLink(MakeControllerKey(0, 0, 7)), a);
  EXPECT_EQ(FindMappingLink(MakeControllerKey(0, 0, 7), "SPECIAL"), b);
  EXPECT_EQ(FindMappingLink(MakeControllerKey(0, 0, 7), "mixer", 5), nullptr);
  EXPECT_EQ(FindMappingLink(MakeControllerKey(0, 0, 7), "mixer", -1, wkMixer), a);
  RemoveMappingLink(a);
  EXPECT_EQ(FindMappingLink(MakeControllerKey(0, 0, 7)), b);
  FreeGenericMapping();

  // The preset of a controller type applies on the port of the first device of that type;
  // the port's own file drops a preset link of the same window parameter on its channel.
  AddDevice(26, 3);
  WriteFile("controller presets", "novation launchpad.KWMAPPING",
            Doc(LinkXml(7, "Synth", 3, 3, 0) + LinkXml(8, "Synth", 4, 3, 0) + LinkXml(9, "Synth", 5, 3, 1)));
  WriteFile("local", "Port 3.kwmapping", Doc(LinkXml(20, "Synth", 3, 3, 0) + LinkXml(21, "Synth", 5, 3, 0)));
  ReloadGenericMapping(true);
  const auto& list = GenericMapping()->WindowList;
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Names(i));
  EXPECT_EQ(names, (std::vector<std::string>{"SYNTH\\C26\\65545", "SYNTH\\C26\\8",
                                             "SYNTH\\I" + std::to_string(MakeControllerKey(3, 0, 20)),
                                             "SYNTH\\I" + std::to_string(MakeControllerKey(3, 0, 21))}));
  EXPECT_EQ(FindLinkByWindowParam("Synth", 3)->Key, MakeControllerKey(3, 0, 20));
  EXPECT_EQ(FindLinkByWindowParam("Synth", 4)->Kind, gmPreset);
  EXPECT_EQ(FindLinkByWindowParam("Synth", 5)->Kind, gmLocal);  // the preset's is on another channel
  EXPECT_EQ(FindLinkByWindowParam("synth", 5), nullptr);        // window names as written
}

TEST_F(GenericMapping_, TheWindowInFrontChoosesTheLinkOfAKey) {
  const int32_t k7 = MakeControllerKey(-1, 0, 7), k8 = MakeControllerKey(-1, 0, 8), k9 = MakeControllerKey(-1, 0, 9);
  AddMappingLink(gmLocal, "mixer", -1, k7, wkMixer, 0x20001FC0);
  TGenericMidiLink* chan = AddMappingLink(gmLocal, "channelsettings", -1, k7, wkChannel, 2);
  TGenericMidiLink* special = AddMappingLink(gmLocal, "special", -1, k7, wkSpecial, -5);
  AddMappingLink(gmLocal, "Synth", -1, k8, wkPlugin, 3);
  AddMappingLink(gmLocal, "vorn7", -1, k9, wkVorn7, 260);
  AddMappingLink(gmLocal, "channelsettings", -1, k9, wkGlobal, 0x40000005);
  AddMappingLink(gmLocal, "Echo", -1, k8, wkEffectPlugin, 5);

  struct TCase {
    const char* What;
    TEditingForm Form;
    TDSPPlugin* Plugin;
    int Selected;  // channel selected alone in the rack, -1 none
    int32_t Key, Expected;
  };
  TDSPPlugin* synth = Channels[1];
  const TCase cases[] = {
      {"mixer in front", efMixer, nullptr, -1, k7, 0x20001FC0},
      {"plugin in front", efNone, synth, -1, k8, (1 << 16) + 0x8000 + 3},
      {"plugin without a link of its name: its channel", efNone, synth, -1, k7, (1 << 16) + 2},
      {"effect plugin in front", efNone, &Master(), -1, k8, 0x20008005},
      {"effect plugin: no channel to fall to", efNone, &Master(), -1, k7, -5},
      {"main window", efMainWindow, nullptr, -1, k7, 2},  // no channel: the parameter alone
      {"rack with the bass-line channel", efChannelRack, nullptr, 2, k9, (2 << 16) + 260},
      {"rack with the plugin channel", efChannelRack, nullptr, 1, k8, (1 << 16) + 0x8000 + 3},
      {"rack with a sampler channel", efChannelRack, nullptr, 3, k7, (3 << 16) + 2},
      {"other window", efOther, nullptr, -1, k9, 0x40000005},
  };
  for (const TCase& c : cases) {
    Focus.Form = c.Form;
    PluginFocus.Holder = c.Plugin;
    for (int i = 0; i < 4; ++i) Channels[i]->Selected = i == c.Selected;
    EXPECT_EQ(MappingTargetOfKey(c.Key), c.Expected) << c.What;
  }

  // A compact rack row is passed over; the plugin channel, once its link goes, falls to
  // "channelsettings" and then to "special".
  Focus.Form = efChannelRack;
  Channels[0]->Selected = 1, Channels[0]->CompactRow = 1;
  Channels[1]->Selected = 1;
  EXPECT_EQ(MappingTargetOfKey(k7), (1 << 16) + 2);
  RemoveMappingLink(chan);
  EXPECT_EQ(MappingTargetOfKey(k7), -5);
  RemoveMappingLink(special);
  EXPECT_EQ(MappingTargetOfKey(k7), 2147483647);
  // The remote-control links' target of a key falls back to the mapping.
  EXPECT_EQ(LinkedTargetOfKey(k8, false), (1 << 16) + 0x8000 + 3);

  TMIDIInDevice device;
  TControllerMsg msg;
  msg.Data1 = 7;
  EXPECT_EQ(HandleMappingMessage(device, msg), 0);
}

TEST_F(GenericMapping_, EventIDsAreDescribedAsTheWindowParametersThatResolveToThem) {
  struct TCase {
    int32_t ID;
    int32_t Kind, Param;
    const char* Window;
  } const cases[] = {
      {260, wkVorn7, 260, "vorn7"},
      {(1 << 16) + 0x8000 + 3, wkPlugin, 3, "Synth"},
      {(1 << 16) + 7, wkChannel, 7, "channelsettings"},
      {(9 << 16) + 0x8000, 0, 0, ""},  // no such channel
      {0x20001FC0, wkMixer, 0x20001FC0, "mixer"},
      {0x20008005, wkEffectPlugin, 5, "Echo"},
      {0x20408005, wkMixer, 0x20408005, "mixer"},  // only the master's first slot
      {-5, wkSpecial, -5, "special"},
      {0x40000000, wkGlobal, 0x40000000, "channelsettings"},
  };
  for (const TCase& c : cases) {
    int32_t kind = -9, param = -9;
    std::string window = "x";
    DescribeMappingTarget(c.ID, kind, param, window);
    EXPECT_EQ((std::vector<int32_t>{kind, param}), (std::vector<int32_t>{c.Kind, c.Param})) << std::hex << c.ID;
    EXPECT_EQ(window, c.Window) << std::hex << c.ID;
  }
  Master().Plugin.reset();
  int32_t kind, param;
  std::string window;
  DescribeMappingTarget(0x20008005, kind, param, window);
  EXPECT_EQ((std::vector<int32_t>{kind, param}), (std::vector<int32_t>{wkEffectPlugin, 0x8005}));
  EXPECT_EQ(window, "");

  // Described and linked, the effect's parameter resolves back to its ID.
  Master().Plugin = std::make_unique<TStoredPluginObject>("Echo");
  DescribeMappingTarget(0x20008005, kind, param, window);
  EXPECT_FALSE(HasGenericLink(0x20008005));
  AddMappingLink(gmLocal, window, -1, 77, kind, param);
  EXPECT_TRUE(HasGenericLink(0x20008005));
  EXPECT_FALSE(HasGenericLink(0x20008006));
  PluginFocus.Holder = &Master();
  EXPECT_EQ(MappingTargetOfKey(77), 0x20008005);
}

TEST_F(GenericMapping_, SavingWritesOnePortFileEachAndDeletesThoseLeftEmpty) {
  AddDevice(26, 3);
  WriteFile("controller presets", "Novation Launchpad.kwmapping", Doc(LinkXml(1, "Synth", 9, 3, 0)));
  WriteFile("local", "Port 3.kwmapping", Doc(LinkXml(7, "A & <B>", 3, 3, 2, "<formula>1-Input</formula>")));
  WriteFile("local", "Port 0.kwmapping", Doc(LinkXml(8, "mixer", 0x20001FC0, 0, 0, "<smoothing>1</smoothing>")));
  ReloadGenericMapping(true);
  const std::vector<std::string> before = Links();
  ASSERT_EQ(before.size(), 3u);
  SaveMappingFiles(Generic());
  const std::string port3 = Bytes(Generic() + "local/Port 3.kwmapping");
  EXPECT_NE(port3.find("<![CDATA[A & <B>]]>"), std::string::npos) << port3;
  EXPECT_NE(port3.find("<formula>1-Input</formula>"), std::string::npos) << port3;
  EXPECT_FALSE(std::filesystem::exists(Generic() + "local/Port -1.kwmapping"));
  // Read again and written again: the same bytes; the preset file is never written.
  const std::string preset = Bytes(Generic() + "controller presets/Novation Launchpad.kwmapping");
  ReloadGenericMapping(true);
  EXPECT_EQ(Links(), before);
  SaveMappingFiles(Generic());
  EXPECT_EQ(Bytes(Generic() + "local/Port 3.kwmapping"), port3);
  EXPECT_EQ(Bytes(Generic() + "controller presets/Novation Launchpad.kwmapping"), preset);

  // Port 3's links removed: its file goes, port 0's stays.
  RemoveMappingLink(FindLinkByWindowParam("A & <B>", 3));
  EXPECT_TRUE(SaveMappingFiles(Generic()).empty());
  EXPECT_FALSE(std::filesystem::exists(Generic() + "local/Port 3.kwmapping"));
  EXPECT_TRUE(std::filesystem::exists(Generic() + "local/Port 0.kwmapping"));

  // A file that cannot be written is named; the one before it stays as it was.
  std::filesystem::create_directory(Generic() + "local/Port 5.kwmapping");
  AddMappingLink(gmLocal, "special", -1, MakeControllerKey(5, 0, 1), wkSpecial, -5);
  EXPECT_EQ(SaveMappingFiles(Generic()), (std::vector<std::string>{Generic() + "local/Port 5.kwmapping"}));
  EXPECT_TRUE(std::filesystem::is_directory(Generic() + "local/Port 5.kwmapping"));
}

TEST_F(GenericMapping_, FilesOfOtherWritersAreReadAndOursReadInOtherReaders) {
  if (!test::PythonHasModule("xml.etree.ElementTree")) GTEST_SKIP() << "no python3";
  std::filesystem::create_directories(Generic() + "local");
  int code = -1;
  test::RunPython(R"(
import sys, xml.etree.ElementTree as ET
root = ET.Element("KWCONTROLMAP", version="1")
link = ET.SubElement(root, "LINK")
for name, value in (("CTRLPARAM", "21"), ("WINDOW", "Größe"), ("WINDOWPARAM", "4"), ("WINDOWID", "3"),
                    ("CHANNEL", "2"), ("FORMULA", "Input*2"), ("SMOOTHING", "1"), ("SMOOTHSPEED", "-100")):
    ET.SubElement(link, name).text = value
ET.ElementTree(root).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
)",
                  {Generic() + "local/Port 2.kwmapping"}, &code);
  ASSERT_EQ(code, 0);
  ReloadGenericMapping(true);
  EXPECT_EQ(Links(), (std::vector<std::string>{"Größe|3|4|" + std::to_string(MakeControllerKey(2, 2, 21)) +
                                               "|Input*2|1|-100|0"}));

  AddMappingLink(gmLocal, "x]]>y <&> \"q\"", -1, MakeControllerKey(2, 0, 5), wkPlugin, 1);
  ASSERT_TRUE(SaveMappingFiles(Generic()).empty());
  const std::string file = Generic() + "local/Port 2.kwmapping";
  std::string lint = test::ToolOutput({"xmllint", "--noout", file}, &code);
  EXPECT_EQ(code, 0) << lint;
  const std::string read = test::RunPython(R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag, root.get("version"))
for link in root.findall("link"):
    print("|".join((link.findtext(n) or "-") for n in
          ("window", "windowid", "windowparam", "ctrlparam", "channel", "formula", "smoothing", "smoothspeed")))
)",
                                           {file}, &code);
  EXPECT_EQ(code, 0) << read;
  EXPECT_EQ(read, "kwcontrolmap 1\nGröße|3|4|21|2|Input*2|1|-100\nx]]>y <&> \"q\"|3|1|5|0|-|0|469\n");
  // And ours reads it back the same.
  const std::vector<std::string> before = Links();
  ReloadGenericMapping(true);
  EXPECT_EQ(Links(), before);
}

// The program's own path: the inputs open (the mapping is read for their ports), a controller
// arrives on a port, and the window in front decides what it moves.
class GenericMappingPorts : public GenericMapping_ {
 protected:
  void SetUp() override {
    GenericMapping_::SetUp();
    CreateSettingsStore();
    PreviousPorts = SetMidiPorts(&Ports);
    MIDIInputOn = true;
    MIDIOutputOn = true;
    SendClockMode = 0;
    ResetRemoteLinks(1, false);
  }
  void TearDown() override {
    // The port change's checks run out, so that no later test finds them pending.
    for (int i = 0; i < 5 && MIDIRefreshTimerEnabled(); ++i) MIDIRefreshTimerTimer();
    StopMIDIDevices();
    SetMidiPorts(PreviousPorts);
    FreeSettingsStore();
    MIDIOutputOn = false;
    GenericMapping_::TearDown();
  }
  void Send(size_t output, uint32_t message) {
    MIDIOutDevices.at(output)->PortObject()->SendShort(message);
    ProcessMessages();
  }
  static double Volume(int channel) { return GetEventValueNorm(channel << 16, kNoEvent, false); }

  test::TScopedSettingsFile Settings;
  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* PreviousPorts = nullptr;
};

TEST_F(GenericMappingPorts, AControllerOnAPortMovesWhatTheWindowInFrontShows) {
  Ports.AddPort("Keys");
  Ports.AddPort("Launchpad Mini");  // a controller type's name: its default port, 115
  SettingsStore->WriteInteger("MIDI input\\Launchpad Mini", "Enabled", 1);
  // The Launchpad's own class keeps its controllers; its pitch bend takes the default path.
  WriteFile("controller presets", "Novation Launchpad.kwmapping", Doc(LinkXml(255, "mixer", 2 << 16, 0, 0)));
  SettingsStore->WriteInteger("MIDI input\\Keys", "Enabled", 1);
  SettingsStore->WriteInteger("MIDI input\\Keys", "Port", 2);
  SettingsStore->WriteInteger("MIDI input\\Pad", "Enabled", 1);
  SettingsStore->WriteInteger("MIDI input\\Pad", "Port", 3);
  WriteFile("local", "Port 2.kwmapping",
            Doc(LinkXml(7, "mixer", 1 << 16, 0, 0) + LinkXml(7, "channelsettings", 0, 2, 0, "<formula>1-Input</formula>")));
  WriteFile("local", "Port 3.kwmapping", Doc(LinkXml(7, "mixer", 3 << 16, 0, 0)));
  StartMIDIDevices();
  OpenMIDIOutputs(-1);
  // The Launchpad's pictures come back on its loopback input; its passes run here, and what
  // they sent is taken before the test's own messages, so the LED shows only those.
  for (const auto& d : MIDIInDevices)
    if (d->PortName == "Launchpad Mini") {
      d->StopRefreshThread();
      d->RequestRefresh();
    }
  ProcessMessages();
  ASSERT_NE(GenericMapping(), nullptr);
  EXPECT_EQ(GenericMapping()->PortFilter, (std::vector<int32_t>{2, 115}));
  EXPECT_EQ(GenericMapping()->WindowList.Count(), 3);

  const double start0 = Volume(0);
  Focus.Form = efMixer;
  Send(1, 0x4007B0);  // controller 7 on MIDI channel 1, value 64
  EXPECT_NEAR(Volume(1), 64.0 / 127, 0.01);
  EXPECT_EQ(Volume(0), start0);
  EXPECT_EQ(MIDIInLED.Tag, 3);  // taken by a generic mapping

  Focus.Form = efChannelRack;
  Channels[0]->Selected = 1;
  Send(1, 0x1907B0);  // value 25 through 1-Input
  EXPECT_NEAR(Volume(0), 1 - 25.0 / 127, 0.01);
  EXPECT_NEAR(Volume(1), 64.0 / 127, 0.01);

  // A port appears: the inputs open again and the mapping follows their ports.
  Ports.AddPort("Pad");
  EXPECT_TRUE(CheckMIDIDevicesChanged());
  EXPECT_EQ(GenericMapping()->PortFilter, (std::vector<int32_t>{2, 115, 3}));
  EXPECT_EQ(GenericMapping()->WindowList.Count(), 4);
  OpenMIDIOutputs(-1);
  Focus.Form = efMixer;
  Send(3, 0x7F07B0);
  EXPECT_NEAR(Volume(3), 1.0, 0.01);
  // The controller type's preset serves the port of its device.
  Send(2, 0x7F7FE0);
  EXPECT_NEAR(Volume(2), 1.0, 0.01);
}

}  // namespace
}  // namespace kw
