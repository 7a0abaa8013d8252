/*
 * Holds the default behaviour of pictures, the JPEG picture, and the registry that turns a file
 * extension or clipboard format into a picture object. A load by file name looks up a factory,
 * makes an empty picture and lets it read itself through LoadFromFile and then LoadFromStream.
 * JPEG data is kept decoded as RGB rows and encoded again on saving. The two registry lists share
 * one mutex, which is held for lookups and changes but not while a factory or a loader runs.
 */
#include "gui/base/Graphic.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/FileReplace.h"
#include "platform/JpegCodec.h"

namespace kw {

namespace {

struct TFileFormat {
  std::string Extension;  // lower case
  std::string Description;
  std::string ClassTag;
  TGraphicFactory Factory;
};

struct TClipboardClass {
  uint32_t Format;
  std::string ClassTag;
  TGraphicFactory Factory;
};

std::string Lower(std::string s) {
  // The character goes through unsigned char because tolower is undefined for negative values
  // other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Both lists are guarded by Lock. The constructor enters the JPEG class under its two extensions.
struct TFormats {
  std::mutex Lock;
  std::vector<TFileFormat> Files;
  std::vector<TClipboardClass> Clipboard;

  TFormats() {
    auto jpeg = [] { return std::unique_ptr<TGraphic>(new TJpegImage); };
    Files.push_back({"jpg", "JPEG Image File", "TJpegImage", jpeg});
    Files.push_back({"jpeg", "JPEG Image File", "TJpegImage", jpeg});
  }
};

TFormats& Formats() {
  // Built on first use, so a registration made during static initialisation of another unit
  // already finds it; the language makes that first use thread-safe.
  static TFormats formats;
  return formats;
}

// Gives the lower-case text after the last dot: "x/PIC.JPG" gives "jpg". A dot before the last
// slash belongs to a folder, so "a.b/c" gives an empty string.
std::string ExtensionOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(fileName.substr(dot + 1));
}

template <typename T, typename Pred>
void EraseIf(std::vector<T>& items, Pred pred) {
  // remove_if moves the kept items forward in their old order and erase cuts off the rest.
  items.erase(std::remove_if(items.begin(), items.end(), pred), items.end());
}

}  // namespace

// ---- the picture base ------------------------------------------------------------------

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  // The picture is encoded in memory first, so an encoding error is raised before the file on disk
  // is touched.
  TMemoryStream stream;
  SaveToStream(stream);
  WriteFileAtomically(fileName, stream.Memory(), stream.Bytes().size());
}

// Default for picture classes without clipboard support; a class that has it overrides both
// clipboard methods.
void TGraphic::LoadFromClipboardFormat(uint32_t, const std::vector<uint8_t>&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(uint32_t&, std::vector<uint8_t>&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::Changed() {
  // The flag is set before the callback, so a handler already sees the picture as modified.
  Modified = true;
  if (OnChange) OnChange(*this);
}

// ---- JPEG --------------------------------------------------------------------------------

void TJpegImage::Assign(const TGraphic* source) {
  // Assigning a picture to itself is no change, so OnChange is not called.
  if (source == this) return;
  if (source == nullptr) {
    fWidth = fHeight = 0;
    fRGB.clear();
    Changed();
    return;
  }
  const TJpegImage* jpeg = dynamic_cast<const TJpegImage*>(source);
  // Raised before a field is written, so a refused source leaves this picture as it was.
  if (jpeg == nullptr) throw EInvalidGraphic("Cannot assign this picture to a JPEG image");
  fWidth = jpeg->fWidth;
  fHeight = jpeg->fHeight;
  fRGB = jpeg->fRGB;
  CompressionQuality = jpeg->CompressionQuality;
  Changed();
}

void TJpegImage::LoadFromStream(TStream& stream) {
  TMemoryStream bytes;
  const int64_t left = stream.Size() - stream.Position();
  if (left > 0) bytes.CopyFrom(stream, left);
  int w = 0, h = 0;
  // Decoding goes into locals and the members are set only on success: a broken file raises and
  // keeps the old picture without a change notice. The pixel limit is handed to the decoder.
  std::vector<uint8_t> rgb;
  if (!JpegDecode(bytes.Memory(), bytes.Bytes().size(), w, h, rgb, size_t(MaxImagePixels))) throw EInvalidGraphic("JPEG error");
  fWidth = w;
  fHeight = h;
  fRGB = std::move(rgb);
  Changed();
}

void TJpegImage::SaveToStream(TStream& stream) {
  std::vector<uint8_t> out;
  // An empty picture cannot be saved. Nothing reaches the stream unless the whole encoding
  // succeeded.
  if (GetEmpty() || !JpegEncode(fRGB.data(), fWidth, fHeight, CompressionQuality, out))
    throw EInvalidGraphic("JPEG error");
  stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TJpegImage::DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const {
  DrawClipped32(fWidth, fHeight, pixels, width, height, stride, x, y, [&](int col, int row) {
    // Rows are packed without padding, three bytes a pixel: in a picture 10 wide, column 2 of row
    // 1 starts at byte 36. The alpha is set to full, as a JPEG has none.
    const uint8_t* s = fRGB.data() + (size_t(row) * fWidth + col) * 3;
    return 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
  });
}

// ---- registry ----------------------------------------------------------------------------

void RegisterFileFormat(const std::string& extension, const std::string& description, const std::string& classTag,
                        TGraphicFactory factory) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  const std::string ext = Lower(extension);
  // A second registration of an extension replaces the first, so a lookup meets at most one entry
  // for it.
  EraseIf(f.Files, [&](const TFileFormat& x) { return x.Extension == ext; });
  f.Files.push_back({ext, description, classTag, std::move(factory)});
}

void RegisterClipboardFormatClass(uint32_t format, const std::string& classTag, TGraphicFactory factory) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  EraseIf(f.Clipboard, [&](const TClipboardClass& x) { return x.Format == format; });
  f.Clipboard.push_back({format, classTag, std::move(factory)});
}

void UnregisterGraphicClass(const std::string& classTag) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  // Removes the tag from both lists. The tag "TJpegImage" therefore takes away "jpg" and "jpeg"
  // together.
  EraseIf(f.Files, [&](const TFileFormat& x) { return x.ClassTag == classTag; });
  EraseIf(f.Clipboard, [&](const TClipboardClass& x) { return x.ClassTag == classTag; });
}

std::string FileFormatDescription(const std::string& extension) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  const std::string ext = Lower(extension);
  for (const TFileFormat& x : f.Files)
    if (x.Extension == ext) return x.Description;
  return {};
}

std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  // The factory is copied out and called after the lock is released. The mutex is not recursive,
  // so a factory or loader that uses the registry itself would otherwise block on it.
  TGraphicFactory factory;
  {
    TFormats& f = Formats();
    std::lock_guard<std::mutex> guard(f.Lock);
    for (const TFileFormat& x : f.Files)
      if (x.Extension == ext) factory = x.Factory;
  }
  if (!factory) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromFile(fileName);
  return graphic;
}

std::unique_ptr<TGraphic> PictureFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data) {
  TGraphicFactory factory;
  {
    TFormats& f = Formats();
    std::lock_guard<std::mutex> guard(f.Lock);
    for (const TClipboardClass& x : f.Clipboard)
      if (x.Format == format) factory = x.Factory;
  }
  // An unregistered format is an ordinary outcome here and gives null, unlike an unknown file
  // extension, which raises. Errors from the picture's own reader still pass to the caller.
  if (!factory) return nullptr;
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromClipboardFormat(format, data);
  return graphic;
}

}  // namespace kw
