/*
 * Lists, searches and clears folder trees on top of one helper that reads a folder into a sorted
 * snapshot. The recursive workers expect a folder path ending in "/", which the public functions
 * add before calling them. Subfolders are entered only when they are real folders, not links. File
 * system errors are mostly absorbed: an unreadable folder counts as empty, and a failed deletion
 * is not reported. The deleting functions check for links and protected folders before any entry
 * is touched.
 */
#include "core/FileSearch.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

#include "core/FileNames.h"
#include "core/QmLibrary.h"
#include "platform/XdgFolders.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// The entries of a folder in name order (no "." or ".."); empty when it cannot be read.
std::vector<fs::directory_entry> SortedEntries(const std::string& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // An error ends the loop and keeps the entries read so far. Because the list is complete before
  // it is used, callers may delete entries while walking it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

std::string UpperExtension(const fs::path& name) {
  std::string ext = name.extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

bool IsRealFolder(const fs::directory_entry& e) {
  std::error_code ec;
  // is_directory follows links, so a link to a folder passes the first test and needs the second
  // to be kept out of the recursion.
  return e.is_directory(ec) && !e.is_symlink(ec);
}

// folder is the path used for opening and prefix the same place relative to the start; both grow
// together on the way down. The matches of a folder come before those of its subfolders.
bool FindIn(const std::string& folder, const std::string& prefix, const std::vector<std::string>& extensions,
            uint32_t flags, std::vector<std::string>& list) {
  bool found = false;
  const auto entries = SortedEntries(folder);
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    if (!(flags & FFE_HIDDEN) && name[0] == '.') continue;
    std::error_code ec;
    if (!e.is_regular_file(ec)) continue;
    // Only the file's side is put in upper case, so a ".wav" in the list would match nothing.
    if (!extensions.empty() &&
        std::find(extensions.begin(), extensions.end(), UpperExtension(e.path())) == extensions.end())
      continue;
    found = true;
    if (flags & FFE_ANY) break;
    std::string entry = (flags & FFE_RELATIVE) ? prefix + name : folder + name;
    // The extension is cut from the end by its length: "kicks/a.wav" loses 4 bytes and becomes
    // "kicks/a". A name like ".wav" has no extension by this rule and stays whole.
    if (flags & FFE_NO_EXTENSION) entry.resize(entry.size() - e.path().extension().string().size());
    list.push_back(entry);
  }
  if (flags & FFE_SUBFOLDERS) {
    for (const auto& e : entries) {
      const std::string name = e.path().filename().string();
      if (!IsRealDirName(name) || !IsRealFolder(e) || (!(flags & FFE_HIDDEN) && name[0] == '.')) continue;
      // The call stands left of the || so that it runs even when found is already true; swapped,
      // later subfolders would go unlisted after the first match.
      found = FindIn(folder + name + "/", prefix + name + "/", extensions, flags, list) || found;
    }
  }
  return found;
}

std::string FindInTree(const std::string& folder, const std::string& name, const std::function<bool()>& cancel,
                       int32_t mode) {
  // The callback is asked before this folder's own candidate is tested, but a stop takes effect
  // only after that test. It ends just this branch: the caller goes on to the next sibling, so the
  // callback must keep answering true for the whole search to wind down.
  const bool stop = cancel && cancel();
  std::string entry = name;
  if (mode & FFT_CASE_BLIND) {
    entry = FindEntryCaseBlind(folder, name);
    if (entry.empty()) entry = name;
  }
  const std::string candidate = folder + entry;
  std::error_code ec;
  // The low two bits choose the library kind; with 0 the file's machine is not looked at.
  const int32_t machine = mode & 3;
  if (fs::is_regular_file(candidate, ec) && (machine == 0 || GetDllMachine(candidate) == machine)) return candidate;
  if (stop) return {};
  // A folder's own file wins over those deeper down; after that the first hit in name order, depth
  // first, is returned.
  for (const auto& e : SortedEntries(folder)) {
    if (!IsRealFolder(e)) continue;
    std::string result = FindInTree(folder + e.path().filename().string() + "/", name, cancel, mode);
    if (!result.empty()) return result;
  }
  return {};
}

// Folders never cleared: the root and the home folder, however they are written.
bool ProtectedFolder(const std::string& folder) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  // A path that cannot be resolved counts as protected, so doubt leads to refusal. Resolving first
  // also catches spellings such as "/usr/..", which is the root.
  if (ec || real.empty() || real == real.root_path()) return true;
  const std::string home = HomeFolder();
  return !home.empty() && SamePath(real.string(), home);
}

void ClearIn(const std::string& folder, bool withSubfolders) {
  for (const auto& e : SortedEntries(folder)) {
    const std::string path = e.path().string();
    if (IsRealFolder(e)) {
      if (!withSubfolders) continue;
      // The contents go first because rmdir removes only an empty folder; one that still holds
      // something stays.
      ClearIn(path + "/", true);
      ::rmdir(path.c_str());
      continue;
    }
    // A file (or link) that will not go is made writable and tried once more.
    if (::unlink(path.c_str()) != 0 && !e.is_symlink()) {
      ::chmod(path.c_str(), 0600);
      ::unlink(path.c_str());
    }
  }
}

}  // namespace

bool FileExistsQuiet(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(name, ec);
}

int64_t GetFileSizeOf(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  // The size is taken from the opened descriptor, so it belongs to the very file that was opened.
  // Folders and devices give 0, which therefore does not prove an empty file.
  const int64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
  ::close(fd);
  return size;
}

std::string ExpandFirstMatch(const std::string& pattern) {
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  const std::string mask = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
  // Without a slash the current folder is searched, but the result stays a bare name with no "./".
  // Wildcards work only in the last part; the folder part is taken literally.
  for (const auto& e : SortedEntries(folder.empty() ? "." : folder)) {
    std::error_code ec;
    const std::string name = e.path().filename().string();
    // FNM_PERIOD keeps a leading "*" or "?" from matching hidden names; the mask must spell out
    // the dot.
    if (e.is_regular_file(ec) && ::fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0) return folder + name;
  }
  return {};
}

bool FindFilesByExt(const std::string& folder, const std::vector<std::string>& extensions, uint32_t flags,
                    std::vector<std::string>& list) {
  if (folder.empty()) return false;
  std::string start = folder;
  AddTrailingBackslash(start);
  return FindIn(start, std::string(), extensions, flags, list);
}

std::string PickFileFromFolder(const std::string& folder, const std::vector<std::string>& extensions,
                               double fraction, uint32_t flags) {
  std::vector<std::string> files;
  // FFE_ANY is removed because it would leave the list empty and nothing could be picked.
  FindFilesByExt(folder, extensions, flags & ~uint32_t(FFE_ANY), files);
  if (files.empty()) return {};
  const size_t count = files.size();
  size_t index;
  if (fraction >= 0) {
    // With 4 files, 0.5 gives index 2, while 1.0 gives 4 and is capped to the last index, 3.
    index = std::min<double>(double(count - 1), std::trunc(fraction * double(count)));
  } else {
    // One generator per thread, seeded at its first use, so threads can pick at the same time
    // without a lock.
    static thread_local std::mt19937 random{std::random_device{}()};
    index = std::uniform_int_distribution<size_t>(0, count - 1)(random);
  }
  return files[index];
}

std::string FindFileInTree(const std::string& fileName, const std::string& startFolder,
                           const std::function<bool()>& cancel, int32_t mode) {
  // A name containing a slash is refused, as it could point outside the folder being searched.
  if (fileName.empty() || fileName.find('/') != std::string::npos) return {};
  std::string start = startFolder;
  AddTrailingBackslash(start);
  return FindInTree(start, fileName, cancel, mode & (3 | FFT_CASE_BLIND));
}

std::string FindEntryCaseBlind(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder + name, ec)) return name;
  std::string wanted = name;
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Entries come unsorted here, so if several differ only in case, which one is returned is not
  // fixed. Case is folded byte by byte.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    std::string lower = entry;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == wanted) return entry;
  }
  return std::string();
}

static bool IsLink(std::string path) {
  // With a trailing slash the path would resolve to the link's target and the link would go
  // unnoticed.
  ExcludeTrailingBackslash(path);
  std::error_code ec;
  return fs::is_symlink(path, ec);
}

void ClearFolder(const std::string& folder, bool withSubfolders) {
  // A link to a folder is not followed: its target is not ours to empty.
  if (folder.empty() || IsLink(folder) || ProtectedFolder(folder)) return;
  std::string start = folder;
  AddTrailingBackslash(start);
  ClearIn(start, withSubfolders);
}

void DeleteFolderTree(const std::string& folder) {
  if (folder.empty()) return;
  std::string path = folder;
  ExcludeTrailingBackslash(path);
  // Links are handled before the protection test, so a link that leads to the home folder is
  // itself removed and its target left alone.
  if (IsLink(path)) {
    ::unlink(path.c_str());
    return;
  }
  // Tested here as well because ClearFolder refuses silently, and the rmdir below would still run
  // on the protected folder.
  if (ProtectedFolder(folder)) return;
  ClearFolder(folder, true);
  ::rmdir(path.c_str());
}

bool ForceFolder(const std::string& folder) { return ForceDirs(folder); }

}  // namespace kw
