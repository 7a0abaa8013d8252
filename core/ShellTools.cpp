#include "core/ShellTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DesktopEntry.h"
#include "core/FileNames.h"
#include "core/FileSearch.h"
#include "core/QmLibrary.h"
#include "core/UserQuestions.h"
#include "platform/MessageBox.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"
#include "platform/XdgFolders.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Names of our files: letters, digits and "-_." only, so no name leaves its folder.
std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
  return out.empty() || out[0] == '.' ? "_" + out : out;
}

std::string ApplicationsFolder() { return XdgDataHome().empty() ? std::string() : XdgDataHome() + "/applications/"; }
std::string PackagesFolder() { return XdgDataHome().empty() ? std::string() : XdgDataHome() + "/mime/packages/"; }
std::string MimeAppsList() { return XdgConfigHome().empty() ? std::string() : XdgConfigHome() + "/mimeapps.list"; }

std::string TypeMime(const std::string& typeName) { return "application/x-" + SafeName(Lower(typeName)); }

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// The extension without its dot, lower case; empty for anything that is not a plain one.
std::string ExtensionWord(const std::string& extension) {
  std::string ext = Lower(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  const bool plain = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
  return plain ? ext : std::string();
}

void RebuildDesktopDatabases() {
  const std::string data = XdgDataHome();
  if (data.empty()) return;
  if (ProgramAvailable("update-mime-database") && DirExists(data + "/mime"))
    RunProcess({"update-mime-database", data + "/mime"}, true);
  if (ProgramAvailable("update-desktop-database") && DirExists(data + "/applications"))
    RunProcess({"update-desktop-database", data + "/applications"}, true);
}

bool RealRunner(const std::vector<std::string>& argv) { return RunProcess(argv, false) == 0; }
TShellRunner gRunner = nullptr;

bool IsWebAddress(const std::string& target) {
  const std::string lower = Lower(target.substr(0, 8));
  return lower.compare(0, 7, "http://") == 0 || lower.compare(0, 8, "https://") == 0;
}

// The desktop entry file that is the default for a MIME type; empty when none.
std::string DefaultEntryFile(const std::string& mime) {
  std::vector<std::string> lists = {MimeAppsList(), ApplicationsFolder() + "mimeapps.list"};
  for (const std::string& list : lists) {
    std::string id = ReadKeyFileValue(list, "Default Applications", mime);
    id = id.substr(0, id.find(';'));
    if (id.empty()) continue;
    std::vector<std::string> folders = {ApplicationsFolder()};
    for (const std::string& d : XdgDataDirs()) folders.push_back(d + "/applications/");
    for (const std::string& folder : folders)
      if (FileExistsQuiet(folder + id)) return folder + id;
  }
  return {};
}

}  // namespace

std::string GetShellFolder(const std::string& name) {
  if (name == "Desktop") return XdgUserDir("DESKTOP");
  if (name == "Programs" || name == "Start Menu") {
    std::string folder = ApplicationsFolder();
    ExcludeTrailingBackslash(folder);
    return folder;
  }
  if (name == "Startup") return XdgConfigHome().empty() ? std::string() : XdgConfigHome() + "/autostart";
  if (name == "Personal") return XdgUserDir("DOCUMENTS");
  if (name == "My Music") return XdgUserDir("MUSIC");
  if (name == "My Pictures") return XdgUserDir("PICTURES");
  if (name == "My Video") return XdgUserDir("VIDEOS");
  if (name == "Templates") return XdgUserDir("TEMPLATES");
  if (name == "AppData") return XdgConfigHome();
  if (name == "Local AppData") return XdgDataHome();
  return {};
}

std::string GetSpecialFolder(int32_t folder) {
  static const struct {
    int32_t Number;
    const char* Name;
  } kFolders[] = {{0, "Desktop"},   {2, "Programs"},     {5, "Personal"},      {13, "My Music"}, {14, "My Video"},
                  {16, "Desktop"},  {26, "AppData"},     {28, "Local AppData"}, {39, "My Pictures"}};
  std::string path;
  for (const auto& f : kFolders)
    if (f.Number == folder) path = GetShellFolder(f.Name);
  if (path.empty()) path = RunTempFolder();
  AddTrailingBackslash(path);
  return path;
}

bool CreateShortcut(const std::string& target, const std::string& linkName, const std::string& parameters,
                    const std::string& subfolder, const std::string& shellFolder) {
  std::string folder = GetShellFolder(shellFolder);
  if (folder.empty() || linkName.empty()) return false;
  AddTrailingBackslash(folder);
  std::string sub = subfolder;
  while (!sub.empty() && sub[0] == '/') sub.erase(0, 1);
  if (sub.find("..") != std::string::npos) return false;
  if (!sub.empty()) folder += sub, AddTrailingBackslash(folder);
  if (!ForceFolder(folder)) return false;
  const fs::path link(linkName);
  const std::string title = link.stem().string();
  std::string name, exec, path;
  if (!DesktopStringValue(title, name)) return false;
  TKeyValues values = {{"Version", "1.0"}, {"Name", name}};
  struct stat st;
  const bool program = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0;
  if (program) {
    std::vector<std::string> argv = {target};
    for (const std::string& p : SplitCommandLine(parameters)) argv.push_back(p);
    if (!DesktopExec(argv, true, false, exec)) return false;
    if (!DesktopStringValue(fs::path(target).parent_path().string(), path)) return false;
    values.insert(values.begin(), {"Type", "Application"});
    values.push_back({"Exec", exec});
    values.push_back({"Path", path});
  } else {
    std::string url = "file://";
    static const char* kHex = "0123456789ABCDEF";
    for (unsigned char c : fs::absolute(target).string())
      url += std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' ? std::string(1, char(c))
                                                                                        : std::string{'%', kHex[c >> 4], kHex[c & 15]};
    values.insert(values.begin(), {"Type", "Link"});
    values.push_back({"URL", url});
  }
  return WriteDesktopEntry(folder + SafeName(title) + ".desktop", values, 0755);
}

bool CreateProgramShortcut(const std::string& target, const std::string& parameters, const std::string& shellFolder,
                           const std::string& subfolder) {
  return CreateShortcut(target, fs::path(target).filename().string(), parameters, subfolder, shellFolder);
}

void ClearShortcutFolder(const std::string& shellFolder, const std::string& subfolder) {
  const std::string folder = GetShellFolder(shellFolder);
  if (subfolder.empty() || folder.empty() || subfolder.find("..") != std::string::npos) return;
  std::string path = folder;
  AddTrailingBackslash(path);
  ClearFolder(path + subfolder, true);
}

std::string MimeTypeOfExtension(const std::string& extension) {
  const std::string ext = ExtensionWord(extension);
  if (ext.empty()) return {};
  const std::string glob = "*." + ext;
  // Our own packages first (they count before the database is rebuilt).
  std::error_code ec;
  for (fs::directory_iterator it(PackagesFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream file(it->path());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = Lower(text).find("pattern=\"" + glob + "\"");
    const size_t type = text.rfind("<mime-type type=\"", at);
    if (at == std::string::npos || type == std::string::npos) continue;
    const size_t start = type + 17;
    return text.substr(start, text.find('"', start) - start);
  }
  std::vector<std::string> folders = {XdgDataHome()};
  for (const std::string& d : XdgDataDirs()) folders.push_back(d);
  for (const std::string& folder : folders) {
    std::ifstream globs(folder + "/mime/globs2");
    for (std::string line; std::getline(globs, line);) {
      // weight:type:glob[:flags]
      std::stringstream fields(line);
      std::string weight, type, pattern;
      if (line.empty() || line[0] == '#' || !std::getline(fields, weight, ':') || !std::getline(fields, type, ':') ||
          !std::getline(fields, pattern, ':'))
        continue;
      if (Lower(pattern) == glob) return type;
    }
  }
  return {};
}

bool RegisterFileType(const std::string& extension, const std::string& program, const std::string& typeName,
                      bool quote, const std::string& description) {
  const std::string ext = ExtensionWord(extension);
  const std::string apps = ApplicationsFolder(), packages = PackagesFolder(), list = MimeAppsList();
  if (ext.empty() || typeName.empty() || apps.empty() || list.empty()) return false;
  const std::string mime = TypeMime(typeName), id = SafeName(typeName) + ".desktop";
  std::string exec, name;
  if (!DesktopExec({program}, quote, true, exec) || !DesktopStringValue(description, name)) return false;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"" + mime + "\">\n"
                          "    <comment>" + XmlText(description) + "</comment>\n"
                          "    <glob pattern=\"*." + ext + "\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n";
  ForceFolder(packages);
  const std::string package = packages + SafeName(typeName) + ".xml";
  bool ok = WriteFileReplacing(package, xml.data(), xml.size(), 0644);
  ok = ok && WriteDesktopEntry(apps + id, {{"Type", "Application"}, {"Version", "1.0"}, {"Name", name},
                                          {"Exec", exec}, {"MimeType", mime + ";"}, {"NoDisplay", "true"}});
  ok = ok && SetKeyFileValue(list, "Default Applications", mime, id);
  ok = ok && SetKeyFileValue(list, "Added Associations", mime, id + ";");
  RebuildDesktopDatabases();
  return ok;
}

std::string GetOpenCommand(const std::string& extension) {
  const std::string mime = MimeTypeOfExtension(extension);
  const std::string entry = mime.empty() ? std::string() : DefaultEntryFile(mime);
  return entry.empty() ? std::string() : ReadKeyFileValue(entry, "Desktop Entry", "Exec");
}

bool IsFileTypeOurs(const std::string& extension, const std::string& program) {
  std::string ours;
  return DesktopExec({program}, true, true, ours) && GetOpenCommand(extension) == ours;
}

void DeleteClassesKey(const std::string& name) {
  std::string type = name;
  if (!name.empty() && name[0] == '.') {
    // An extension: our type that globs it.
    const std::string mime = MimeTypeOfExtension(name);
    type.clear();
    std::error_code ec;
    for (fs::directory_iterator it(PackagesFolder(), ec), end; !ec && it != end; it.increment(ec))
      if (TypeMime(it->path().stem().string()) == mime) type = it->path().stem().string();
    if (type.empty()) return;
  }
  if (type.empty() || ApplicationsFolder().empty()) return;
  const std::string id = SafeName(type) + ".desktop";
  ::unlink((ApplicationsFolder() + id).c_str());
  ::unlink((PackagesFolder() + SafeName(type) + ".xml").c_str());
  const std::string mime = TypeMime(type);
  if (ReadKeyFileValue(MimeAppsList(), "Default Applications", mime) == id)
    SetKeyFileValue(MimeAppsList(), "Default Applications", mime, "");
  SetKeyFileValue(MimeAppsList(), "Added Associations", mime, "");
  RebuildDesktopDatabases();
}

bool RegisterShellVerb(const std::string& type, const std::string& verb, const std::string& caption,
                       const std::string& command) {
  std::string key = type, mime;
  if (!type.empty() && type[0] == '.') {
    key = ExtensionWord(type) + "_auto_file";
    mime = MimeTypeOfExtension(type);
  } else {
    mime = TypeMime(type);
  }
  const std::string apps = ApplicationsFolder();
  std::string name, exec;
  if (key.empty() || mime.empty() || apps.empty() || !DesktopStringValue(caption, name) ||
      !DesktopExecOfCommand(command, exec))
    return false;
  const std::string file = apps + SafeName(key) + "-" + SafeName(verb.empty() ? caption : verb) + ".desktop";
  const bool ok = WriteDesktopEntry(file, {{"Type", "Application"}, {"Version", "1.0"}, {"Name", name},
                                           {"Exec", exec}, {"MimeType", mime + ";"}, {"NoDisplay", "true"}});
  RebuildDesktopDatabases();
  return ok;
}

void ShowCannotCreateFileError(const std::string& fileName) {
  HintMessageBox("Error|Couldn't create the " + fs::path(fileName).filename().string() +
                     " file.\rPlease check that no other application is currently using it.",
                 MB_ICONHAND);
}

TShellRunner SetShellRunner(TShellRunner runner) {
  TShellRunner previous = gRunner;
  gRunner = runner;
  return previous;
}

bool ShellOpen(const std::string& target, int32_t showCommand) {
  if (target.empty() || target[0] == '-' || target.find('\0') != std::string::npos) return false;
  std::string what;
  if (IsWebAddress(target)) {
    for (unsigned char c : target)
      if (c <= 32 || c == 127) return false;
    what = target;
  } else {
    std::error_code ec;
    if (!fs::exists(target, ec)) return false;
    // An absolute path, so the opener never reads it as an option or an address.
    what = fs::absolute(target, ec).string();
    if (ec) return false;
  }
  const std::vector<std::string> argv = {"xdg-open", what};
  return gRunner ? gRunner(argv) : RealRunner(argv);
}

bool ShellOpenA(const std::string& target, int32_t showCommand) { return ShellOpen(AnsiToUtf8(target), showCommand); }

void OpenURLMaximized(const std::string& address) { ShellOpen(address, 3); }

void OpenDocumentMaximizedA(const std::string& document) { ShellOpenA(document, 3); }

}  // namespace kw
