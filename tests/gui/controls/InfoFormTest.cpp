// The song-info popup under the headless backend: its size for an empty and a long text at two
// densities, and how the user gets rid of it again (a click, a key, switching away, the close
// routine) or follows its link.
#include "gui/controls/InfoForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ShellTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Global because the runner is a free function with no object to keep its records in; SetUp
// empties it for each test.
std::vector<std::string> gInfoOpened;
// Stands in for starting a program: it notes the last argument, where the link is expected, and
// reports success.
bool RecordInfoOpen(const std::vector<std::string>& argv) {
  gInfoOpened.push_back(argv.empty() ? std::string() : argv.back());
  return true;
}

class InfoFormTest : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    gInfoOpened.clear();
    PreviousRunner = SetShellRunner(RecordInfoOpen);
  }
  // A test that stopped halfway may leave its popup open. It is closed and the messages are run
  // first, while the recording runner is still in place.
  void TearDown() override {
    CloseSongInfo();
    Settle();
    SetShellRunner(PreviousRunner);
    SongInfoKeepOnDeactivate = false;
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  void Settle() { Application->ProcessMessages(); }
  // A popup filled the way the main window fills it, registered as the open one and shown.
  TInfoForm* Open(const std::string& text, const std::string& url = "") {
    auto* f = new TInfoForm(nullptr);
    f->TitleLabel->SetCaption("Song");
    f->GenreLabel->SetCaption("Pop");
    f->InfoMemo->SetText(text);
    if (!url.empty()) f->URLLabel->SetCaption(url);
    f->BottomContainer->SetVisible(!url.empty());
    f->SetBounds(200, 200, 100, 100);
    // Registered before it is shown, because the closing routine and the link work only on the
    // popup this variable names.
    SongInfoForm = f;
    f->Show();
    // Called once the texts are set and the link row is shown or hidden, as the size depends on
    // them; the 100 x 100 above is only a start.
    f->FitToContent();
    Settle();
    return f;
  }
  TShellRunner PreviousRunner = nullptr;
};

TEST_F(InfoFormTest, AnEmptyTextGivesTheSmallestContentAndALongOneStopsAtThreeQuartersOfTheScreen) {
  struct TCase {
    int32_t Dpi;
    // From 96 to 144 dpi the smallest width grows by one half, 360 to 540, while the height stays
    // 128.
    int32_t Width, Height;
  } cases[] = {{96, 360, 128}, {144, 540, 128}};
  for (const TCase& c : cases) {
    ApplyDispMetrics(c.Dpi, c.Dpi, 0, c.Dpi, 0);
    TInfoForm* f = Open("");
    EXPECT_EQ(f->InfoMemo->Width(), c.Width) << c.Dpi << " dpi";
    EXPECT_EQ(f->InfoMemo->Height(), c.Height) << c.Dpi << " dpi";
    EXPECT_LE(f->TitleLabel->Left() + f->TitleLabel->Width(), f->GenreLabel->Left()) << "the title ends at the genre";
    CloseSongInfo();
    Settle();
  }
  ApplyDispMetrics(96, 96, 0, 96, 0);
  std::string longText;
  // Every 40th word ends its line, which makes 75 long lines, enough to reach for both limits:
  // 1440 across and 810 down.
  for (int i = 0; i < 3000; ++i) longText += "word" + std::to_string(i) + (i % 40 == 39 ? "\r" : " ");
  TInfoForm* f = Open(longText);
  EXPECT_LE(f->InfoMemo->Width(), 1920 * 3 / 4);
  EXPECT_GT(f->InfoMemo->Width(), 1000) << "the long lines widened it";
  EXPECT_LE(f->InfoMemo->Height(), 1080 * 3 / 4);
  EXPECT_GT(f->InfoMemo->Height(), 600);
  EXPECT_GT(f->InfoMemo->VMax(), f->InfoMemo->Height()) << "the rest of the text scrolls";
}

TEST_F(InfoFormTest, AClickAKeyOrSwitchingAwayClosesAndFreesIt) {
  ApplyDispMetrics(96, 96, 0, 96, 0);
  TInfoForm* f = Open("Some words about the song.");
  const TPoint p = f->InfoMemo->ClientToScreen({40, 40});
  // The popup is gone after this, so "f" must not be used until it is set again.
  headless::Click(p.X, p.Y);
  Settle();
  EXPECT_EQ(SongInfoForm, nullptr) << "a click on the text closed it";

  f = Open("Some words about the song.");
  f->InfoMemo->SetFocus();
  Settle();
  headless::TypeText("x");
  Settle();
  EXPECT_EQ(SongInfoForm, nullptr) << "a key closed it";

  auto* other = new TForm(nullptr);
  other->SetBounds(900, 100, 200, 200);
  f = Open("text");
  // Set before the other form takes the focus, since the popup decides at that moment whether to
  // close.
  SongInfoKeepOnDeactivate = true;
  other->Show();
  other->SetFocus();
  Settle();
  EXPECT_EQ(SongInfoForm, f) << "kept open while the main window works with it";
  SongInfoKeepOnDeactivate = false;
  // The popup has to be active again, or there would be no switching away for the next step to
  // test.
  f->Show();
  f->SetFocus();
  Settle();
  other->SetFocus();
  Settle();
  EXPECT_EQ(SongInfoForm, nullptr) << "switching away closed it";
  delete other;

  Open("text");
  CloseSongInfo();
  Settle();
  EXPECT_EQ(SongInfoForm, nullptr);
  CloseSongInfo();  // none open: nothing
}

TEST_F(InfoFormTest, TheLinkOpensOnlyWhileThePopupIsTheOpenOne) {
  ApplyDispMetrics(96, 96, 0, 96, 0);
  // The popup is used again after the click, so losing the focus must not close it.
  SongInfoKeepOnDeactivate = true;
  TInfoForm* f = Open("text", "https://example.org/song");
  ASSERT_TRUE(f->BottomContainer->Visible());
  const TPoint p = f->URLLabel->ClientToScreen({5, f->URLLabel->Height() / 2});
  headless::Click(p.X, p.Y);
  Settle();
  EXPECT_EQ(gInfoOpened, std::vector<std::string>{"https://example.org/song"});
  // Only the registration is taken away; the form itself lives on, so its click handler can be
  // called directly.
  SongInfoForm = nullptr;
  f->URLLabelClick(f->URLLabel);
  EXPECT_EQ(gInfoOpened.size(), 1u) << "no open popup registered: nothing opens";
  // CloseSongInfo can no longer find this popup, so the test closes it by hand.
  f->Close();
  Settle();
}

}  // namespace
}  // namespace kw
