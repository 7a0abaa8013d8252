/*
 * Unpacks and writes zip archives through libzip, with POSIX descriptors doing the disk side of
 * unpacking. Extraction turns an entry's name into checked parts, walks down from the target
 * folder one descriptor at a time, then streams the data into a file opened relative to the last
 * folder. Writing only queues the files at first; they are read and packed when the archive is
 * closed. Both directions return early with the reason in Error and set Ok as their last step, so
 * after a failed extraction Written still names the files finished before it.
 */
#include "platform/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kw {

namespace {

// Discarding frees the archive without writing anything, so an early return while writing leaves
// no half-made archive behind.
struct TZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

// Owns one descriptor; a negative value means the open failed and nothing is closed. Copying is
// barred because two owners would close the same number twice.
struct TFdGuard {
  int Fd = -1;
  explicit TFdGuard(int fd) : Fd(fd) {}
  ~TFdGuard() {
    if (Fd >= 0) ::close(Fd);
  }
  TFdGuard(const TFdGuard&) = delete;
  TFdGuard& operator=(const TFdGuard&) = delete;
};

// A failed zip_open yields no archive to ask for its error, so the text is built from the code. It
// is copied into the string before zip_error_fini releases the error that owns it.
std::string ZipOpenError(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

// The entry's name split into its folders and file; false when it is absolute or would
// climb out of the target ("..", or a drive letter of another system).
bool SplitZipEntryName(const std::string& raw, std::vector<std::string>& parts, bool& isFolder) {
  // Backslashes become slashes first, so the checks below see both spellings: "a\b/./c.txt" gives
  // a, b, c.txt, and "docs/" gives docs with isFolder set. Empty and "." parts are dropped, while
  // any ".." refuses the name, even "a/../b", which would stay inside. A name with no parts left,
  // such as "./", is refused too, so callers can rely on parts.back().
  std::string name = raw;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] == '/') return false;
  if (name.size() > 1 && name[1] == ':') return false;
  isFolder = name.back() == '/';
  parts.clear();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// Opens (making it when missing) the folder below dirFd, never following a link.
int OpenZipSubFolder(int dirFd, const std::string& name) {
  // EEXIST is accepted here because the open decides: it fails when the existing name is a file or
  // a link. O_NOFOLLOW guards only the last component of a path, so name must be a single part.
  if (::mkdirat(dirFd, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The upper 16 bits of the attributes hold the Unix mode only when the entry was made on Unix; for
// other systems, or when they cannot be read, the entry counts as no link.
bool IsZipLinkEntry(zip_t* za, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  return S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

// Copies one entry in pieces of up to 64 KiB. limit is the entry's stated size, checked before
// each piece is written; done runs on across entries, so progress covers the whole archive.
bool WriteZipEntryData(zip_file_t* entry, int fd, uint64_t limit, uint64_t& done, uint64_t total,
                       const TZipProgress& progress, std::string& error) {
  std::vector<char> buffer(1 << 16);
  uint64_t written = 0;
  while (true) {
    const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    if (n < 0) {
      error = zip_file_strerror(entry);
      return false;
    }
    if (n == 0) return true;
    written += static_cast<uint64_t>(n);
    // An entry larger than it says it is could fill the disk.
    if (written > limit) {
      error = "an entry holds more data than its size";
      return false;
    }
    // write may take only part of the piece, so off advances by what was accepted; an interrupted
    // call is repeated.
    for (zip_int64_t off = 0; off < n;) {
      const ssize_t w = ::write(fd, buffer.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = std::strerror(errno ? errno : EIO);
        return false;
      }
      off += w;
    }
    done += static_cast<uint64_t>(n);
    if (progress) progress(done, total);
  }
}

}  // namespace

bool IsCompressedFileKind(const std::string& fileName) {
  static const char* const kKinds[] = {"GIF", "PNG", "Z",   "ZIP", "ZOO", "ARC", "LZH", "ARJ", "TAZ",
                                       "TGZ", "LHA", "RAR", "ACE", "CAB", "GZ",  "GZIP", "JAR", "EXE",
                                       "JPG", "JPEG", "7Z", "MP3", "WMV", "WMA", "DVR", "AVI"};
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // The dot must lie in the file name itself: in "a.d/file" it stands before the slash, so there
  // is no suffix.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = fileName.substr(dot + 1);
  // toupper is undefined for negative values, which plain char can give for non-ASCII bytes.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* kind : kKinds)
    if (ext == kind) return true;
  return false;
}

TZipResult ExtractZipArchive(const std::string& archive, const std::string& folder, const TZipProgress& progress) {
  TZipResult result;
  int code = 0;
  TZipHandle za(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!za) {
    result.Error = ZipOpenError(code);
    return result;
  }
  TFdGuard root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Fd < 0) {
    result.Error = "the folder " + folder + " cannot be opened";
    return result;
  }
  struct statvfs disk;
  uint64_t room = UINT64_MAX;
  // Blocks open to ordinary users times the block size, e.g. 1000 * 4096 = 4096000 bytes. If the
  // query fails, room stays at its maximum and the size check never stops an entry.
  if (::fstatvfs(root.Fd, &disk) == 0) room = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;

  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
      total += st.size;
  }
  uint64_t done = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(za.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    const std::string name = st.name;
    std::vector<std::string> parts;
    bool isFolder = false;
    if (!SplitZipEntryName(name, parts, isFolder) || IsZipLinkEntry(za.get(), index)) {
      result.Skipped.push_back(name);
      continue;
    }
    // Down the folders one at a time, each opened without following a link.
    auto dir = std::make_unique<TFdGuard>(::dup(root.Fd));
    // For a file the last part is left for the final open: "docs/a.txt" has one folder to enter,
    // and so has "docs/".
    const size_t folders = isFolder ? parts.size() : parts.size() - 1;
    bool reached = dir->Fd >= 0;
    for (size_t k = 0; reached && k < folders; ++k) {
      auto next = std::make_unique<TFdGuard>(OpenZipSubFolder(dir->Fd, parts[k]));
      reached = next->Fd >= 0;
      // Replacing dir closes the parent's descriptor; starting from a duplicate keeps root open
      // for the next entry.
      dir = std::move(next);
    }
    if (!reached) {
      result.Skipped.push_back(name);
      continue;
    }
    if (isFolder) continue;
    // An entry without a stated size gets a limit of 0, so it fails as soon as it yields data.
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (size > room) {
      result.Error = "not enough free disk space to unpack " + name;
      return result;
    }
    TFdGuard out(::openat(dir->Fd, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.Fd < 0) {
      // With O_NOFOLLOW, ELOOP means a link already stands at the file's place; only that entry is
      // skipped, while other failures end the unpacking.
      if (errno == ELOOP) {
        result.Skipped.push_back(name);
        continue;
      }
      result.Error = "cannot create " + name + ": " + std::strerror(errno);
      return result;
    }
    struct stat made;
    // An existing device or pipe can be opened by name too, so the type is checked on the open
    // descriptor.
    if (::fstat(out.Fd, &made) != 0 || !S_ISREG(made.st_mode)) {
      result.Skipped.push_back(name);
      continue;
    }
    zip_file_t* entry = zip_fopen_index(za.get(), index, 0);
    if (!entry) {
      result.Error = zip_strerror(za.get());
      return result;
    }
    std::string error;
    const bool ok = WriteZipEntryData(entry, out.Fd, size, done, total, progress, error);
    zip_fclose(entry);
    if (!ok) {
      result.Error = name + ": " + error;
      return result;
    }
    // Cannot wrap below zero, since size was compared with room above.
    room -= size;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    for (size_t k = 0; k < parts.size(); ++k) path += (k ? "/" : "") + parts[k];
    result.Written.push_back(path);
  }
  result.Ok = true;
  return result;
}

namespace {

struct TZipWriteProgress {
  const TZipProgress* Progress;
  uint64_t Total;
};

// libzip reports a fraction from 0 to 1, turned into bytes here: 0.25 of 8000 gives 2000.
void ZipWriteProgressCallback(zip_t*, double fraction, void* data) {
  auto* state = static_cast<TZipWriteProgress*>(data);
  if (*state->Progress) (*state->Progress)(static_cast<uint64_t>(fraction * static_cast<double>(state->Total)), state->Total);
}

}  // namespace

TZipResult WriteZipArchive(const std::string& archive, const std::vector<std::string>& files,
                           const TZipProgress& progress) {
  TZipResult result;
  int code = 0;
  TZipHandle za(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!za) {
    result.Error = ZipOpenError(code);
    return result;
  }
  uint64_t total = 0;
  for (const std::string& file : files) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      result.Error = "cannot read " + file;
      return result;
    }
    total += static_cast<uint64_t>(st.st_size);
    zip_source_t* source = zip_source_file(za.get(), file.c_str(), 0, -1);
    if (!source) {
      result.Error = zip_strerror(za.get());
      return result;
    }
    const size_t slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // On success the archive takes over the source; on failure it must be freed here. Names lose
    // their folders and no overwrite flag is given, so "a/x.wav" and "b/x.wav" together make the
    // second add fail.
    const zip_int64_t index = zip_file_add(za.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      result.Error = zip_strerror(za.get());
      return result;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(za.get(), at, IsCompressedFileKind(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    // The mode goes into the upper 16 bits, where IsZipLinkEntry looks for it.
    zip_file_set_external_attributes(za.get(), at, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFREG | 0644) << 16);
    result.Written.push_back(name);
  }
  // The callback keeps a pointer to state, which must therefore outlive zip_close.
  TZipWriteProgress state{&progress, total};
  zip_register_progress_callback_with_state(za.get(), 0.0, ZipWriteProgressCallback, nullptr, &state);
  // zip_close frees the handle when it succeeds, so the smart pointer must let go first. When it
  // fails the handle is still valid: its error is read, then it is discarded.
  zip_t* handle = za.release();
  if (zip_close(handle) != 0) {
    result.Error = zip_strerror(handle);
    zip_discard(handle);
    return result;
  }
  result.Ok = true;
  return result;
}

}  // namespace kw
