/*
 * Turns a capture of a plugin's editor into a small PNG, kept as the plugin's thumbnail or laid
 * beside its favourites in the plugin database. MakeThumbnail is the common path: CaptureEditor
 * fetches the pixels, ThumbnailSize chooses the size and Resample scales them; SavePicturePng then
 * writes the result. SaveThumbnail and AddToPluginDatabase both start there. The holder's
 * Thumbnail is a display copy that GetThumbnail reads from a file on first use and DropThumbnail
 * discards.
 */
#include "engine/HolderThumbnails.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/Stream.h"
#include "core/UserFolders.h"
#include "engine/ExPlugin.h"
#include "engine/PluginDatabase.h"
#include "platform/MessageBox.h"
#include "platform/PngCodec.h"
#include "song/ProjectFile.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kThumbnailPPI = 192;
constexpr int32_t kPluginStateKind = 48;

// Rounds halves to even, as the sizes were always computed.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The program folder's configuration folder (only read) and the user's, where thumbnails and
// screenshots are written.
std::string ConfigFolder() {
  std::string root = ProgramFolders.Program;
  if (!root.empty() && root.back() != '/') root += '/';
  return root + "System/Config/";
}

std::string UserConfigFolder() {
  const std::string data = UserDataFolder();
  // Nothing is put between the two parts, so the data folder must end in a slash. The empty result
  // tells callers that there is no place to write.
  return data.empty() ? std::string() : data + "System/Config/";
}

// Each target pixel averages the source pixels its area covers (shrinking), or is
// interpolated between the four nearest (enlarging).
void Resample(const TEditorPicture& in, TEditorPicture& out, bool finer) {
  // The caller sets Width and Height of the target, neither zero, before the call. Pixels are
  // three bytes each, in rows without padding.
  out.Pixels.assign(static_cast<size_t>(out.Width) * out.Height * 3, 0);
  const double sx = static_cast<double>(in.Width) / out.Width, sy = static_cast<double>(in.Height) / out.Height;
  // Coordinates beyond the picture repeat its edge pixel; interpolation needs this, as it reaches
  // one pixel past each side.
  auto at = [&](int32_t x, int32_t y, int c) {
    x = std::clamp(x, 0, in.Width - 1);
    y = std::clamp(y, 0, in.Height - 1);
    return static_cast<double>(in.Pixels[(static_cast<size_t>(y) * in.Width + x) * 3 + c]);
  };
  for (int32_t y = 0; y < out.Height; ++y) {
    for (int32_t x = 0; x < out.Width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        if (finer) {
          // Pixel centres are matched, not corners. Going from 100 to 200 wide, x = 0 gives fx =
          // -0.25, so x0 = -1 and ax = 0.75; a plain cast would truncate to 0 and make the weight
          // negative.
          const double fx = (x + 0.5) * sx - 0.5, fy = (y + 0.5) * sy - 0.5;
          const int32_t x0 = static_cast<int32_t>(std::floor(fx)), y0 = static_cast<int32_t>(std::floor(fy));
          const double ax = fx - x0, ay = fy - y0;
          v = (at(x0, y0, c) * (1 - ax) + at(x0 + 1, y0, c) * ax) * (1 - ay) +
              (at(x0, y0 + 1, c) * (1 - ax) + at(x0 + 1, y0 + 1, c) * ax) * ay;
        } else {
          // The end of one box is the start of the next: at sx = 2.5 target pixel 0 covers source
          // columns 0 and 1, pixel 1 covers 2 to 4. At least one column is taken, so the division
          // below never meets zero.
          const int32_t x0 = static_cast<int32_t>(x * sx), x1 = std::max(x0 + 1, static_cast<int32_t>((x + 1) * sx));
          const int32_t y0 = static_cast<int32_t>(y * sy), y1 = std::max(y0 + 1, static_cast<int32_t>((y + 1) * sy));
          for (int32_t yy = y0; yy < y1; ++yy)
            for (int32_t xx = x0; xx < x1; ++xx) v += at(xx, yy, c);
          v /= static_cast<double>((x1 - x0) * (y1 - y0));
        }
        out.Pixels[(static_cast<size_t>(y) * out.Width + x) * 3 + c] =
            static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
}

}  // namespace

// An 800 x 600 capture at 96 ppi gives 200, clamped to 128, and so 171 x 128; at 192 ppi it gives
// 133 x 100.
bool ThumbnailSize(int32_t width, int32_t height, int32_t ppi, int32_t& thumbWidth, int32_t& thumbHeight) {
  if (width <= 0 || height <= 0) return false;
  // Densities below 96, zero included, count as 96, which also keeps the divisor from being zero.
  const int32_t d = std::max(ppi, 96);
  int32_t h = std::clamp(RoundEven(height * 32.0 / d), 64, 128);
  const int32_t half = height / 2;
  // Half the capture's height overrides the minimum of 64: a height of 100 gives 50. A height of 1
  // gives 0 and the function returns false.
  h = std::min(h, half);
  // Wide editors are limited by width instead: 1000 x 200 at 96 ppi starts at height 67, which
  // would be 335 wide, so the height drops to 51 and the width becomes 255.
  if (RoundEven(static_cast<double>(h) * width / height) > 256) h = RoundEven(height * 256.0 / width);
  thumbHeight = std::min(half, h);
  thumbWidth = RoundEven(static_cast<double>(thumbHeight) * width / height);
  return thumbWidth > 0 && thumbHeight > 0;
}

bool CaptureEditor(TExPlugin& holder, TEditorPicture& out) {
  if (!holder.Plugin) return false;
  holder.SetEditorVisible(1);
  if (!PluginHostHooks().CaptureEditor(&holder, out)) return false;
  // Resample and the PNG writer index the pixels by width and height alone, so a buffer of another
  // size must not get past here.
  return out.Width > 0 && out.Height > 0 &&
         out.Pixels.size() == static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height) * 3;
}

bool MakeThumbnail(TExPlugin& holder, TEditorPicture& out) {
  TEditorPicture capture;
  if (!CaptureEditor(holder, capture)) return false;
  int32_t w = 0, h = 0;
  if (!ThumbnailSize(capture.Width, capture.Height, capture.PixelsPerInch, w, h)) return false;
  // The target is touched only once capture and size are known to be good; on failure the caller's
  // picture stays as it was.
  out = TEditorPicture();
  out.Width = w;
  out.Height = h;
  out.PixelsPerInch = kThumbnailPPI;
  Resample(capture, out, w > capture.Width || h > capture.Height);
  return true;
}

std::string ThumbnailFile(const TExPlugin& holder) {
  const std::string folder = UserConfigFolder();
  return folder.empty() ? std::string() : folder + "Thumbnails/" + holder.GetPluginName() + ".png";
}

bool SavePicturePng(const TEditorPicture& picture, const std::string& fileName) {
  TPngPicture png;
  png.Width = picture.Width;
  png.Height = picture.Height;
  png.Pixels = picture.Pixels;
  png.HasPhysicalSize = true;
  // PNG stores density per metre: 192 per inch / 0.0254 rounds to 7559.
  png.PixelsPerMetreX = png.PixelsPerMetreY = static_cast<uint32_t>(std::lround(picture.PixelsPerInch / 0.0254));
  std::vector<uint8_t> data;
  if (!PngEncode(png, 6, data)) return false;
  std::error_code ec;
  // An error here is not reported by itself; the result is that of the write below.
  fs::create_directories(fs::path(fileName).parent_path(), ec);
  TMemoryStream s(std::move(data));
  return s.SaveToFile(fileName);
}

bool SaveThumbnail(TExPlugin& holder) {
  if (!holder.IsLoaded()) return false;
  // The old display copy goes first, so when no capture can be made the next GetThumbnail reads
  // from the files again.
  DropThumbnail(holder);
  TEditorPicture thumb;
  bool saved = false;
  if (MakeThumbnail(holder, thumb)) {
    const std::string file = ThumbnailFile(holder);
    saved = !file.empty() && SavePicturePng(thumb, file);
    // Made from the picture in memory, so it is set even when the file could not be written.
    holder.Thumbnail = PluginHostHooks().DisplayThumbnail(thumb);
  }
  // Screenshots are taken when the user made their folder.
  const std::string config = UserConfigFolder();
  const std::string shots = config + "Screenshots";
  std::error_code ec;
  TEditorPicture full;
  // Takes a second capture at full size; whether it is saved does not affect the result. Without
  // the check for an empty config the path would be a relative "Screenshots".
  if (!config.empty() && fs::is_directory(shots, ec) && CaptureEditor(holder, full))
    SavePicturePng(full, shots + "/" + holder.GetPluginName() + ".png");
  return saved;
}

// The holder keeps ownership; the pointer must not be used after DropThumbnail or SaveThumbnail.
TThumbnailBitmap* GetThumbnail(TExPlugin& holder) {
  if (!holder.Thumbnail) {
    // The user's thumbnail, else one the program folder ships; each a PNG or a bitmap.
    std::error_code ec;
    for (const std::string& png : {ThumbnailFile(holder), ConfigFolder() + "Thumbnails/" + holder.GetPluginName() + ".png"}) {
      if (png.empty()) continue;
      std::string file = png;
      // The bitmap is tried before moving on to the next folder, so a user's ".bmp" wins over a
      // shipped ".png".
      if (!fs::is_regular_file(file, ec)) file = fs::path(file).replace_extension(".bmp").string();
      if (!fs::is_regular_file(file, ec)) continue;
      holder.Thumbnail = PluginHostHooks().LoadDisplayThumbnail(file);
      break;
    }
  }
  return holder.Thumbnail.get();
}

void DropThumbnail(TExPlugin& holder) { holder.Thumbnail.reset(); }

// ---- Favourites -----------------------------------------------------------------------------

std::string PluginDatabaseRoot(const TExPlugin& holder) {
  return PluginDatabaseFolder() + (holder.IsEffect() ? "Effects" : "Generators");
}

// Only the state decides the result: a picture that cannot be written still leaves a valid
// favourite and returns true.
bool SaveFavorite(TExPlugin& holder, const std::string& fileName, const TEditorPicture* thumbnail) {
  if (KwPSaveToFile(fileName, kPluginStateKind, &holder, true) != kKwPDone) return false;
  if (!thumbnail) return true;
  const fs::path base = fs::path(fileName).replace_extension();
  const std::string png = base.string() + ".png";
  std::error_code ec;
  // The old picture is removed first, so a failed write does not leave it beside the new state.
  fs::remove(png, ec);
  if (!SavePicturePng(*thumbnail, png)) return true;
  const std::string nfo = base.string() + ".nfo";
  // An existing ".nfo" may be read-only, which would block the write below.
  if (fs::exists(nfo, ec)) fs::permissions(nfo, fs::perms::owner_write, fs::perm_options::add, ec);
  const std::string line = "Bitmap=" + fs::path(png).filename().string() + "\r\n";
  TMemoryStream s;
  s.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
  s.SaveToFile(nfo);
  return true;
}

void AddToPluginDatabase(TExPlugin& holder) {
  const std::string root = PluginDatabaseRoot(holder);
  std::vector<std::string> targets;
  int32_t subcategories = 0;
  // False means the database folder was not found; true with no targets means that no subcategory
  // is chosen yet.
  if (!PluginHostHooks().PluginDatabaseTargets(root, targets, subcategories)) {
    MsgBox("Error|Could not find the plugin database folder.", MB_ICONHAND);
    return;
  }
  if (targets.empty()) {
    PluginHostHooks().RefreshBrowser();
    PluginHostHooks().BrowseToFile(root);
    MsgBox("Plugin database|Please first |select| or |open| the plugin database subcategory folder(s) that describe "
           "this plugin best, then select add to plugin database again.",
           MB_ICONEXCLAMATION, SetMsgTextHighlighted);
    return;
  }
  std::string name = holder.GetPluginName();
  const std::string prefix = std::string(kWrapperPluginName) + " - ";
  // The shortened name serves both the question and the file name of the favourite.
  if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
  std::string text = "Confirm||" + name + "| will be added to ";
  if (subcategories > 1) {
    text += targets.size() == 1 ? "this subcategory:" : "these subcategories:";
    text += "\r";
    for (const std::string& t : targets) text += "\r" + fs::path(t).filename().string();
  } else {
    text += "the plugin database, as a favorite.\r\rRemember that you can create your own category folders in the "
            "plugin database.";
  }
  // Asked before the capture, which makes the editor visible, so cancelling leaves the editor
  // alone.
  if (MsgBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  TEditorPicture thumbnail;
  // One picture serves all the folders; without one the favourites are saved with their state
  // only.
  const bool made = MakeThumbnail(holder, thumbnail);
  for (const std::string& folder : targets) {
    try {
      SaveFavorite(holder, folder + "/" + name + ".tst", made ? &thumbnail : nullptr);
    } catch (...) {
      // a folder that cannot take the favourite is passed over
    }
  }
  PluginHostHooks().RefreshBrowser();
}

}  // namespace kw
