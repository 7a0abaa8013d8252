/*
 * Keeps a process-wide table from file extensions and clipboard format numbers to factories, and
 * uses it to turn files and clipboard data into TGraphic objects. Loading looks up a factory,
 * makes an object with it and has that object read the data itself. TGraphic's file methods go
 * through its stream methods, so a picture kind that handles streams handles files too. One mutex
 * guards both lists, and factories run after it is released.
 */
#include "platform/Graphic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/JpegImage.h"
#include "platform/MemoryStream.h"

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

// tolower is undefined for negative values, so the lambda takes each char as unsigned.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

struct TFormats {
  std::mutex Lock;
  std::vector<TFileFormat> Files;
  std::vector<TClipboardClass> Clipboard;

  TFormats() {
    // The picture kinds the platform itself reads.
    auto jpeg = [] { return std::unique_ptr<TGraphic>(new TJpegImage); };
    Files.push_back({"jpg", "JPEG Image File", "TJpegImage", jpeg});
    Files.push_back({"jpeg", "JPEG Image File", "TJpegImage", jpeg});
  }
};

// Built on first use, so static initialisers elsewhere can register formats whatever order they
// run in; the language makes this construction thread-safe.
TFormats& Formats() {
  static TFormats formats;
  return formats;
}

// Gives the extension without its dot: "a/Photo.JPG" yields "jpg". A dot before the last slash
// belongs to a folder, so "v1.2/photo" yields an empty string.
std::string ExtensionOf(const std::string& fileName) {
  size_t slash = fileName.find_last_of('/');
  size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(fileName.substr(dot + 1));
}

}  // namespace

void TGraphic::LoadFromFile(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(fileName, bytes)) throw std::runtime_error("Cannot open file \"" + fileName + "\"");
  // The stream reads from bytes, which is declared earlier and so outlives it.
  TMemoryReadStream stream(bytes.data(), bytes.size());
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  // The picture is built in memory first, so an exception from SaveToStream leaves the file on
  // disk untouched.
  std::ostringstream stream;
  SaveToStream(stream);
  const std::string bytes = stream.str();
  WriteFileBytes(fileName, bytes.data(), bytes.size());
}

void TGraphic::LoadFromClipboardFormat(uint32_t, const std::vector<uint8_t>&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(uint32_t&, std::vector<uint8_t>&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::Changed() {
  // Set before the call, so that the handler already sees the picture as modified.
  Modified = true;
  if (OnChange) OnChange(*this);
}

void RegisterFileFormat(const std::string& extension, const std::string& description, const std::string& classTag,
                        TGraphicFactory factory) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  std::string ext = Lower(extension);
  // An extension has at most one entry: registering it again replaces the old one, the built-in
  // jpg and jpeg included. It must come without a dot, since lookups by file name use
  // ExtensionOf's result.
  f.Files.erase(std::remove_if(f.Files.begin(), f.Files.end(), [&](const TFileFormat& x) { return x.Extension == ext; }),
                f.Files.end());
  f.Files.push_back({ext, description, classTag, std::move(factory)});
}

void RegisterClipboardFormatClass(uint32_t format, const std::string& classTag, TGraphicFactory factory) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  f.Clipboard.erase(std::remove_if(f.Clipboard.begin(), f.Clipboard.end(),
                                   [&](const TClipboardClass& x) { return x.Format == format; }),
                    f.Clipboard.end());
  f.Clipboard.push_back({format, classTag, std::move(factory)});
}

// Matches by tag in both lists, so "TJpegImage" takes away jpg and jpeg together.
void UnregisterGraphicClass(const std::string& classTag) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  f.Files.erase(std::remove_if(f.Files.begin(), f.Files.end(), [&](const TFileFormat& x) { return x.ClassTag == classTag; }),
                f.Files.end());
  f.Clipboard.erase(std::remove_if(f.Clipboard.begin(), f.Clipboard.end(),
                                   [&](const TClipboardClass& x) { return x.ClassTag == classTag; }),
                    f.Clipboard.end());
}

std::string FileFormatDescription(const std::string& extension) {
  TFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.Lock);
  std::string ext = Lower(extension);
  for (const TFileFormat& x : f.Files)
    if (x.Extension == ext) return x.Description;
  return {};
}

std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  TGraphicFactory factory;
  {
    // Only the copying of the factory needs the lock. Running it and reading the file outside
    // keeps a slow load from blocking others, and lets a factory register formats without
    // deadlocking on this non-recursive mutex.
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
  // Unlike an unknown file extension, an unknown clipboard format raises nothing; callers must
  // check for nullptr.
  if (!factory) return nullptr;
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromClipboardFormat(format, data);
  return graphic;
}

// Replaces what bytes held; a file that cannot be opened leaves it as it was.
bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void WriteFileBytes(const std::string& fileName, const void* data, size_t size) {
  size_t slash = fileName.find_last_of('/');
  // The temporary file goes in the target's own folder because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
  std::string pattern = folder + "/.kwtmp-XXXXXX";  // "/.kwtmp-..." for a file in the root
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());  // created exclusively, never through a link
  if (fd < 0) throw std::runtime_error("Cannot create file \"" + fileName + "\": " + std::strerror(errno));
  bool ok = fchmod(fd, 0644) == 0;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (ok && left > 0) {
    // write may take only part of the data, so p and left advance by what it took.
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  // Flushed before the rename, so the target's name never passes to data that failed to reach the
  // disk.
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(name.data(), fileName.c_str()) != 0) {
    // Saved before unlink can overwrite it.
    int err = errno;
    unlink(name.data());
    throw std::runtime_error("Cannot write file \"" + fileName + "\": " + std::strerror(err));
  }
}

}  // namespace kw
