// The table of font handles: fonts in use are shared by path and parameters; a released
// font is kept for reuse until 32 newer ones are released. Faces are opened from the file,
// else from what fontconfig finds for the file's name, else from DejaVu Sans.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/shared/VorirArevUdaru/GlyphFont.h"

#include FT_LCD_FILTER_H

namespace qf {

namespace {

constexpr size_t kKeptReleased = 32;

// The tables outlive every static of the process: fonts the program holds in its own module
// data are released during its teardown, and the library is never asked to clean up.
std::mutex& gTableLock = *new std::mutex;
std::vector<TGlyphFont*>& gInUse = *new std::vector<TGlyphFont*>;
std::vector<TGlyphFont*>& gReleased = *new std::vector<TGlyphFont*>;  // most recently released first

bool SameKey(const TGlyphFont* font, const std::string& path, const TQFFontParams& params) {
  return font->Path() == path && std::memcmp(&font->Params(), &params, sizeof params) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file fontconfig chooses for a face name; empty when it has none.
std::string FontconfigFile(const std::string& name) {
  static bool initialised = FcInit();
  if (!initialised || name.empty()) return {};
  std::string result;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &outcome)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      result = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return result;
}

FT_Face OpenFile(const std::string& file) {
  if (!IsRegularFile(file)) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.c_str(), 0, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

// Holds the library lock: FreeType's face creation and fontconfig are not thread-safe.
FT_Face OpenFace(const std::string& path) {
  std::lock_guard<std::mutex> guard(LibraryLock());
  if (!Library()) return nullptr;
  if (FT_Face face = OpenFile(path)) return face;
  if (!IsRegularFile(path)) {
    // A face name without a file: "Segoe UI.ttf" asks fontconfig for "Segoe UI".
    const std::string name = std::filesystem::path(path).stem().string();
    if (FT_Face face = OpenFile(FontconfigFile(name))) return face;
  }
  if (FT_Face face = OpenFile(FontconfigFile("DejaVu Sans"))) return face;
  return OpenFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TGlyphFont* FindLocked(const std::string& path, const TQFFontParams& params) {
  for (TGlyphFont* font : gInUse) {
    if (SameKey(font, path, params)) {
      ++font->RefCount;
      return font;
    }
  }
  for (auto it = gReleased.begin(); it != gReleased.end(); ++it) {
    TGlyphFont* font = *it;
    if (SameKey(font, path, params)) {
      gReleased.erase(it);
      font->RefCount = 1;
      gInUse.push_back(font);
      return font;
    }
  }
  return nullptr;
}

}  // namespace

std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

FT_Library Library() {
  // Made on first use under LibraryLock.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) return static_cast<FT_Library>(nullptr);
    FT_Library_SetLcdFilter(made, FT_LCD_FILTER_DEFAULT);
    return made;
  }();
  return library;
}

std::string FallbackFileFor(char32_t code) {
  std::lock_guard<std::mutex> guard(LibraryLock());
  static bool initialised = FcInit();
  if (!initialised) return {};
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  if (!pattern || !wanted || !FcCharSetAddChar(wanted, code)) {
    if (pattern) FcPatternDestroy(pattern);
    if (wanted) FcCharSetDestroy(wanted);
    return {};
  }
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  std::string result;
  FcResult outcome = FcResultNoMatch;
  // The best match first; the first of them whose characters include this one.
  if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &outcome)) {
    for (int i = 0; i < set->nfont && result.empty(); ++i) {
      FcCharSet* chars = nullptr;
      FcChar8* file = nullptr;
      FcBool scalable = FcFalse;
      int index = 0;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, code))
        continue;
      if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
      // Fonts are opened at face 0 of their file.
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
        result = reinterpret_cast<const char*>(file);
    }
    FcFontSetDestroy(set);
  }
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return result;
}

const std::string& SymbolFontPath() {
  static const std::string path = [] {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&SymbolFontPath), &info) || !info.dli_fname) return std::string();
    std::error_code ec;
    auto folder = std::filesystem::canonical(info.dli_fname, ec).parent_path();
    const std::string file = (folder / "Artwork" / "Fonts" / "QmGlyphsEx.ttf").string();
    return IsRegularFile(file) ? file : std::string();
  }();
  return path;
}

TGlyphFont* AcquireGlyphFont(const std::string& path, const TQFFontParams& given) {
  TQFFontParams params = given;
  params.Reserved = 0;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    if (TGlyphFont* font = FindLocked(path, params)) return font;
  }
  auto* made = new TGlyphFont(path, params, OpenFace(path));
  std::unique_lock<std::mutex> guard(gTableLock);
  if (TGlyphFont* font = FindLocked(path, params)) {
    // Another thread made the same font meanwhile.
    guard.unlock();
    delete made;
    return font;
  }
  gInUse.push_back(made);
  return made;
}

IQFFont* AcquireFont(const std::string& path, const TQFFontParams& params) { return AcquireGlyphFont(path, params); }

void ReleaseFont(TGlyphFont* font) {
  TGlyphFont* evicted = nullptr;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    if (--font->RefCount > 0) return;
    gInUse.erase(std::remove(gInUse.begin(), gInUse.end(), font), gInUse.end());
    gReleased.insert(gReleased.begin(), font);
    if (gReleased.size() > kKeptReleased) {
      evicted = gReleased.back();
      gReleased.pop_back();
    }
  }
  delete evicted;  // outside the table lock: it releases its own variants
}

void CleanUp() {
  std::vector<TGlyphFont*> released, inUse;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    released.swap(gReleased);
    inUse = gInUse;
    for (TGlyphFont* font : inUse) ++font->RefCount;
  }
  for (TGlyphFont* font : released) delete font;
  for (TGlyphFont* font : inUse) {
    font->DropGlyphs();
    ReleaseFont(font);
  }
}

void GetStats(uint32_t* stats) {
  std::lock_guard<std::mutex> guard(gTableLock);
  size_t bytes = 0;
  for (TGlyphFont* font : gInUse) bytes += font->BytesHeld();
  for (TGlyphFont* font : gReleased) bytes += font->BytesHeld();
  stats[0] = static_cast<uint32_t>(gInUse.size());
  stats[1] = static_cast<uint32_t>(gReleased.size());
  stats[2] = static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX));
  stats[3] = 0;
}

}  // namespace qf
