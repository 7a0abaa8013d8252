// Finding the files a project or a channel names: stored paths may come from another machine
// (Windows separators, other drive letters, another case), may start in the program's data
// folder or in an aliased folder, or may have moved. LocateFile finds them again; UnexpandPath
// gives the form a project stores.
#pragma once

#include <string>
#include <vector>

namespace kw {

class TChannel;

// A folder a stored path may name as "%Name%": the first alias whose folder starts a path
// stores it as "%" + Name + "%" + the rest.
struct TPathAlias {
  std::string Name;
  std::string Folder;  // ends with "/"
};
extern std::vector<TPathAlias> PathAliases;
// The start-up's aliases: "Data" for the program's data folder.
void SetProgramPathAliases(const std::string& programFolder);

// The folder in which LocateFile last found a file (ends with "/"; empty none).
extern std::string LastFoundFolder;
// The project file being read or last opened; its folder is searched for moved files. The
// main window sets it when it opens a project.
extern std::string ProjectFilePath;
// The Settings' extra search folders, searched through (links not followed) for files found
// nowhere else. The Settings dialog fills the list; empty until then.
extern std::vector<std::string> ExtraSearchFolders;

// "\" separators become "/"; a name that starts with one backslash is taken under the
// program's "Data/" folder; "%alias%", "%HOME%" and "%USERPROFILE%" are expanded (any other
// "%...%" stays as written).
std::string ExpandStoredPath(const std::string& fileName);
// The file the name stands for: the expanded name when it exists (its own folder is tried
// without regard to case), else the same file name in the project's folder, the project's
// data folder and the last found folder, else in the extra search folders (empty when they
// do not have it). A name found nowhere and no extra folders to search comes back expanded.
std::string LocateFile(const std::string& fileName);
// The stored form of a path: "%alias%" + the rest inside an aliased folder, "%HOME%" + the
// rest inside the home folder, else the path unchanged.
std::string UnexpandPath(const std::string& fileName);
// Whether the channel's sample file is that file (compared without case, stored and located
// forms alike).
bool IsSameSampleFile(const TChannel& channel, const std::string& fileName);

}  // namespace kw
