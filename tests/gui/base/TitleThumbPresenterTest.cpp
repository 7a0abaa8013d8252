#include "gui/base/TitleThumbPresenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "gui/base/AnimTimer.h"
#include "gui/base/AnimWinFixture.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/DragThumbForm.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class TitleThumb : public test::TAnimWinFixture {
 protected:
  void SetUp() override {
    TAnimWinFixture::SetUp();
    fFolder = std::filesystem::temp_directory_path() / ("kw-title-" + std::to_string(getpid()));
    std::filesystem::create_directories(fFolder);
    TDIB picture(90, 30, 32);
    picture.FillRect(picture.GetBoundsRect(), 0xFF2080C0u, 256);
    picture.SavePNG((fFolder / "Title.png").string());
    TitleThumbPresenter().SkinFolder = fFolder.string() + "/";
    SetTitleWindowPresenter(&TitleThumbPresenter());
  }
  void TearDown() override {
    delete TitleThumbPresenter().Image();
    SetTitleWindowPresenter(nullptr);
    std::filesystem::remove_all(fFolder);
    TAnimWinFixture::TearDown();
  }
  // A tick 16 ms later; the paint thread takes it, the GUI thread handles what it posts.
  void Tick() {
    AdvanceFakeClockMs(16);
    SharedAnimTimer()->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Application->ProcessMessages();
  }
  std::filesystem::path fFolder;
};

TEST_F(TitleThumb, ThePictureIsScaledByTheDensityAndAThirdAndCentredThenFadesAndCloses) {
  struct TCase {
    int32_t Ppi, Width, Height;
  } cases[] = {{96, 120, 40}, {144, 180, 60}};
  for (const TCase& c : cases) {
    MainDispMetrics->SetSinglePPI(c.Ppi);
    ShowTitleWindow();
    ASSERT_TRUE(AboutForm);
    EXPECT_EQ(AboutForm->Width, c.Width);
    EXPECT_EQ(AboutForm->Height, c.Height);
    TDragThumbForm* image = TitleThumbPresenter().Image();
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->Threaded());
    image->WaitUntilCreated();
    ASSERT_TRUE(image->Created());
    for (int i = 0; i < 20; ++i) Tick();
    // The image keeps its margin of one transparent pixel on each side.
    const TRect r = image->Rect();
    EXPECT_NEAR((r.Left + r.Right) / 2.0, 960, 2) << c.Ppi << " dpi";
    EXPECT_NEAR((r.Top + r.Bottom) / 2.0, 540, 2) << c.Ppi << " dpi";
    // It shrinks slowly from its natural size (scale 0.5) by the title window's arithmetic,
    // which the image runs on its own copy; a slow wobble turns it a little.
    EXPECT_LT(image->Scale, 0.5f);
    EXPECT_GT(image->Scale, 0.45f);
    EXPECT_NEAR(r.Width(), (c.Width + 2) * 2 * image->Scale, 3);
    EXPECT_EQ(AboutForm->ScaleX, 1.0f) << "the title window's own state is not the paint thread's";
    EXPECT_EQ(image->Alpha, 255);
    EXPECT_TRUE(TitleWindowShown());
    for (int i = 0; i < 200 && image->Progress() > 0; ++i) Tick();  // shown in full first
    ASSERT_FLOAT_EQ(image->Progress(), 0.0f);
    HideTitleWindow();
    EXPECT_FALSE(TitleWindowShown());
    EXPECT_EQ(AboutForm, nullptr);
    EXPECT_EQ(TitleThumbPresenter().Image(), image) << "fading";
    int32_t ms = 0;
    while (TitleThumbPresenter().Image() && ms < 3000) {
      Tick();
      ms += 16;
    }
    EXPECT_EQ(TitleThumbPresenter().Image(), nullptr) << "freed once the fade is over";
    EXPECT_GE(ms, 380) << "after a fade of about 400 ms";
  }
}

}  // namespace
}  // namespace kw
