// The link dialogs' work driven as their windows will drive it, with no window: the remote
// dialog's entries, sources, omni targets, conflicts and multi-parameter walk; the generic
// dialog's load, edit and store into the mapping files; controller detection from a device's
// input; the formula panel, curve and hints.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/ExPlugin.h"
#include "midi/GenericLinkDialog.h"
#include "midi/LinkDialogPresenter.h"
#include "midi/MappingFixture.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIInDevice.h"
#include "midi/RemoteLinkDialog.h"
#include "platform/MessageBox.h"
#include "song/EventIDs.h"

namespace kw {
namespace {

// The system message box's texts (the cannot-create-file box goes there).
std::string gMappingBoxes;
int32_t RecordMappingBox(const std::string& caption, const std::string& body, uint32_t) {
  gMappingBoxes += caption + "|" + body + "\n";
  return IDOK;
}

// The dialogs' windows as a script: each shows its dialog by running the user's steps.
class TScriptedLinkWindows : public TLinkDialogPresenter {
 public:
  bool ShowRemoteDialog(TRemoteLinkDialog& d) override {
    if (!Remote) return false;
    Remote(d);
    return true;
  }
  bool ShowGenericDialog(TGenericLinkDialog& d) override {
    if (!Generic) return false;
    Generic(d);
    return true;
  }
  std::function<void(TRemoteLinkDialog&)> Remote;
  std::function<void(TGenericLinkDialog&)> Generic;
};

class LinkDialogs : public test::MappingFixture {
 protected:
  void SetUp() override {
    MappingFixture::SetUp();
    CreateSettingsStore();
    ResetRemoteLinks(1, false);
    Device.Port = 3;
    SetLinkDialogPresenter(&Windows);
  }
  void TearDown() override {
    SetLinkDialogPresenter(nullptr);
    MIDIInDevices.clear();
    ResetRemoteLinks(1, false);
    FreeSettingsStore();
    MappingFixture::TearDown();
  }
  TRemoteControl& Link(int32_t key, int32_t target, int32_t flags = lfController) {
    auto link = NewRemoteControl(flags);
    link->ControllerKey = key;
    link->EventID = target;
    TRemoteControl& l = *link;
    ((flags & lfInternal) ? InternalLinks : ControllerLinks).push_back(std::move(link));
    SortRemoteControls(ControllerLinks);
    SortRemoteControls(InternalLinks);
    return l;
  }
  // "key>target/flags" of every controller link, in list order.
  static std::vector<std::string> Listed(const TRemoteControlList& list) {
    std::vector<std::string> out;
    for (const auto& l : list)
      out.push_back(std::to_string(l->ControllerKey) + ">" + std::to_string(l->EventID) + "/" + std::to_string(l->Flags));
    return out;
  }
  void Input(uint32_t message) { Device.InputCallback(message, {}, kPortInputFlags); }

  test::TScopedSettingsFile Settings;
  TScriptedLinkWindows Windows;
  TMIDIInDevice Device;
};

TEST_F(LinkDialogs, AParametersLinksAreEntriesAndAnEmptyNewLinkAddsNothing) {
  const int32_t volume0 = 0;
  Link(MakeControllerKey(0, 0, 7), volume0);
  Link(16908604, volume0).Speed = -200;
  Link(MakeControllerKey(0, 0, 9), 1 << 16);
  EXPECT_FALSE(ShowRemoteControlDialog({volume0}, -1));
  int shown = 0;
  Windows.Remote = [&](TRemoteLinkDialog& d) {
    ++shown;
    EXPECT_EQ(CurrentRemoteLinkDialog(), &d);
    EXPECT_EQ(d.EntryItems, (std::vector<std::string>{"Link 1", "Link 2", "New link"}));
    EXPECT_TRUE(d.EntrySelectVisible);
    EXPECT_FALSE(d.EventSelectVisible);
    d.ShowEntry(1);  // key 16908604
    EXPECT_EQ((std::vector<int32_t>{d.Port, d.Channel, d.Controller, d.SmoothSpeed}),
              (std::vector<int32_t>{3, 3, 316, -200}));
    d.ShowEntry(2);
    EXPECT_EQ((std::vector<int32_t>{d.Port, d.Channel, d.Controller}), (std::vector<int32_t>{-1, 1, -1}));
    d.AutoDetect = true;
    d.Accept();
    EXPECT_TRUE(d.Closed && d.ModalOK);
  };
  EXPECT_TRUE(ShowRemoteControlDialogFor(volume0));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(CurrentRemoteLinkDialog(), nullptr);
  EXPECT_EQ(Listed(ControllerLinks),
            (std::vector<std::string>{std::to_string(MakeControllerKey(0, 0, 7)) + ">0/4",
                                      std::to_string(MakeControllerKey(0, 0, 9)) + ">65536/4", "16908604>0/4"}));
  EXPECT_EQ(Focus.BranchShown, 0);  // one event, and the browser does not follow the focus
  // The check boxes' states are kept for the next time.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "AutoUpdateBox", -1), 1);
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "ConflictBox", -1), 0);
  Windows.Remote = [&](TRemoteLinkDialog& d) { EXPECT_TRUE(d.AutoDetect); };
  EXPECT_TRUE(ShowRemoteControlDialogFor(volume0));

  // Headless no window shows it.
  Windows.Remote = nullptr;
  EXPECT_FALSE(ShowRemoteControlDialogFor(volume0));
}

TEST_F(LinkDialogs, SourcesConflictsAndOmniTargetsAreStoredAtAccept) {
  // An automation clip and a controller plugin's outputs are the internal sources.
  class TOutputs : public TStoredPluginObject {
   public:
    TOutputs() : TStoredPluginObject("Ctl") {}
    int32_t OutputControllerCount() const override { return 3; }
    std::string GetName(int32_t kind, int32_t index, int32_t) override {
      return kind == 7 && index != 1 ? "Out " + std::to_string(index) : std::string();
    }
  };
  {
    TRemoteLinkDialog none;
    ASSERT_TRUE(none.Open({0}));
    EXPECT_EQ(none.IntItems, (std::vector<std::string>{"(none)"}));
    EXPECT_FALSE(none.IntPanelVisible);
  }
  Channels[3]->Kind = ckAutomation;
  Channels[3]->UserName = "Cutoff clip";
  Channels[1]->Plugin = std::make_unique<TOutputs>();
  Channels[1]->UserName = "Ctl";
  LoadedHolders.push_back(Channels[1]);
  TRemoteLinkDialog d;
  ASSERT_TRUE(d.Open({0}));
  LoadedHolders.clear();
  EXPECT_EQ(d.IntItems, (std::vector<std::string>{"(none)", "-Controller plugins", "-Ctl", "Ctl - Out 0", "Ctl - Out 2",
                                                  "-Automation clips", "Cutoff clip"}));
  EXPECT_EQ(d.IntSources, (std::vector<int32_t>{kNoLink, kNoLink, (1 << 16) + 0x8000, (1 << 16) + 0x8002, kNoLink,
                                                3 << 16}));
  EXPECT_TRUE(d.IntPanelVisible);

  // A MIDI controller and an internal source together: the internal one stays.
  d.Port = 0, d.Controller = 7;
  d.IntIndex = 6;
  d.RecordAutomation = true;
  d.StoreEntry(0);
  EXPECT_EQ(d.Working[0]->Flags, lfInternal | lfRecord);
  EXPECT_EQ(d.Working[0]->ControllerKey, 3 << 16);
  d.RecordAutomation = false;
  d.StoreEntry(0);
  EXPECT_EQ(d.Working[0]->Flags, lfInternal);
  // Changing the MIDI panel clears the internal one, and the other way round.
  d.MIDIPanelChanged();
  EXPECT_EQ(d.IntIndex, 0);
  d.IntIndex = 3;
  d.InternalPanelChanged();
  EXPECT_EQ(d.Controller, -1);

  // A key another parameter's link uses is a conflict; "Remove conflicts" deletes that link.
  Link(MakeControllerKey(0, 0, 7), 1 << 16);
  d.IntIndex = 0;
  d.Port = 0, d.Channel = 1, d.Controller = 7;
  d.MIDIPanelChanged();
  EXPECT_TRUE(d.ConflictShown);
  EXPECT_EQ(d.ConflictFlashes, 1);
  d.RemoveConflicts = true;
  d.Accept();
  EXPECT_EQ(Listed(ControllerLinks), (std::vector<std::string>{std::to_string(MakeControllerKey(0, 0, 7)) + ">0/4"}));
  EXPECT_TRUE(InternalLinks.empty());

  // Omni: a channel event follows the selected channel, a mixer event the selected track.
  struct TCase {
    int32_t ID;
    bool Usable;
    int32_t Stored;
  } const cases[] = {
      {(2 << 16) + 1, true, 0x0FFF0001},
      {0x20401FC0, true, 0x3FC01FC0},
      {0x20400000 + 7935, false, 0x20400000 + 7935},
      {0x40000000, false, 0x40000000},
  };
  for (const TCase& c : cases) {
    ResetRemoteLinks(1, false);
    TRemoteLinkDialog o;
    ASSERT_TRUE(o.Open({c.ID})) << std::hex << c.ID;
    EXPECT_EQ(o.OmniUsable, c.Usable) << std::hex << c.ID;
    o.Controller = 1;
    o.Omni = true;
    o.Accept();
    ASSERT_EQ(ControllerLinks.size(), 1u);
    EXPECT_EQ(ControllerLinks[0]->EventID, c.Stored) << std::hex << c.ID;
    // Shown again, the omni link shows the box down.
    TRemoteLinkDialog again;
    ASSERT_TRUE(again.Open({c.ID}));
    EXPECT_EQ(again.Omni, c.Usable) << std::hex << c.ID;
  }
  // Loading a channel's event selects that channel alone.
  EXPECT_TRUE(Channels[2]->Selected);
  EXPECT_FALSE(Channels[0]->Selected);
}

TEST_F(LinkDialogs, SeveralParametersAreWalkedByAcceptAndSkip) {
  // An unknown event is left out of several, kept when alone.
  {
    TRemoteLinkDialog alone;
    EXPECT_TRUE(alone.Open({0x0ABC0000}));
    TRemoteLinkDialog none;
    EXPECT_FALSE(none.Open({}));
  }
  for (bool generic : {false, true}) {
    SCOPED_TRACE(generic ? "generic" : "remote");
    Focus.Progress.clear();
    std::unique_ptr<TLinkDialogModel> model;
    TRemoteLinkDialog* remote = nullptr;
    TGenericLinkDialog* gen = nullptr;
    const std::vector<int32_t> ids = {0, 0x0ABC0000, 1 << 16, 2 << 16};
    if (generic) {
      ReloadGenericMapping(true);
      model = std::make_unique<TGenericLinkDialog>();
      gen = static_cast<TGenericLinkDialog*>(model.get());
      ASSERT_TRUE(gen->Open(ids));
      gen->BeginModal();
    } else {
      model = std::make_unique<TRemoteLinkDialog>();
      remote = static_cast<TRemoteLinkDialog*>(model.get());
      ASSERT_TRUE(remote->Open(ids));
    }
    EXPECT_EQ(model->EventIDs, (std::vector<int32_t>{0, 1 << 16, 2 << 16}));
    ASSERT_EQ(model->EventItems.size(), 3u);
    EXPECT_NE(model->EventItems[2].find(generic ? "3/3 - " : "3/3"), std::string::npos);
    EXPECT_TRUE(model->EventSelectVisible);
    model->Controller = 20;
    generic ? gen->Accept() : remote->Accept();
    EXPECT_EQ(model->EventIndex, 1);
    generic ? gen->Skip() : remote->Skip();
    EXPECT_FALSE(model->Closed);
    model->Controller = 22;
    generic ? gen->Accept() : remote->Accept();
    EXPECT_TRUE(model->Closed && model->ModalOK);
    EXPECT_EQ(Focus.Progress, (std::vector<std::string>{"Multilink... 2/3", "Multilink... 3/3"}));
    if (generic) {
      EXPECT_EQ(gen->Entries[0].Current.Key & 0xFFFF, 20);
      EXPECT_EQ(gen->Entries[1].Current.Key & 0xFFFF, 0xFFFF);
      EXPECT_EQ(gen->Entries[2].Current.Key & 0xFFFF, 22);
      gen->Finish();
    } else {
      EXPECT_EQ(Listed(ControllerLinks),
                (std::vector<std::string>{std::to_string(MakeControllerKey(-1, 0, 20)) + ">0/4",
                                          std::to_string(MakeControllerKey(-1, 0, 22)) + ">131072/4"}));
      remote->Close();
      EXPECT_EQ(Focus.BranchShown, 1);  // several events: the browser's branch opens
    }
  }
}

TEST_F(LinkDialogs, ControllersAreDetectedFromTheInputOncePerKey) {
  ReloadGenericMapping(true);
  TGenericLinkDialog g;
  ASSERT_TRUE(g.Open({0, 1 << 16}));
  g.BeginModal();
  EXPECT_EQ(OpenGenericLinkDialog(), &g);
  const double volume = GetEventValueNorm(0, kNoEvent, false);
  struct TCase {
    uint32_t Message;
    const char* Hint;
  } const kinds[] = {
      {0x4007B0, "^.k^^64 ^Absolute knob"},
      {0x0560B0, "^^Increment +1^Endless knob"},
      {0x0561B0, "^^Decrement -1^Endless knob"},
  };
  for (const TCase& c : kinds) {
    Input(c.Message);
    EXPECT_EQ(HintBarText(), c.Hint);
  }
  EXPECT_EQ(GetEventValueNorm(0, kNoEvent, false), volume);  // nothing moved meanwhile
  EXPECT_EQ(g.Controller, -1);                              // auto detect is off

  g.AutoDetect = true;
  Input(0x4007B2);  // controller 7 on MIDI channel 3
  EXPECT_EQ((std::vector<int32_t>{g.Port, g.Channel, g.Controller}), (std::vector<int32_t>{3, 3, 7}));
  g.Controller = 9;
  Input(0x4107B2);  // the same key: the user's choice stays
  EXPECT_EQ(g.Controller, 9);
  Focus.AutoAccept = true;
  Input(0x400AB2);  // a new key, accepted at once: the next entry shows
  EXPECT_EQ(g.EventIndex, 1);
  EXPECT_EQ(g.Entries[0].Current.Key, MakeControllerKey(3, 2, 10));
  g.Skip();
  EXPECT_EQ(OpenGenericLinkDialog(), nullptr);
  g.Finish();

  // The remote dialog's hook takes messages first while the dialog exists.
  Focus.AutoAccept = false;
  {
    TRemoteLinkDialog r;
    ASSERT_TRUE(r.Open({0}));
    r.AutoDetect = true;
    Input(0x4015B1);
    EXPECT_EQ((std::vector<int32_t>{r.Port, r.Channel, r.Controller}), (std::vector<int32_t>{3, 2, 21}));
    EXPECT_EQ(HintBarText(), "^.k^^64 ^Absolute knob");
    // The host's stream is not taken: it goes on to the links.
    TControllerMsg host;
    host.Flags = kHostInputFlags;
    EXPECT_FALSE(r.Detect(Device, host));
  }
  EXPECT_EQ(CurrentRemoteLinkDialog(), nullptr);
}

TEST_F(LinkDialogs, TheGenericDialogStoresChangedEntriesInThePortFiles) {
  // No mapping yet: nothing opens.
  Windows.Generic = [](TGenericLinkDialog&) { ADD_FAILURE() << "shown without a mapping"; };
  EXPECT_FALSE(ShowGenericLinkDialogFor(0));

  WriteFile("local", "Port 3.kwmapping",
            Doc(LinkXml(7, "channelsettings", 0, 2, 0, "<formula>1-Input</formula><smoothing>1</smoothing>")));
  MIDIInDevices.push_back(std::make_unique<TMIDIInDevice>());
  MIDIInDevices.back()->Port = 3;
  ReloadGenericMapping(false);
  const std::string port3 = Generic() + "local/Port 3.kwmapping";
  const auto written = std::filesystem::last_write_time(port3);

  // Headless nothing is shown or written; the mapping follows the devices' ports again.
  Windows.Generic = nullptr;
  EXPECT_FALSE(ShowGenericLinkDialog({3 << 16}, 0));
  EXPECT_EQ(std::filesystem::last_write_time(port3), written);
  EXPECT_EQ(GenericMapping()->PortFilter, (std::vector<int32_t>{3}));

  Windows.Generic = [&](TGenericLinkDialog& g) {
    EXPECT_EQ(OpenGenericLinkDialog(), &g);
    EXPECT_TRUE(GenericMapping()->PortFilter.empty());  // every port's links while it shows
    EXPECT_EQ((std::vector<int32_t>{g.Port, g.Channel, g.Controller, g.Smoothing}), (std::vector<int32_t>{3, 1, 7, 1}));
    EXPECT_EQ(g.FormulaText, "1-Input");
    ASSERT_EQ(g.Entries.size(), 3u);
    EXPECT_EQ(g.Entries[1].Window, "mixer");
    EXPECT_EQ(g.Entries[2].Window, "channelsettings");
    g.Controller = 8;
    g.FormulaText = "Input";
    g.Smoothing = false;
    g.Accept();
    EXPECT_EQ((std::vector<int32_t>{g.Controller, g.Port}), (std::vector<int32_t>{-1, -1}));  // no link yet
    g.Port = 0, g.Controller = 1;
    g.FormulaText = "Input*2";
    g.Accept();
    g.Skip();
  };
  // A channel's, a track's and the main volume.
  EXPECT_TRUE(ShowGenericLinkDialog({3 << 16, 0x20401FC0, 0x40000000, 99}, 2));
  EXPECT_EQ(OpenGenericLinkDialog(), nullptr);
  EXPECT_EQ(GenericMapping()->PortFilter, (std::vector<int32_t>{3}));
  EXPECT_EQ(FindLinkByWindowParam("channelsettings", 0)->Key, MakeControllerKey(3, 0, 8));
  EXPECT_EQ(FindLinkByWindowParam("channelsettings", 0)->Formula, nullptr);
  EXPECT_EQ(FindMappingLink(MakeControllerKey(3, 0, 7)), nullptr);
  EXPECT_TRUE(std::filesystem::exists(Generic() + "local/Port 0.kwmapping"));
  ReloadGenericMapping(true);
  EXPECT_EQ(FindLinkByWindowParam("mixer", 0x20401FC0)->Formula->Text(), "Input*2");

  // Removing the link deletes the port's file.
  Windows.Generic = [](TGenericLinkDialog& g) {
    EXPECT_EQ(g.Controller, 1);
    g.Controller = -1;
    g.Accept();
  };
  MIDIInDevices.back()->Port = 0;
  EXPECT_TRUE(ShowGenericLinkDialogFor(0x20401FC0));
  EXPECT_FALSE(std::filesystem::exists(Generic() + "local/Port 0.kwmapping"));

  // A file that cannot be written is reported, and the change stays in the mapping.
  std::filesystem::create_directory(Generic() + "local/Port 5.kwmapping");
  gMappingBoxes.clear();
  TMessageBoxPresenter previous = SetMessageBoxPresenter(&RecordMappingBox);
  Windows.Generic = [](TGenericLinkDialog& g) {
    g.Port = 5, g.Controller = 2;
    g.Accept();
  };
  EXPECT_TRUE(ShowGenericLinkDialogFor(-5));
  SetMessageBoxPresenter(previous);
  MIDIInDevices.clear();
  EXPECT_NE(gMappingBoxes.find("Error|Couldn't create the Port 5.kwmapping file."), std::string::npos)
      << gMappingBoxes;
  ASSERT_NE(FindLinkByWindowParam("special", -5), nullptr);
  EXPECT_EQ(FindLinkByWindowParam("special", -5)->Key, MakeControllerKey(5, 0, 2));
}

TEST_F(LinkDialogs, TheFormulaPanelCurveAndHintsFollowTheFormula) {
  TRemoteLinkDialog d;
  ASSERT_TRUE(d.Open({0}));
  struct TCase {
    const char* Formula;
    int32_t Position;
    TLinkColor Curve, Selection;
    bool Error;
  } const cases[] = {
      {"Input", -2, kCurveDefaultColor, kFormulaSelectColor, false},
      {"Input*2", -1, {159, 217, 242}, {0, 128, 255}, false},
      {"Input+", 0, kLinkErrorColor, {255, 56, 32}, true},
  };
  for (const TCase& c : cases) {
    d.FormulaText = c.Formula;
    d.CompileDialogFormula();
    EXPECT_EQ(d.FormulaPosition, c.Position) << c.Formula;
    EXPECT_EQ(d.GraphColor, c.Curve) << c.Formula;
    EXPECT_EQ(d.SelectionColor, c.Selection) << c.Formula;
    EXPECT_EQ(d.MessageIsError, c.Error) << c.Formula;
  }
  EXPECT_NE(d.FormulaMessage, "");
  EXPECT_NE(d.FormulaMessage, "Compiled ok.");
  d.FormulaText = "Input";
  d.CompileDialogFormula();
  EXPECT_EQ(d.FormulaMessage, "(default 1:1 mapping)");
  EXPECT_EQ(d.GraphColor, (TLinkColor{195, 191, 185}));

  // The menus: "Log scale" sets its formula; a controller item sets its number.
  const auto& formulas = TLinkDialogModel::FormulaMenuItems();
  const auto log = std::find_if(formulas.begin(), formulas.end(), [](const auto& i) { return i.Caption == "Log scale"; });
  d.FormulaMenuClick(static_cast<int32_t>(log - formulas.begin()));
  EXPECT_EQ(d.FormulaText, "Tension(Input,10)");
  EXPECT_EQ(d.FormulaPosition, -1);
  const auto points = d.CurvePoints(100);
  ASSERT_EQ(points.size(), 301u);
  EXPECT_EQ(points.front(), (std::pair<double, double>{0.0, 0.0}));
  EXPECT_DOUBLE_EQ(points.back().first, 1.0);
  EXPECT_EQ(d.CurveHoverText(0.5), "^^In: 0.50 out: 0.77^");
  EXPECT_EQ(d.CurveHoverText(7), "^^In: 1.00 out: 1.00^");
  EXPECT_EQ(d.CurvePoints(0).size(), 2u);

  const std::vector<std::string> previousNames = GMControllerNames;
  GMControllerNames = {"Bank Select", "Modulation", ""};
  const auto ctrl = TLinkDialogModel::CtrlMenuItems();
  GMControllerNames = previousNames;
  ASSERT_EQ(ctrl.size(), 7u);
  EXPECT_EQ(ctrl[4].Caption, "-Standard Continuous Controllers");
  EXPECT_EQ(ctrl[6].Caption, "CC #1 (Modulation)");
  d.Controller = -1;
  d.CtrlMenuClick(2);
  EXPECT_EQ(d.Controller, 255);
  d.CtrlMenuClick(4);  // a header chooses nothing
  EXPECT_EQ(d.Controller, 255);

  // The speed wheel.
  struct TSpeed {
    int32_t Speed;
    const char* Hint;
  } const speeds[] = {{-1024, "^^1 pole^1000ms"}, {469, "^^3 poles^200ms"}, {0, "^^Disabled^"}};
  for (const TSpeed& s : speeds) {
    d.SetSmoothSpeed(s.Speed);
    EXPECT_EQ(d.Smoothing, s.Speed != 0);
    EXPECT_EQ(HintBarText(), s.Hint);
  }

  // The formula edit sets operators and blanks off in the highlight colour.
  EXPECT_EQ(TLinkDialogModel::FormulaDisplayText("Min(Input, 1)-x"),
            "Min\xEE\x96\xA0(\xEE\x97\xBFInput,\xEE\x96\xA0 \xEE\x97\xBF" "1\xEE\x96\xA0)-\xEE\x97\xBFx");
  EXPECT_EQ(TLinkDialogModel::FormulaDisplayText("a^"), "a\xEE\x96\xA0^\xEE\x97\xBF");
}

}  // namespace
}  // namespace kw
