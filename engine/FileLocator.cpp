#include "engine/FileLocator.h"

#include <algorithm>
#include <filesystem>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/FileSearch.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "engine/Channel.h"
#include "platform/XdgFolders.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"

namespace kw {

std::vector<TPathAlias> PathAliases;
std::string LastFoundFolder;
std::string ProjectFilePath;
std::vector<std::string> ExtraSearchFolders;

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string folder) {
  IncludeBackslash(folder);
  return folder;
}

// Folders on this system differ by case: a prefix matches only as written.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The folder a "%name%" stands for; empty for a name that is not expanded.
std::string VariableFolder(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  for (const TPathAlias& a : PathAliases)
    if (UpperCaseAscii(a.Name) == upper) return a.Folder;
  // Only the home folder comes from the environment: any other variable could send a stored
  // path anywhere the environment says.
  if (upper == "HOME" || upper == "USERPROFILE") return WithSlash(HomeFolder());
  return std::string();
}

std::string ExpandVariables(const std::string& path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    const size_t open = path.find('%', i);
    const size_t close = open == std::string::npos ? std::string::npos : path.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string folder = VariableFolder(path.substr(open + 1, close - open - 1));
    out += path.substr(i, open - i);
    if (folder.empty()) {
      out += path.substr(open, close - open);  // the closing "%" may open the next name
      i = close;
      continue;
    }
    // The folder ends with "/", and so may the text after the name.
    out += folder;
    i = close + 1;
    if (i < path.size() && path[i] == '/') ++i;
  }
  return out + path.substr(i);
}

bool IsFile(const std::string& path) { return FileExistsQuiet(path); }

// The file of that name in the folder, its case ignored; empty when none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return std::string();
  const std::string entry = FindEntryCaseBlind(WithSlash(folder), name);
  const std::string path = WithSlash(folder) + entry;
  return !entry.empty() && IsFile(path) ? path : std::string();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string SearchFolders(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty()) return std::string();
  // The path's own folder first: a name stored in another case.
  if (std::string found = FindInFolder(FolderOf(path), name); !found.empty()) return found;
  ShowHintBarText("Locating: " + LowerCaseAscii(name));
  for (const std::string& folder :
       {FolderOf(ProjectFilePath), ExpandStoredPath(ProjectSettings.DataFolder), LastFoundFolder})
    if (std::string found = FindInFolder(folder, name); !found.empty()) return found;
  if (ExtraSearchFolders.empty()) return path;
  AddDebugLogLine("File " + name + " could not be found in base folders, now starting a search in all extra folders");
  std::string found;
  for (const std::string& folder : ExtraSearchFolders) {
    // The folders are searched as the Settings list them: nothing expanded, no link followed.
    found = FindFileInTree(name, folder, [] { return ModelHooks().LocateCancelRequested(); }, FFT_CASE_BLIND);
    if (!found.empty()) break;
  }
  return found;
}

}  // namespace

void SetProgramPathAliases(const std::string& programFolder) {
  PathAliases.clear();
  if (!programFolder.empty()) PathAliases.push_back({"Data", WithSlash(programFolder) + "Data/"});
}

std::string ExpandStoredPath(const std::string& fileName) {
  if (fileName.empty()) return fileName;
  const bool dataRelative = fileName[0] == '\\' && (fileName.size() < 2 || fileName[1] != '\\');
  std::string path = fileName;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (dataRelative && !ProgramFolders.Program.empty()) path = WithSlash(ProgramFolders.Program) + "Data" + path;
  return ExpandVariables(path);
}

std::string LocateFile(const std::string& fileName) {
  if (fileName.empty()) return fileName;
  const std::string path = ExpandStoredPath(fileName);
  if (IsFile(path)) return path;
  const std::string result = SearchFolders(path);
  if (IsFile(result)) LastFoundFolder = FolderOf(result);
  ShowHintBarText(std::string());
  return result;
}

std::string UnexpandPath(const std::string& fileName) {
  for (const TPathAlias& a : PathAliases)
    if (StartsWith(fileName, a.Folder)) return "%" + a.Name + "%" + fileName.substr(a.Folder.size());
  const std::string home = WithSlash(HomeFolder());
  if (home.size() > 1 && StartsWith(fileName, home)) return "%HOME%" + fileName.substr(home.size());
  return fileName;
}

bool IsSameSampleFile(const TChannel& channel, const std::string& fileName) {
  if (!channel.Sample || channel.Sample->FileName.empty() || fileName.empty()) return false;
  const std::string stored = channel.Sample->FileName;
  return UpperCaseAscii(stored) == UpperCaseAscii(fileName) ||
         UpperCaseAscii(ExpandStoredPath(stored)) == UpperCaseAscii(ExpandStoredPath(fileName));
}

}  // namespace kw
