// The font folders and the fourteen named styles, made at start-up once the glyph cache is
// loaded. Styles take their "without Segoe" settings unless folder 0 holds segoeui.ttf.
#include <filesystem>

#include "core/QmLibrary.h"
#include "gui/base/FontCacheLibrary.h"
#include "gui/base/QuickFont.h"

namespace kw {

namespace {

bool InFolder0(const std::string& file) {
  std::error_code ec;
  const auto& folders = QuickFontFolders();
  return !folders.empty() && std::filesystem::is_regular_file(folders[0] + file, ec);
}

// A style from the defaults, or from a copy of a registered base style.
std::unique_ptr<TQuickFont> NewStyle(const char* base) {
  if (base) {
    // A base that is not registered falls through to plain defaults, so bases must be registered
    // before the styles copied from them.
    if (TQuickFont* from = QuickFontStyle(FindQuickFontStyle(base))) return TQuickFont::CreateFrom(*from);
  }
  return std::make_unique<TQuickFont>();
}

// P_NormalBold and P_TitleBar start alike.
std::unique_ptr<TQuickFont> BoldStyle(bool segoe) {
  auto f = NewStyle(nullptr);
  f->SetWeight(0.5f);
  f->XSpacing = 0.5;
  f->SetHeight(11);
  if (segoe) f->SetName("segoeui");
  else f->SetName("arial"), f->SetAspect(0.96f);
  return f;
}

void Register(std::unique_ptr<TQuickFont> font, const char* name) {
  // Renaming comes last: SetName has left the file's name in the font, and RegisterStyle looks for
  // the index by the font's name.
  font->SetStyleName(name);
  TQuickFont::RegisterStyle(std::move(font));
}

}  // namespace

void InitQuickFontStyles() {
  std::string shared = SharedDllFolder.empty() ? ProgramFolder() : SharedDllFolder;
  IncludeBackslash(shared);
  // Has to precede InFolder0 and NewStyle, since both depend on the folders.
  SetQuickFontFolders({ProgramFolder() + "Fonts/", shared + "Artwork/Fonts/"});
  const bool segoe = InFolder0("segoeui.ttf");

  auto f = NewStyle(nullptr);
  f->SetHeight(9);
  // "segoeui" is not a style, so SetName changes the file and the name but keeps the height of 9
  // set above.
  if (segoe) f->SetName("segoeui"), f->SetWeight(0.65f), f->XSpacing = 0.65;
  else f->SetName("arial"), f->SetWeight(0.9f), f->XSpacing = 1.5;
  Register(std::move(f), "P_SmallBold");

  f = NewStyle(nullptr);
  f->SetHeight(9);
  f->SetName(segoe ? "segoeui" : "arial");
  f->SetWeight(0.1f);
  f->XSpacing = segoe ? 0.1 : 0.4;
  Register(std::move(f), "P_Small");

  f = NewStyle(nullptr);
  f->SetSharpness(1.5f);
  f->SetAspect(0.8f);
  f->SetHeight(7);
  if (segoe) f->SetName("segoeui"), f->SetWeight(1.0f), f->XSpacing = 2.0;
  else f->SetName("tahoma"), f->SetWeight(0.7f), f->XSpacing = 1.7;
  Register(std::move(f), "P_Tiny");

  // Differs from P_Tiny in aspect alone, 0.9 against 0.8; the spacing carries over with the copy.
  f = NewStyle("P_Tiny");
  f->SetAspect(0.9f);
  Register(std::move(f), "P_Tiny2");

  f = NewStyle(nullptr);
  f->SetHeight(11);
  if (segoe) f->SetName("segoeui");
  else f->SetName("arial"), f->SetWeight(-0.075f), f->SetAspect(0.96f);
  Register(std::move(f), "P_Normal");

  f = NewStyle("P_Normal");
  // With the light file, the weight, aspect and height stay those of P_Normal; otherwise a
  // negative weight and spacing are applied to P_Normal's own file.
  if (InFolder0("segoeuisl.ttf")) f->SetName("segoeuisl");
  else f->SetWeight(-0.2f), f->XSpacing = -0.2;
  Register(std::move(f), "P_NormalLight");

  Register(BoldStyle(segoe), "P_NormalBold");

  f = NewStyle("P_Normal");
  f->SetHeight(13);
  Register(std::move(f), "P_Large");

  f = NewStyle("P_NormalBold");
  f->SetHeight(13);
  Register(std::move(f), "P_LargeBold");

  Register(BoldStyle(segoe), "P_TitleBar");

  // Keeps P_TitleBar's weight and spacing of 0.5 and raises the height from 11 to 13.
  f = NewStyle("P_TitleBar");
  f->SetHeight(13);
  Register(std::move(f), "P_LargeTitleBar");

  f = NewStyle(nullptr);
  f->SetWeight(0.2f);
  f->XSpacing = 0.2;
  f->SetHeight(18);
  // The name holds no dot, so ".ttf" is appended; folder 0 is tried first, then the shared folder.
  f->SetName("OpenSans-CondLight");
  Register(std::move(f), "P_DigitWheel");

  f = NewStyle(nullptr);
  f->SetHeight(11);
  f->SetName(segoe ? "consola" : "lucon");
  Register(std::move(f), "P_Monospaced");

  f = NewStyle(nullptr);
  f->SetFlagWord(QFP_GLYPH_STYLE);
  f->SetFilter(QFF_Sharper);
  f->SetHinting(QFH_Internal);
  f->SetHeight(16);
  f->SetName("QmGlyphsEx");
  Register(std::move(f), "P_QmGlyphs");
}

void FreeQuickFontStyles() {
  // The styles go first because their destructors release handles, which needs the glyph cache
  // library still loaded.
  ClearQuickFontStyles();
  UnloadVorirArevUdaru();
}

}  // namespace kw
