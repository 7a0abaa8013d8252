/*
 * Turns free text into usable file names, finds unused variants of a name, and trims, shows and
 * compares paths. Names are filtered through a 256-entry table that the first lookup builds if
 * nothing has built it before. The unique-name functions share one template and differ in what
 * counts as taken and in whether an extension is set aside. They only find a free name and reserve
 * nothing, whereas CreateFileExclusively claims one on disk. Trimming works on the text alone;
 * SamePath resolves through the file system.
 */
#include "core/FileNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/ExclusiveFile.h"
#include "core/QmLibrary.h"
#include "platform/CodePage.h"

namespace kw {

namespace {

bool gAllowed[256];
bool gTableBuilt = false;

constexpr const char* kForbidden = "Forbidden filename";
constexpr size_t kMaxNameLength = 130;

bool IsDeviceName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (upper == device) return true;
  // Exactly one digit from 1 to 9 must follow, so "lpt1" matches while "COM0" and "COM10" do not.
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// Splits "folder/name.ext" into everything before the extension and the extension (with its
// dot); a name starting with a dot has no extension.
void SplitExtension(const std::string& path, std::string& base, std::string& ext) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot before nameStart belongs to a folder, as in "a.b/take"; a dot at nameStart begins a
  // hidden name such as ".rc".
  if (dot == std::string::npos || dot <= nameStart) {
    base = path, ext.clear();
  } else {
    base = path.substr(0, dot), ext = path.substr(dot);
  }
}

template <class Exists>
std::string MakeUnique(const std::string& name, bool splitExtension, Exists exists) {
  if (!exists(name)) return name;
  std::string base, ext;
  if (splitExtension) SplitExtension(name, base, ext);
  else base = name;
  // A trailing "_digits" gives the number to count on from.
  uint64_t n = 1;
  const size_t underscore = base.rfind('_');
  // The length of 10 includes the underscore, so at most nine digits are read as a number; this
  // keeps stoull and the counting within range. A longer run of digits stays part of the name.
  if (underscore != std::string::npos && underscore + 1 < base.size() && base.size() - underscore <= 10 &&
      std::all_of(base.begin() + underscore + 1, base.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    n = std::stoull(base.substr(underscore + 1));
    base.erase(underscore);
  } else if (underscore != std::string::npos && underscore + 1 == base.size()) {
    // A bare trailing underscore is dropped, so "take_" leads to "take_2" rather than "take__2".
    base.erase(underscore);
  }
  for (;;) {
    // The number is raised before use: without a number n starts at 1 and the first try is 2;
    // "take_007" gives 7 and tries "take_8".
    const std::string candidate = base + "_" + std::to_string(++n) + ext;
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace

void BuildFileNameCharTable() {
  for (int c = 0; c < 256; ++c) gAllowed[c] = c >= 32;
  for (char c : std::string("\"*/:<>?\\|")) gAllowed[static_cast<unsigned char>(c)] = false;
  gTableBuilt = true;
}

bool FileNameCharAllowed(char32_t code) {
  if (!gTableBuilt) BuildFileNameCharTable();
  // The range test comes first because it keeps the index inside the table.
  return code < 256 && gAllowed[code];
}

std::string UpperFileExtension(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.'), slash = fileName.find_last_of('/');
  // Unlike SplitExtension, a name that is only ".wav" counts as an extension here.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string MakeValidFileName(const std::string& name) {
  std::string out;
  size_t kept = 0;
  // The limit counts characters, not bytes: codes 128 to 255 take two bytes each in UTF-8, so the
  // result can reach 260 bytes. NextUtf8 moves pos on, also for characters that are skipped.
  for (size_t pos = 0; pos < name.size() && kept < kMaxNameLength;) {
    const char32_t c = NextUtf8(name, pos);
    if (!FileNameCharAllowed(c)) continue;
    AppendUtf8(out, c);
    ++kept;
  }
  // Nothing a project names may climb out of its folder or name a device.
  if (out.empty() || out == "." || out == ".." || IsDeviceName(out)) return kForbidden;
  return out;
}

std::string MakeUniqueFileName(const std::string& fileName) {
  return MakeUnique(fileName, true, [](const std::string& n) {
    std::error_code ec;
    return std::filesystem::is_regular_file(n, ec);
  });
}

std::string MakeUniqueFolderName(const std::string& folderName) {
  // Folder names are split at a dot too, so "mix.old" becomes "mix_2.old".
  return MakeUnique(folderName, true, [](const std::string& n) { return DirExists(n); });
}

std::string MakeUniqueListName(const std::string& name, const std::vector<std::string>& list) {
  return MakeUnique(name, false,
                    [&](const std::string& n) { return std::find(list.begin(), list.end(), n) != list.end(); });
}

void AddTrailingBackslash(std::string& path) { IncludeBackslash(path); }

void ExcludeTrailingBackslash(std::string& path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
}

std::string FolderWithoutSlash(const std::string& path) {
  std::string p = path;
  if (p.size() > 1) ExcludeTrailingBackslash(p);
  return p;
}

std::string FolderDisplayName(const std::string& path) {
  const std::string p = FolderWithoutSlash(path);
  if (p == "/") return p;
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool IsRealDirName(const std::string& name) { return name != "." && name != ".."; }

bool SamePath(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  // Delimiters are stripped before and after resolving, since either form may carry one. If
  // resolving fails, the stripped text itself is compared.
  auto canonical = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    std::string s = ec ? p : c.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return !a.empty() && !b.empty() && canonical(a) == canonical(b);
}

void PushRecentName(std::string* names, int32_t count, const std::string& name) {
  if (count < 1) return;
  const std::string kept = name;  // may be one of the names itself
  // The search leaves out the last slot because it is the default. With A, B, C, pushing B gives
  // B, A, C; pushing C or a new name D shifts A and B down and overwrites the last slot.
  int32_t at = count - 1;
  for (int32_t k = 0; k < count - 1; ++k)
    if (names[k] == kept) {
      at = k;
      break;
    }
  for (int32_t k = at; k > 0; --k) names[k] = names[k - 1];
  names[0] = kept;
}

bool CreateFileExclusively(const std::string& fileName) {
  // O_EXCL makes the check and the creation one step, so an existing name, even a dangling link,
  // fails. On success an empty file stays behind to hold the name.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace kw
