// The name dialog asked through the user questions, as the program asks it (renaming a
// pattern, the text question), run modally under the headless backend with scripted keys: the
// recent colours and names, the function keys, presets files, placing, and the palette beside
// Python's own colour conversion.
#include "gui/controls/NameEditForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/TouchInput.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "song/Patterns.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// The edit functions under test block in a modal run, so a test queues its actions with Steps
// first and then makes the call; the queued lambdas run while the dialog is open. They copy what
// they see into locals of the test, and the checks follow once the call has returned and the
// dialog is closed.
class NameDialog : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    // The last argument takes 40 pixels from the bottom of the screen, so the work area is 1920
    // wide and ends at y = 1040. The placing tests depend on these numbers.
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    // The previous handler is a global setting; TearDown puts it back so that later tests do not
    // ask through this dialog.
    Previous = SetUserQuestions(&ControlQuestions());
    // The recent lists are globals that outlive a dialog and a test. They start empty here, and
    // then the ten colours get distinct values, 0x100 to 0x109, so that an expected list shows
    // exactly which entry moved or dropped out.
    RecentNameColors = {};
    RecentNames = {};
    for (int i = 0; i < 10; ++i) RecentNameColors[size_t(i)].Color = uint32_t(0x100 + i);
    // The process id keeps test processes running side by side from sharing a directory, since
    // TearDown deletes the whole of it.
    Dir = std::filesystem::temp_directory_path() / ("kw_namedlg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    headless::ClearScript();
    SetUserQuestions(Previous);
    std::filesystem::remove_all(Dir);
    TWinFixture::TearDown();
  }
  // The dialog open now (the modal run's active form).
  static TNameEditForm* Open() {
    // Forms are searched for a visible one, so a name dialog that exists but is hidden does not
    // count as open. Null means that no dialog is showing, which the cancelling steps check before
    // they touch it.
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TNameEditForm*>(Screen->Forms(i)); f && f->Visible()) return f;
    return nullptr;
  }
  static void Steps(const std::vector<std::function<void()>>& steps) {
    // Steps left over from an earlier run would otherwise act on the dialog opened next.
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    // Whatever is still open is cancelled, so a failing case does not hang.
    headless::Script([] {
      if (TNameEditForm* f = Open()) f->ModalResult = mrCancel;
    });
  }
  static std::function<void()> Key(uint32_t vk) {
    return [vk] { headless::KeyPress(vk); };
  }
  static std::function<void()> Cancel() {
    return [] {
      // Setting ModalResult ends the modal run without going through a key or button, so it works
      // whichever control has the focus.
      if (TNameEditForm* f = Open()) f->ModalResult = mrCancel;
    };
  }
  // The colour dialog open now.
  static TQuickColorDialog* ColourDialog() {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TQuickColorDialog*>(Screen->Forms(i)); f && f->Visible()) return f;
    return nullptr;
  }
  static TPoint Middle(TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
  static void ClickScreen(TPoint p, int32_t button = 0) { headless::Click(p.X, p.Y, button); }
  static std::vector<std::string> PresetCaptions(TNameEditForm* f) {
    std::vector<std::string> c;
    for (int32_t i = 0; i < f->PresetsMenu->Items()->Count(); ++i) c.push_back(f->PresetsMenu->Items()->Items(i)->Caption());
    return c;
  }
  std::vector<uint32_t> Recent() {
    std::vector<uint32_t> c;
    for (const TNameColor& e : RecentNameColors) c.push_back(e.Color);
    return c;
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = (Dir / name).string();
    // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The stream is a temporary
    // that is closed at the end of this statement, so the file is complete before its path is
    // returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // What the system's Python prints for a script and its arguments (a shell command's tail);
  // "failed" when it does not run to its end.
  static std::string Python(const std::string& commandTail) {
    // The command goes through a shell, so the tail may hold redirections such as "script.py <
    // input". Standard output is what gets captured.
    FILE* p = popen(("/usr/bin/python3 " + commandTail).c_str(), "r");
    if (!p) return "failed";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // A nonzero exit status puts "failed: " before the output, so a script that breaks halfway
    // cannot equal an expected result, while the mismatch message still shows what it printed.
    return pclose(p) == 0 ? out : "failed: " + out;
  }
  TUserQuestions* Previous = nullptr;
  std::filesystem::path Dir;
};

TEST_F(NameDialog, RenamingAPatternTypesTheNameAndKeepsTheRecentColoursWithoutDuplicates) {
  // Typing replaces the selected name; Return accepts.
  SetPatternName(1, "Old");
  SetPatternColour(1, 0x103);
  // The pattern's colour is listed fourth.
  const uint32_t P = uint32_t(PatternTable[1].Colour);
  // The colour is read back from the table and written over 0x103, the fourth entry. The pattern's
  // colour is thus already listed when the dialog opens, which is the duplicate case.
  RecentNameColors[3].Color = P;
  Steps({[] { headless::TypeText("Bass"); }, Key(VK_RETURN)});
  RenamePatternsDialog(400, 300, 1);
  EXPECT_EQ(PatternTable[1].Name, "Bass");
  // P moves from index 3 to the front, 0x100 to 0x102 each shift down by one, and 0x104 onwards
  // stay where they were. The list keeps its ten entries and nothing falls off.
  EXPECT_EQ(Recent(), (std::vector<uint32_t>{P, 0x100, 0x101, 0x102, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109}));
  EXPECT_EQ(RecentNames[0], (TNameColor{"Bass", P, 0}));

  // A new colour pushes the tenth out; a cancel keeps the passed values but still moves the
  // opening colour to the front.
  struct TCase {
    bool Accept;
    uint32_t Colour;
    std::vector<uint32_t> Recent;
  } cases[] = {
      {true, 0xABCDEF, {0xABCDEF, P, 0x100, 0x101, 0x102, 0x104, 0x105, 0x106, 0x107, 0x108}},
      {false, 0x105, {0x105, 0xABCDEF, P, 0x100, 0x101, 0x102, 0x104, 0x106, 0x107, 0x108}},
  };
  // The cases build on each other. 0xABCDEF is new, so it goes in front and 0x109 drops off the
  // end. The second case starts from that list and finds 0x105 at index 6, so it moves to the
  // front and no entry is lost.
  for (const TCase& c : cases) {
    uint32_t colour = c.Colour;
    std::string name = "Lead";
    Steps({[] { headless::TypeText("X"); }, c.Accept ? Key(VK_RETURN) : Cancel()});
    EXPECT_EQ(EditNameColor(-1, -1, "Name", "", colour, name), c.Accept);
    // The cancelled run typed "X" as well, so getting "Lead" back shows that the edit's text
    // reaches the caller's string on acceptance and not while typing.
    EXPECT_EQ(name, c.Accept ? "X" : "Lead");
    EXPECT_EQ(colour, c.Colour);
    EXPECT_EQ(Recent(), c.Recent) << (c.Accept ? "accepted" : "cancelled");
  }
}

// The function keys act inside the open dialog and the Return after them accepts the result, so
// the values arrive through the reference arguments. Icon 18 gives the name "Sample", which
// replaces the passed "Chan".
TEST_F(NameDialog, FunctionKeysNameAfterTheIconAndTakeTheLastColour) {
  int32_t icon = 18;
  uint32_t colour = 0x555555;
  std::string name = "Chan";
  Steps({Key(VK_F5), Key(VK_RETURN)});
  EXPECT_TRUE(EditNameColorIcon(-1, -1, "Name", 0, "", colour, icon, name));
  EXPECT_EQ(name, "Sample");
  EXPECT_EQ(icon, 18);

  // This value appears nowhere else in the test, so finding it in the caller's colour afterwards
  // shows that F3 read the front entry of the recent colours.
  RecentNameColors[0].Color = 0x123456;
  Steps({Key(VK_F3), Key(VK_RETURN)});
  EXPECT_TRUE(EditNameColorIcon(-1, -1, "Name", 0, "", colour, icon, name));
  EXPECT_EQ(colour, 0x123456u);

  // The text question is the name dialog without colour and icon.
  std::string text = "1.5";
  Steps({[] { headless::TypeText("2/3"); }, Key(VK_RETURN)});
  EXPECT_TRUE(EditText("Value", text));
  EXPECT_EQ(text, "2/3");
}

TEST_F(NameDialog, PresetsComeFromRecentNamesAndTheFileAndKeepLargeIcons) {
  // The text covers the forms a line may take: one ending in "\r\n", one with a name alone, and
  // one with numbers out of range. 1193046 is 0x123456. 99999999 is above 0xFFFFFF and 77777 is
  // above 65535; both come back as 0 while the name "Bad" is kept.
  const std::string file = WriteFile("presets.txt", "Tamb,1193046,128\r\nShake,255,129\nKick\nBad,99999999,77777\n");
  EXPECT_EQ(ReadNamePresets(file), (std::vector<TNameColor>{{"Tamb", 0x123456, 128}, {"Shake", 255, 129},
                                                            {"Kick", 0, 0}, {"Bad", 0, 0}}));
  RecentNames[0] = {"Recent", 0x42, 3};
  // A recent name with colour 0 is left out of the menu, as the expected captions show, whereas
  // "Kick" and "Bad" from the file are listed although their colour is 0.
  RecentNames[1] = {"NoColour", 0, 0};
  // Each accepted preset becomes the most recent name.
  struct TCase {
    const char* Pick;
    uint32_t Colour;
    int32_t Icon;
    std::vector<std::string> Listed;
  } cases[] = {
      {"Tamb", 0x123456, 128, {"Recent", "Tamb", "Shake", "Kick", "Bad"}},
      {"Shake", 255, 129, {"Tamb", "Recent", "Tamb", "Shake", "Kick", "Bad"}},
  };
  // The second case relies on the first: accepting "Tamb" puts it in front of "Recent", so the
  // menu then shows it twice, once as a recent name and once from the file.
  for (const TCase& c : cases) {
    std::vector<std::string> listed;
    Steps({[&] {
      TNameEditForm* f = Open();
      // A failing ASSERT inside a step leaves the lambda and not the test. The modal run goes on,
      // and the cancelling step that Steps appends then closes the dialog.
      ASSERT_TRUE(f);
      listed = PresetCaptions(f);
      // The file's four presets come last, so the index is counted back from the end and stays
      // right as recent names pile up in front. With five captions Tamb is at 5 - 4 = 1; with six,
      // Shake is at 6 - 4 + 1 = 3. The click itself accepts the dialog, so no Return follows.
      f->PresetsMenu->Items()->Items(int32_t(listed.size()) - 4 + (c.Icon == 128 ? 0 : 1))->Click();
    }});
    int32_t icon = 0;
    uint32_t colour = 0;
    std::string name;
    EXPECT_TRUE(EditNameColorIcon(-1, -1, "Name", 0, file, colour, icon, name)) << c.Pick;
    EXPECT_EQ(listed, c.Listed);
    EXPECT_EQ(name, c.Pick);
    EXPECT_EQ(icon, c.Icon) << "kept apart from the colour";
    EXPECT_EQ(colour, c.Colour);
  }
  // A missing file lists the recent names only.
  std::vector<std::string> listed;
  Steps({[&] {
           if (TNameEditForm* f = Open()) listed = PresetCaptions(f);
         },
         Cancel()});
  int32_t icon = 0;
  uint32_t colour = 0;
  std::string name;
  EditNameColorIcon(-1, -1, "Name", 0, (Dir / "missing.txt").string(), colour, icon, name);
  // Most recent first: the two presets accepted above stand before the entry the test began with,
  // and "NoColour" is still left out.
  EXPECT_EQ(listed, (std::vector<std::string>{"Shake", "Tamb", "Recent"}));
}

// The caption bar lies under the name with the presets button at its left and the icon, OK
// and close buttons at its right; the presets and icon menus drop from it below the dialog,
// the colour menu opens with its first item level with the colour button, and OK accepts.
TEST_F(NameDialog, TheCaptionBarLiesUnderTheNameAndItsMenusOpenBesideIt) {
  const std::string file = WriteFile("presets.txt", "Tamb,1193046,128\nShake,255,129\n");
  TRect edit{}, bar{}, colourBtn{}, form{}, inner{}, presetsAt{}, iconAt{}, firstColour{};
  TRect presetsBtn{}, iconBtn{}, okBtn{}, closeBtn{};
  int32_t presetsBorder = 0, iconBorder = 0, thin = 0, presetsLeftInBar = 0, presetsSpan = 0, iconSpan = 0, unused = 0;
  bool notAligned = false, menuAtOnce = true, randomListed = false;
  // The controls may have different parents, so positions are brought to screen coordinates before
  // they are compared with each other and with the menu windows.
  auto screenRect = [](TControl* c) {
    const TPoint a = c->ClientToScreen({0, 0});
    return TRect{a.X, a.Y, a.X + c->Width(), a.Y + c->Height()};
  };
  // A menu without a window gives an empty rectangle, so a menu that failed to open shows up as a
  // wrong position in the checks below.
  auto windowRect = [](TQuickPopupMenu* menu) {
    TQuickPopupMenuWindow* w = menu->Windows().empty() ? nullptr : menu->Windows().front();
    return w ? TRect{w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height()} : TRect{};
  };
  // Everything is measured before the first click, because an open menu or a closed dialog would
  // no longer show the layout at rest. Each menu is then opened, measured in the step after the
  // click, and closed with Escape before the next one.
  Steps({[&] {
           TNameEditForm* f = Open();
           ASSERT_TRUE(f);
           menuAtOnce = GetOpenQuickPopup() != nullptr;
           notAligned = f->NewCaption->Align() == TAlign::alNone;
           edit = screenRect(f->NameEdit);
           bar = screenRect(f->NewCaption);
           colourBtn = screenRect(f->ColorBtn);
           form = {f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()};
           f->GetInnerBounds(inner.Left, inner.Top, inner.Right, inner.Bottom);
           // The call returns a width and a height in the last two places; adding the left and top
           // turns them into edges that can be compared with the other rectangles.
           inner.Right += inner.Left;
           inner.Bottom += inner.Top;
           presetsBtn = screenRect(f->MenuBtn);
           iconBtn = screenRect(f->IconBtn);
           okBtn = screenRect(f->OkBtn);
           closeBtn = screenRect(f->CloseBtn);
           presetsBorder = f->MenuBtn->GetBorderWidth();
           iconBorder = f->IconBtn->GetBorderWidth();
           presetsLeftInBar = f->MenuBtn->Left();
           // Where a button's own frame lets a dropped menu start.
           f->MenuBtn->GetPopupSpan(TPopupAlign::Popup_Bottom, presetsSpan, unused);
           f->IconBtn->GetPopupSpan(TPopupAlign::Popup_Bottom, iconSpan, unused);
           thin = ControlDispMetrics(f).ThinLineWidth;
           ClickScreen(Middle(f->MenuBtn));
         },
         [&] { presetsAt = windowRect(Open()->PresetsMenu); }, Key(VK_ESCAPE),
         [] { ClickScreen(Middle(Open()->IconBtn), 1); }, [&] { iconAt = windowRect(Open()->IconMenu); },
         Key(VK_ESCAPE), [] { ClickScreen(Middle(Open()->ColorBtn)); },
         [&] {
           TNameEditForm* f = Open();
           TMenuItem* first = f->ColMenu->Items()->Items(0);
           firstColour = f->ColMenu->WindowOf(first)->ItemScreenRect(first);
           // The second item holds its randomly chosen colour in its Tag. The value differs
           // between runs, so the test checks that it is one of the menu's colours. Starting the
           // search at item 10 keeps the item from matching itself.
           const intptr_t random = f->ColMenu->Items()->Items(1)->Tag;
           for (int32_t i = 10; i < f->ColMenu->Items()->Count(); ++i)
             randomListed |= f->ColMenu->Items()->Items(i)->Tag == random;
         },
         Key(VK_ESCAPE), [] { ClickScreen(Middle(Open()->OkBtn)); }});
  int32_t icon = 5;
  uint32_t colour = 0x336699;
  std::string name = "Kick";
  // High on the screen, so the tall icon menu fits below the dialog.
  EXPECT_TRUE(EditNameColorIcon(400, 80, "Name", 0, file, colour, icon, name)) << "OK accepts";
  EXPECT_FALSE(menuAtOnce) << "with the mouse the presets wait for a click";
  EXPECT_TRUE(notAligned);
  // The two overlap by one pixel, so their border lines fall on the same row.
  EXPECT_EQ(bar.Top, edit.Bottom - 1) << "the bar lies under the name";
  EXPECT_EQ(bar.Left, edit.Left - 2);
  EXPECT_EQ(bar.Right, std::min(inner.Right, colourBtn.Left + 6));
  EXPECT_LE(bar.Bottom, inner.Bottom) << "inside the dialog";
  // The width is 0.85 of the height, rounded to the nearest pixel: a height of 28 gives 23.8, so
  // 24.
  EXPECT_EQ(colourBtn.Width(), std::lround(colourBtn.Height() * 0.85));
  EXPECT_EQ(presetsBtn.Left, bar.Left + presetsLeftInBar);
  EXPECT_LT(presetsBtn.Right, iconBtn.Left);
  EXPECT_LE(iconBtn.Right, okBtn.Left);
  EXPECT_EQ(okBtn.Right - 1, closeBtn.Left) << "OK and close share a line";
  EXPECT_EQ(presetsAt.Left, bar.Left + presetsSpan) << "the presets drop from the bar's left end";
  // The menu starts slightly above the dialog's lower edge, by the button's border plus one thin
  // line, so that the frames overlap and leave no gap.
  EXPECT_EQ(presetsAt.Top, form.Bottom - presetsBorder - thin) << "below the dialog";
  // This is the same rule as for the presets menu: button left plus span, minus the presets
  // button's inset in the bar. For the presets button, left minus inset is the bar's own left
  // edge, which is why the check above uses bar.Left.
  EXPECT_EQ(iconAt.Left, iconBtn.Left + iconSpan - presetsLeftInBar);
  EXPECT_EQ(iconAt.Top, form.Bottom - iconBorder - thin);
  EXPECT_EQ(firstColour.Top, colourBtn.Top) << "the first colour item is level with the button";
  EXPECT_EQ(firstColour.Height(), colourBtn.Height());
  EXPECT_TRUE(randomListed) << "\"Random color\" shows a colour of the menu";
}

// With a pen the presets menu opens as the dialog shows; a tap on a preset accepts it.
TEST_F(NameDialog, WithAPenThePresetsOpenAtOnce) {
  const std::string file = WriteFile("presets.txt", "Tamb,1193046,128\nShake,255,129\n");
  const int32_t kept = InputDeviceType;
  // The device type is a global that the dialog reads while it opens, so it has to be set before
  // the call. It is put back straight after the call, ahead of the checks.
  InputDeviceType = 2;
  bool opened = false;
  Steps({[&] {
    TNameEditForm* f = Open();
    ASSERT_TRUE(f);
    opened = GetOpenQuickPopup() == f->PresetsMenu;
    // SetUp emptied the recent names, so the menu holds just the file's two presets and index 1 is
    // "Shake".
    TMenuItem* shake = f->PresetsMenu->Items()->Items(1);
    TQuickPopupMenuWindow* w = f->PresetsMenu->WindowOf(shake);
    ASSERT_TRUE(w);
    const TRect r = w->ItemScreenRect(shake);
    ClickScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }});
  int32_t icon = 0;
  uint32_t colour = 0;
  std::string name = "Old";
  const bool accepted = EditNameColorIcon(400, 300, "Name", 0, file, colour, icon, name);
  InputDeviceType = kept;
  EXPECT_TRUE(opened);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(name, "Shake");
  EXPECT_EQ(colour, 255u);
  EXPECT_EQ(icon, 129);
}

// A position of -1, -1 places the dialog at the mouse. With the pointer five pixels from the right
// edge the dialog has to move left to fit; the lower bound of 1800 shows that it still stays near
// the pointer. Its bottom may reach at most nine pixels below the pointer's y of 500.
TEST_F(NameDialog, AtTheMouseNearTheRightEdgeTheDialogStaysInTheWorkArea) {
  headless::MouseMove(1915, 500);
  TRect at{};
  Steps({[&] {
           TNameEditForm* f = Open();
           ASSERT_TRUE(f);
           at = {f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()};
         },
         Cancel()});
  uint32_t colour = 1;
  std::string name = "n";
  EditNameColor(-1, -1, "Name", "", colour, name);
  EXPECT_LE(at.Right, 1920);
  EXPECT_GT(at.Right, 1800);
  EXPECT_LE(at.Bottom, 509);
}

// The middle click on the colour button opens the colour dialog at the button's colour with
// its 16 custom colours a sixteenth of the hue apart; the field, the swatches and the hex edit
// pick, OK hands the colour back, and the dialog's own Return accepts the name.
TEST_F(NameDialog, TheMiddleClickOpensTheColourDialogAndOkTakesItsColour) {
  const uint32_t start = 0x2040C0;
  float h0 = 0, l0 = 0, s0 = 0;
  // The order is hue, lightness, saturation, both here and in HSLToColor; three floats swapped by
  // mistake would still compile.
  ColorToHSL(start, h0, l0, s0);
  std::vector<uint32_t> swatches;
  float fieldHue = -1, fieldSat = -1;
  std::string fieldHex, swatchHex;
  Steps({[] { ClickScreen(Middle(Open()->ColorBtn), 2); },
         [&] {
           TQuickColorDialog* d = ColourDialog();
           ASSERT_TRUE(d);
           for (TColorSwatch* s : d->Swatches) swatches.push_back(s->Swatch);
           // The field's top left corner is an exact point: hue 0 and saturation 1, so the later
           // checks can compare floats for equality.
           ClickScreen(d->Field->ClientToScreen({0, 0}));
         },
         [&] {
           TQuickColorDialog* d = ColourDialog();
           fieldHue = d->Hue();
           fieldSat = d->Saturation();
           fieldHex = d->HexEdit->Text();
           ClickScreen(Middle(d->Swatches[4]));
         },
         [&] {
           TQuickColorDialog* d = ColourDialog();
           swatchHex = d->HexEdit->Text();
           ClickScreen(Middle(d->HexEdit));
         },
         [] {
           // Control is held down around the A to select the whole text, so that the typed value
           // replaces the old digits and is not added to them.
           headless::Key(VK_CONTROL, true);
           headless::KeyPress('A');
           headless::Key(VK_CONTROL, false);
         },
         [] { headless::TypeText("#3366cc"); },
         [] { ClickScreen(Middle(ColourDialog()->OkBtn)); },
         Key(VK_RETURN)});
  uint32_t colour = start;
  std::string name = "Pad";
  EXPECT_TRUE(EditNameColor(400, 300, "Name", "", colour, name));
  EXPECT_EQ(colour, 0xCC6633u) << "red 33, green 66, blue CC";
  ASSERT_EQ(swatches.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    // Hue is a fraction of a full turn, and subtracting the floor wraps it back into the range
    // from 0 to below 1. A hue of 0.9 plus 3/16 is 1.0875 and becomes 0.0875.
    const float h = h0 + float(i) / 16;
    EXPECT_EQ(swatches[i], HSLToColor(h - std::floor(h), l0, s0) & 0xFFFFFF) << "custom colour " << i;
  }
  EXPECT_EQ(fieldHue, 0.0f) << "the field's left edge is hue 0";
  EXPECT_EQ(fieldSat, 1.0f) << "its top full saturation";
  // Picking in the field changes hue and saturation and keeps the lightness the dialog opened
  // with, hence l0 here.
  EXPECT_EQ(fieldHex, FormatHexRGB(HSLToColor(0, l0, 1)));
  EXPECT_EQ(swatchHex, FormatHexRGB(swatches[4]));
}

// "More colors...", the first item of the colour menu, opens the same dialog; Cancel keeps the
// colour, as does a hex text that is not six digits.
TEST_F(NameDialog, MoreColorsOpensTheColourDialogAndCancelKeepsTheColour) {
  bool opened = false;
  // This just moves the pointer onto the item. The press and the release follow as steps of their
  // own, so the menu handles the highlight, the press and the release one after another.
  auto chooseMoreColours = [] {
    TNameEditForm* f = Open();
    TMenuItem* item = f->ColMenu->Items()->Items(0);
    ASSERT_EQ(item->Hint, "More colors...");
    TQuickPopupMenuWindow* w = f->ColMenu->WindowOf(item);
    ASSERT_TRUE(w);
    const TRect r = w->ItemScreenRect(item);
    headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  uint32_t random = 0;
  bool randomListed = false;
  Steps({[] { ClickScreen(Middle(Open()->ColorBtn), 1); },
         [&] {
           TNameEditForm* f = Open();
           random = f->Colour();
           for (int32_t i = 10; i < f->ColMenu->Items()->Count(); ++i)
             randomListed |= uint32_t(f->ColMenu->Items()->Items(i)->Tag) == random;
           // The right click has just replaced the colour with a random one. Setting it back gives
           // the colour dialog a known colour to open with, which Cancel must then keep.
           f->SetColor(0x112233);
         },
         [] { ClickScreen(Middle(Open()->ColorBtn)); }, chooseMoreColours, [] { headless::MouseButton(0, true); },
         [] { headless::MouseButton(0, false); },
         [&] {
           opened = ColourDialog() != nullptr;
           ClickScreen(Middle(ColourDialog()->HexEdit));
         },
         [] { headless::TypeText("zz"); },
         [] { ClickScreen(Middle(ColourDialog()->CancelBtn)); }, Key(VK_RETURN)});
  uint32_t colour = 0x112233;
  std::string name = "Pad";
  EXPECT_TRUE(EditNameColor(400, 300, "Name", "", colour, name));
  EXPECT_TRUE(opened);
  EXPECT_EQ(colour, 0x112233u);
  EXPECT_TRUE(randomListed) << "a right click took a colour of the menu: " << std::hex << random;

  struct TCase {
    const char* Text;
    bool Ok;
    uint32_t Colour;
  } cases[] = {{"FF0000", true, 0x0000FF}, {"#00ff80", true, 0x80FF00}, {" 123456 ", true, 0x563412},
               {"12345", false, 0}, {"1234567", false, 0}, {"12345G", false, 0}, {"", false, 0}};
  // The text is in red, green, blue order while the result has red in its lowest byte, so "123456"
  // gives 0x563412. A leading "#" and surrounding spaces are accepted; five or seven digits, a
  // letter beyond F and an empty text are refused.
  for (const TCase& c : cases) {
    uint32_t got = 0;
    EXPECT_EQ(ParseHexRGB(c.Text, got), c.Ok) << c.Text;
    // After a refusal the output value is left unchecked, so callers should rely on the return
    // value first.
    if (c.Ok) EXPECT_EQ(got, c.Colour) << c.Text;
  }
}

// The colour and icon menus draw their own items: palette swatches of the palette item size,
// a first column as tall as a palette column, a ring on the highlighted swatch, glyphs for the
// icons; the highlighted item previews and leaving the menu restores what it opened with.
TEST_F(NameDialog, TheColourAndIconMenusDrawTheirItemsAndPreviewTheHighlightedOne) {
  const uint32_t start = 0x336699;
  TRect swatch{}, first{}, column{};
  uint32_t previewed = 0, ringed = 0, plain = 0, restored = 0, swatchTag = 0;
  int32_t iconPreviewed = -1, iconRestored = -1;
  TRect iconRect{};
  auto rectOf = [](TQuickPopupMenu* menu, int32_t index) {
    TMenuItem* item = menu->Items()->Items(index);
    TQuickPopupMenuWindow* w = menu->WindowOf(item);
    return w ? w->ItemScreenRect(item) : TRect{};
  };
  // Icons are found by the code in their Tag, because an item's position in the menu need not
  // equal its code.
  auto iconItem = [](TQuickPopupMenu* menu, int32_t code) {
    for (int32_t i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Tag == code) return i;
    return -1;
  };
  Steps({[] { ClickScreen(Middle(Open()->ColorBtn)); },
         [&] {
           TNameEditForm* f = Open();
           // Items 0 to 11 make up the first column, so 12 + 30 is swatch 30 of the palette.
           swatch = rectOf(f->ColMenu, 12 + 30);
           first = rectOf(f->ColMenu, 0);
           column = rectOf(f->ColMenu, 11);
           // Joining the top of item 0 to the bottom of item 11 gives the height of the whole
           // first column.
           column.Top = first.Top;
           swatchTag = uint32_t(f->ColMenu->Items()->Items(12 + 30)->Tag);
           // The plain colour has to be read before the pointer moves onto the swatch, since the
           // ring appears with the highlight.
           plain = headless::ScreenPixel((swatch.Left + swatch.Right) / 2, (swatch.Top + swatch.Bottom) / 2);
           headless::MouseMove((swatch.Left + swatch.Right) / 2, (swatch.Top + swatch.Bottom) / 2);
         },
         [&] {
           previewed = Open()->Colour();
           // The ring passes 0.8 of the half side from the centre.
           ringed = headless::ScreenPixel((swatch.Left + swatch.Right) / 2 + 5, (swatch.Top + swatch.Bottom) / 2);
         },
         Key(VK_ESCAPE), [&] { restored = Open()->Colour(); }, [] { ClickScreen(Middle(Open()->IconBtn), 1); },
         [&] {
           TNameEditForm* f = Open();
           iconRect = rectOf(f->IconMenu, iconItem(f->IconMenu, 18));
           headless::MouseMove((iconRect.Left + iconRect.Right) / 2, (iconRect.Top + iconRect.Bottom) / 2);
         },
         [&] { iconPreviewed = Open()->Icon(); }, Key(VK_ESCAPE), [&] { iconRestored = Open()->Icon(); },
         Key(VK_RETURN)});
  uint32_t colour = start;
  int32_t icon = 5;
  std::string name = "Kick";
  EXPECT_TRUE(EditNameColorIcon(400, 300, "Name", 0, "", colour, icon, name));
  EXPECT_EQ(swatch.Width(), NamePaletteItemSize(1));
  EXPECT_EQ(swatch.Height(), NamePaletteItemSize(1));
  EXPECT_EQ(column.Bottom - column.Top, 25 * NamePaletteItemSize(1)) << "the first column is a palette column tall";
  EXPECT_EQ(previewed, swatchTag) << "the highlighted swatch previews";
  // A screen pixel has red and blue the other way round from the colour in the Tag, so one side is
  // swapped, and the masks drop the top byte.
  EXPECT_EQ(plain & 0xFFFFFF, SwapRB(swatchTag) & 0xFFFFFF) << "the swatch shows its colour";
  EXPECT_NE(ringed & 0xFFFFFF, plain & 0xFFFFFF) << "the highlighted swatch is ringed";
  EXPECT_EQ(restored, start) << "leaving the menu shows the colour it opened with";
  EXPECT_EQ(colour, start);
  EXPECT_EQ(iconRect.Width(), 44);
  EXPECT_EQ(iconRect.Height(), 44);
  EXPECT_EQ(iconPreviewed, 18);
  EXPECT_EQ(iconRestored, 5);
  EXPECT_EQ(icon, 5);
}

TEST_F(NameDialog, IconNamesAndPaletteItemSizes) {
  EXPECT_EQ(GetIconName(0), "");
  EXPECT_EQ(GetIconName(200), "");
  EXPECT_EQ(GetIconName(-1), "");
  EXPECT_EQ(GetIconName(70), "Score");
  EXPECT_EQ(NameDialogIcons().size(), 146u);
  EXPECT_EQ(NamePaletteItemSize(1), 14);
  // The size is not simply scaled: 14 times 1.5 would be 21. Code that needs the size at another
  // scale has to ask for it.
  EXPECT_EQ(NamePaletteItemSize(1.5), 20);
}

// The program's glyph font has its own drawing for the search label and for every icon of the
// table: fontTools finds each code in the font's character map, and the glyph cache draws each
// one as a picture of its own.
TEST_F(NameDialog, TheGlyphFontDrawsTheSearchGlyphAndEveryIcon) {
  const std::string font = QuickFontFolders()[1] + "QmGlyphsEx.ttf";
  ASSERT_TRUE(std::filesystem::is_regular_file(font)) << font;
  std::vector<char32_t> codes{0xF05B};
  // Entries without a positive code have no glyph and are skipped: of the 146 in the table 129
  // remain, and the search glyph makes 130. Code 18, for example, becomes 0xF412.
  for (const TMixerIcon& e : NameDialogIcons())
    if (e.Code > 0) codes.push_back(char32_t(0xF400 + e.Code));
  ASSERT_EQ(codes.size(), 130u);

  std::string list;
  for (char32_t c : codes) list += std::to_string(uint32_t(c)) + "\n";
  const std::string in = WriteFile("codes.txt", list);
  // The script reports a code that the character map lacks or whose glyph has no contours, which
  // would draw as blank. Composite glyphs have a contour count of -1 and therefore pass.
  const std::string py = WriteFile("cmap.py", "import sys\nfrom fontTools.ttLib import TTFont\n"
                                              "f = TTFont(sys.argv[1])\ncmap = f.getBestCmap()\n"
                                              "glyf = f['glyf']\nbad = [l.strip() for l in open(sys.argv[2]) "
                                              "if int(l) not in cmap or glyf[cmap[int(l)]].numberOfContours == 0]\n"
                                              "print('missing', len(bad), ' '.join(bad))\n");
  // The space before the line end belongs to the expected text: print puts a separator before its
  // last argument even when the joined list is empty.
  EXPECT_EQ(Python(py + " " + font + " " + in), "missing 0 \n");

  TQuickFont glyphs;
  glyphs.SetName(font);
  glyphs.SetHeight(32);
  // Equal pictures collapse into one element of the set, so its size matches the number of codes
  // only if no two glyphs draw the same pixels.
  std::set<std::vector<uint32_t>> pictures;
  for (char32_t c : codes) {
    TDIB dib;
    dib.SetSizeAndDepth(40, 40, 32);
    dib.FillRect({0, 0, 40, 40}, 0xFFFFFFFFu, 256);
    std::string text;
    AppendCodePoint(text, c);
    TRectD r{0, 0, 40, 40};
    dib.DrawTextF(glyphs, text, r, 0x8000, 0xFF000000u, 256);
    std::vector<uint32_t> px;
    int32_t inked = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        px.push_back(dib.GetPixelColor(x, y));
        // The glyph is drawn in black on white, so a low byte under 128 marks a pixel that is at
        // least half covered.
        inked += (dib.GetPixelColor(x, y) & 0xFF) < 128;
      }
    EXPECT_GT(inked, 20) << "U+" << std::hex << uint32_t(c) << " draws something";
    pictures.insert(px);
  }
  EXPECT_EQ(pictures.size(), codes.size()) << "every icon is a picture of its own";
}

TEST_F(NameDialog, ThePaletteMatchesPythonsColourConversion) {
  // The script works out each colour again from its index. Index 137 splits into col 2, r 2 and k
  // 5, which gives lightness 0.2375, saturation about 0.32 and hue about 0.481. A channel may
  // differ by 1, which allows for different rounding.
  std::string script = "import colorsys, sys\nbad = 0\nfor line in sys.stdin:\n"
                       "    j, c = map(int, line.split())\n"
                       "    col, r, k = j % 5, (j // 5) % 5, (j // 25) % 21\n"
                       "    L = 0.4 - (0.4 - 0.075) * col / 4\n"
                       "    t = 1 - (3.5 ** (1 - r / 4) - 1) / 2.5\n"
                       "    S = 0.45 - (0.45 - 0.25) * t\n"
                       "    h = (k / 21 + 1.2428571428571428571) % 1\n"
                       "    rgb = [round(v * 255) for v in colorsys.hls_to_rgb(h, L, S)]\n"
                       "    got = [c & 255, (c >> 8) & 255, (c >> 16) & 255]\n"
                       "    if any(abs(a - b) > 1 for a, b in zip(rgb, got)): bad += 1; print(j, rgb, got)\n"
                       "print('bad', bad)\n";
  const std::string py = WriteFile("palette.py", script);
  std::string input;
  // 525 is 5 values of col times 5 of r times 21 of k, so the loop covers every combination once.
  for (int32_t j = 0; j < 525; ++j) input += std::to_string(j) + " " + std::to_string(NamePaletteColor(j)) + "\n";
  const std::string in = WriteFile("palette.txt", input);
  EXPECT_EQ(Python(py + " < " + in), "bad 0\n");
}

}  // namespace
}  // namespace kw
