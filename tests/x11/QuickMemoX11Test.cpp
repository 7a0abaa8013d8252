// A memo on a real display at 144 dpi: xdotool clicks it and types into it, Ctrl+A and Ctrl+C
// put its text on the X clipboard that xclip reads, text xclip offers arrives with Ctrl+V, and
// the selection shows in the root screenshot in the default selection colour.
#include <memory>
#include <string>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/WhiteRoot.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11QuickMemo : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  bool Key(const std::string& keys) {
    const bool ok = Tool({"xdotool", "key", "--clearmodifiers", keys}).ExitCode == 0;
    PumpFor(150);
    return ok;
  }
  // A keyboard layout with the typed letters on keys of their own (German) while the object
  // lives, the server's own one after. Without one xdotool maps a spare key to each such
  // letter for a single stroke and maps it back at once, and a program that reads its events
  // a little late (on a busy machine) already finds the key unmapped again: the letter is lost.
  class TGermanLayout {
   public:
    TGermanLayout() {
      const std::string query = Tool({"setxkbmap", "-query"}).Out;
      Layout = Field(query, "layout");
      Variant = Field(query, "variant");
      Set = Tool({"setxkbmap", "-layout", "de", "-variant", ""}).ExitCode == 0;
    }
    ~TGermanLayout() {
      if (Set) Tool({"setxkbmap", "-layout", Layout.empty() ? "us" : Layout, "-variant", Variant});
    }
    bool Set = false;

   private:
    // A field of setxkbmap's query ("layout:     us"); empty when missing.
    static std::string Field(const std::string& query, const std::string& name) {
      const size_t at = query.find(name + ":");
      if (at == std::string::npos) return {};
      const size_t start = query.find_first_not_of(' ', at + name.size() + 1), end = query.find('\n', at);
      return start < end ? query.substr(start, end - start) : std::string();
    }
    std::string Layout, Variant;
  };
};

TEST_F(X11QuickMemo, TypedTextGoesThroughTheXClipboardBothWaysAndTheSelectionShows) {
  if (!HasTool("convert") || !HasTool("xdotool") || !HasTool("xclip") || !HasTool("setxkbmap"))
    GTEST_SKIP() << "ImageMagick, xdotool, xclip or setxkbmap is not installed";
  TGermanLayout layout;
  ASSERT_TRUE(layout.Set);
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({100, 100, 600, 400}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 400, 200);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* memo = new TQuickMemo(form);
  memo->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  memo->QuickFont().SetHeight(14);
  memo->QuickFont().SetColor(clBlack);
  memo->SetColor(clWhite);
  memo->SetBounds(20, 20, 200, 100);
  memo->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(memo->Width(), 300) << "designed 200, shown at 144 dpi";
  PumpFor(150);
  const TPoint origin = memo->ClientToScreen({0, 0});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(origin.X + 40), std::to_string(origin.Y + 40), "click", "1"})
                .ExitCode,
            0);
  ASSERT_TRUE(PumpUntil([&] { return memo->Focused(); }));

  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "30", "Gr\xC3\xBC\xC3\x9F" "e 1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return memo->Text() == "Gr\xC3\xBC\xC3\x9F" "e 1"; })) << memo->Text();

  ASSERT_TRUE(Key("ctrl+a"));
  ASSERT_TRUE(Key("ctrl+c"));
  EXPECT_EQ(Tool({"xclip", "-o", "-selection", "clipboard"}).Out, "Gr\xC3\xBC\xC3\x9F" "e 1");

  // xclip serves its text until another program takes the clipboard.
  const std::unique_ptr<test::TQuietTool> xclip = OfferWithXclip("from xclip");
  ASSERT_NE(xclip, nullptr) << "xclip holds the clipboard";
  ASSERT_TRUE(Key("ctrl+v"));
  ASSERT_TRUE(PumpUntil([&] { return memo->Text() == "from xclip"; })) << memo->Text();

  ASSERT_TRUE(Key("ctrl+a"));
  PumpFor(200);
  const TQFCharPos blank = memo->GetCharPos(4);
  const int x = origin.X + int((blank.Left + blank.Right) / 2), y = origin.Y + int(blank.Top) + memo->LineHeight() / 2;
  EXPECT_EQ(RootPixel("memo-selected", x, y), 0x0080FFu) << "the default SelColor at full opacity";
}

}  // namespace
}  // namespace kw
