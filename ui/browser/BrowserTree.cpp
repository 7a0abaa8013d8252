/*
 * Builds the browser's tree from disk folders, the project and the recent files, and decides the
 * kind, icon, colour and order of its rows. TBrowserTreeModel hooks the tree's events; a node's
 * data slot holds a pointer to a TSBNodeInfo, made in AddNode or InsertNodeBefore and deleted in
 * FreeNode. BuildRoots makes the top rows, while a folder's children are read when InitChildren is
 * called for it, with kSBChildrenRead marking the ones done. ReadFolder lists a directory, lets
 * .nfo side files change or hide rows, sorts the records and then makes the nodes.
 */
#include "ui/browser/BrowserTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginScanner.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Screen.h"
#include "midi/WaitMsgInfo.h"
#include "ui/browser/BrowserRecent.h"

namespace kw {

namespace {

// Ext is upper-cased and holds its dot, because the lookups compare it as it stands. Several
// extensions may share a Kind, but 0 cannot be one: BrowserFileKind returns it for a file that is
// left out.
struct TFileType {
  const char* Ext;
  int8_t Kind;
  uint16_t Icon;
};
// The first match wins; the order is the stored one.
constexpr std::array<TFileType, 36> kFileTypes{{
    {".KWP", 1, 0},    {".ZIP", 2, 1},    {".KWM", 3, 46},    {".TST", 4, 2},   {".DS", 5, 3},
    {".SYN", 6, 4},    {".WAV", 7, 5},    {".XI", 8, 6},      {".TPR", 9, 7},   {".TSC", 10, 8},
    {".SF2", 11, 12},  {".SPEECH", 12, 13}, {".MP3", 13, 16}, {".OGG", 14, 27}, {".OVX", 15, 28},
    {".TKP", 15, 28},  {".AIF", 20, 5},   {".AIFF", 20, 5},   {".SND", 20, 5},  {".WV", 23, 45},
    {".RX2", 16, 15},  {".REX", 16, 15},  {".RCY", 16, 15},   {".QRP", 17, 18}, {".QRB", 17, 18},
    {".ZIV", 18, 19},  {".FXB", 19, 20},  {".FXP", 19, 20},   {".TXT", 21, 43}, {".RTF", 21, 43},
    {".BMP", 22, 44},  {".JPG", 22, 44},  {".PNG", 22, 44},   {".VN7", 4, 2},   {".RBS", 1, 0},
    {".MID", 10, 8},
}};
constexpr uint16_t kUnknownFileIcon = 17;

// Positions matter: unless a side file says otherwise, 0 colours folders read at the top level, 1
// files, 2 the added root folders, 4 the project and 5 the recent files.
constexpr std::array<uint32_t, 11> kColors{0xFF9D917B, 0xFFBDB5B4, 0xFF90A878, 0xFF90709F,
                                           0xFF8090BA, 0xFF76B38C, 0xFFB49177, 0xFF8F9F8A,
                                           0xFF7F79B8, 0xFF777272, 0xFF383130};

// A side-file number: decimal, or hexadecimal after "$"; def when it is none.
int64_t SideNumber(const std::string& text, int64_t def) {
  // The text has to be a number to its last character: "$1F" gives 31, while "$", "$1G" and a
  // value beyond 32 bits give def.
  if (!text.empty() && text[0] == '$') {
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), v, 16);
    return ec == std::errc() && ptr == text.data() + text.size() && text.size() > 1 ? int64_t(v) : def;
  }
  // Decimal may be negative, but a leading blank or "+" makes it no number.
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty() ? v : def;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The slash stays on the end, so a name can be appended directly; a path without one gives an
// empty folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Takes the last dot, so "Kick.v2.wav" gives ".wav"; a name whose one dot comes first has no
// extension.
std::string ExtensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The listing's packed local time: date in the high word, time (2-second steps) in the low.
int32_t PackedFileTime(time_t t) {
  // 5 March 2024, 14:30:10 gives the date 44 * 512 + 3 * 32 + 5 = 22629 and the time 14 * 2048 +
  // 30 * 32 + 5 = 29637. Years before 1980 count as 1980. From 2044 on the top bit is set and the
  // result is negative, hence the unsigned comparison in CompareBrowserNodes.
  struct tm lt {};
  localtime_r(&t, &lt);
  const uint32_t date = uint32_t(std::max(0, lt.tm_year - 80)) << 9 | uint32_t(lt.tm_mon + 1) << 5 | uint32_t(lt.tm_mday);
  const uint32_t time = uint32_t(lt.tm_hour) << 11 | uint32_t(lt.tm_min) << 5 | uint32_t(lt.tm_sec / 2);
  return int32_t(date << 16 | time);
}

// A lone "/" is kept, since without it the file system's root would become an empty path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// An index out of range takes the nearest end: -1 gives the first colour, 99 the last.
uint32_t SBColor(int32_t index) { return kColors[size_t(std::clamp(index, 0, int32_t(kColors.size()) - 1))]; }

// The change grows with the colour's own brightness: a luma of 128 with amount 64 adds 32, and a
// negative amount darkens.
uint32_t SBLit(uint32_t colour, int32_t amount) { return ColorAdd(colour, ColorLuma(colour) * amount / 256); }

// Goes by icon number, not by kind, so file types that share an icon share its colour.
uint32_t SBIconColor(int32_t icon) {
  switch (icon) {
    case 3: case 4: return 0xFF74B48B;
    case 5: case 6: case 16: case 27: case 45: return 0xFF6E94C9;
    case 12: case 18: return 0xFF986FCA;
    case 13: case 19: return 0xFF4421D8;
    case 15: return 0xFFCE965B;
    case 28: return 0xFFCCC6C4;
    case 44: return 0xFF4966D8;
    case 46: return 0xFF83C8DB;
    case 48: return 0xFF40B6F6;
    default: return 0xFFADA5A4;
  }
}

bool IsBrowserFileExt(const std::string& upperExt) {
  for (const TFileType& t : kFileTypes)
    if (upperExt == t.Ext) return true;
  return false;
}

// The extension must come upper-cased with its dot. The result 0 tells ReadFolder and
// FillRecentFiles to make no row for the file.
int8_t BrowserFileKind(const std::string& upperExt, bool showUnknown, uint16_t* icon) {
  for (const TFileType& t : kFileTypes)
    if (upperExt == t.Ext) {
      if (icon) *icon = t.Icon;
      return t.Kind;
    }
  if (!showUnknown) return 0;
  if (icon) *icon = kUnknownFileIcon;
  return kSBKindUnknownFile;
}

// For a kind with several extensions the first one in the table gives the icon. The result 0 also
// stands for "none", which lets UpdateNodeHeight look to a folder's ancestors.
uint16_t SBDefaultIcon(int32_t kind) {
  switch (kind) {
    case -1: return 9;
    case -2: return 10;
    case -3: return 11;
    case -4: return 47;
    case -5: return 14;
    default: break;
  }
  if (kind == kSBKindUnknownFile) return kUnknownFileIcon;
  for (const TFileType& t : kFileTypes)
    if (t.Kind == kind) return t.Icon;
  return 0;
}

// A folder's side file lies beside it, not in it: "/a/Drums/" gives "/a/Drums.nfo" and
// "/a/Kick.wav" gives "/a/Kick.nfo". A side file has none of its own, which the empty result says.
std::string SideFileOf(const std::string& path, bool folder) {
  if (folder) return WithoutTrailingSlash(path) + ".nfo";
  // The extension is looked for in the last part of the path, so that a dot in a folder's name is
  // not taken for it: "/a.b/c" gives "/a.b/c.nfo".
  const std::string ext = ExtensionOf(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
  if (UpperCaseAscii(ext) == ".NFO") return std::string();
  return path.substr(0, path.size() - ext.size()) + ".nfo";
}

// Resolves a file name found in a side file; an empty result means it is refused. With base
// "/p/Drums/" and root "/p", "../Pics/a.png" gives "/p/Pics/a.png", while "../../a.png" leads
// above the root and is refused.
std::string SideFileTarget(const std::string& baseFolder, const std::string& root, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty() || name[0] == '/' || root.empty()) return std::string();
  const fs::path target = (fs::path(baseFolder) / name).lexically_normal();
  const fs::path top = fs::path(WithoutTrailingSlash(root)).lexically_normal();
  const fs::path rel = target.lexically_relative(top);
  if (rel.empty() || *rel.begin() == "..") return std::string();
  // A symbolic link inside the folder may lead out of it: where the name leads must lie inside
  // too.
  std::error_code ec, topEc;
  // The weak form also accepts a target that does not exist yet: it resolves the part that does
  // and keeps the rest as written.
  const fs::path real = fs::weakly_canonical(target, ec), realTop = fs::weakly_canonical(top, topEc);
  if (ec || topEc) return std::string();
  const fs::path realRel = real.lexically_relative(realTop);
  if (realRel.empty() || *realRel.begin() == "..") return std::string();
  return target.string();
}

// Returns false when the row is to be hidden. Keys are compared without case and unknown ones are
// skipped; of a repeated key the last line counts, except for "visible". Without a Root the named
// files are refused, since SideFileTarget needs one.
bool ApplyNodeInfoLines(TSBNodeInfo& info, const std::vector<std::string>& lines, const TBrowserOptions& options) {
  bool visible = true;
  const std::string folder = FolderOf(info.Path);
  const std::string root = info.Root ? *info.Root : std::string();
  for (const std::string& line : lines) {
    std::string key, value;
    SplitKeyValue(line, key, value);
    if (key.empty()) continue;
    key = LowerAscii(key);
    if (key == "tip") {
      info.Tip = value;
    } else if (key == "preview") {
      info.PreviewFile = SideFileTarget(folder, root, value);
    } else if (key == "iconindex") {
      // 0, also the result of an unreadable number, leaves the choice of the icon to
      // UpdateNodeHeight.
      info.Icon = uint16_t(SideNumber(value, 0));
    } else if (key == "bitmap") {
      if (options.SizeLevel > 0 && options.ShowImages) info.PictureFile = SideFileTarget(folder, root, value);
    } else if (key == "colindex") {
      // Clamped while still 64 bits wide, so a huge number cannot wrap into another index when
      // narrowed.
      info.Color = SBColor(int32_t(std::clamp<int64_t>(SideNumber(value, 0), 0, 9)));
    } else if (key == "color") {
      // An unreadable value keeps the present colour. The top byte is forced on, so a side file
      // may give just the three colour bytes.
      info.Color = uint32_t(SideNumber(value, info.Color)) | 0xFF000000u;
    } else if (key == "heightofs") {
      info.HeightOffset = uint8_t(SideNumber(value, 0));
    } else if (key == "sortgroup") {
      if (options.GroupSort) info.SortGroup = uint8_t(SideNumber(value, 0));
    } else if (key == "sortby") {
      info.SortBy = uint8_t(SideNumber(value, options.SortMode));
    } else if (key == "visible") {
      // Once hidden, a later line cannot show the node again.
      if (value == "False") visible = false;
    }
  }
  return visible;
}

// Needs Path, Kind and Root filled in before. A row without a readable side file stays visible and
// unchanged.
bool ReadNodeInfoFile(TSBNodeInfo& info, const TBrowserOptions& options) {
  const std::string side = SideFileOf(info.Path, IsSBFolderKind(info.Kind));
  if (side.empty()) return true;
  std::ifstream file(side);
  if (!file) return true;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return ApplyNodeInfoLines(info, lines, options);
}

// Folders come before files, then higher sort groups before lower ones. After that SortBy 1 goes
// by extension and 2 by date, newest first; other values, and ties in those two, go by name.
int32_t CompareBrowserNodes(const TSBNodeInfo& a, const TSBNodeInfo& b) {
  const bool fa = IsSBFolderKind(a.Kind), fb = IsSBFolderKind(b.Kind);
  if (fa != fb) return fa ? -1 : 1;
  if (a.SortGroup != b.SortGroup) return a.SortGroup > b.SortGroup ? -1 : 1;
  if (a.SortBy == 1) {
    const int r = strcasecmp(ExtensionOf(a.Name).c_str(), ExtensionOf(b.Name).c_str());
    if (r != 0) return r < 0 ? -1 : 1;
  } else if (a.SortBy == 2) {
    // The packed times order as numbers when read unsigned.
    if (a.FileTime != b.FileTime) return uint32_t(a.FileTime) > uint32_t(b.FileTime) ? -1 : 1;
  }
  return NaturalCompareText(a.Name, b.Name);
}

// The slot holds a pointer to the record, not the record, hence the double indirection. The result
// is null for a node whose record is already freed.
TSBNodeInfo* SBNodeInfo(TVirtualDrawTree* tree, TVirtualNode* node) {
  void* data = tree ? tree->GetNodeData(node) : nullptr;
  return data ? *static_cast<TSBNodeInfo**>(data) : nullptr;
}

// ---- TBrowserTreeModel -------------------------------------------------------------------------

TBrowserTreeModel::TBrowserTreeModel(TVirtualDrawTree* tree) : fTree(tree) {
  // Must be set before nodes are made, since AddNode writes a pointer into this space.
  fTree->NodeDataSize = sizeof(TSBNodeInfo*);
  fTree->OnFreeNode = MakeEvent<&TBrowserTreeModel::FreeNode>(this);
  fTree->OnCompareNodes = MakeEvent<&TBrowserTreeModel::CompareNodes>(this);
  fTree->OnInitChildren = MakeEvent<&TBrowserTreeModel::TreeInitChildren>(this);
}

TBrowserTreeModel::~TBrowserTreeModel() {
  // Clearing comes first, while OnFreeNode still leads here: that call is what deletes the
  // records. The tree must therefore outlive the model.
  fTree->Clear();
  fTree->OnFreeNode = {};
  fTree->OnCompareNodes = {};
  fTree->OnInitChildren = {};
}

void TBrowserTreeModel::FreeNode(TObject*, TVirtualNode* node) {
  // The holders hear of it while the model still knows which root it was.
  if (OnNodeFreed) OnNodeFreed(node);
  // A root may go with the rest of the tree, and its pointer must not outlive it.
  if (node == fProjectRoot) fProjectRoot = nullptr;
  if (node == fRecentRoot) fRecentRoot = nullptr;
  void* data = fTree->GetNodeData(node);
  if (!data) return;
  auto*& info = *static_cast<TSBNodeInfo**>(data);
  delete info;
  info = nullptr;
}

void TBrowserTreeModel::CompareNodes(TObject*, TVirtualNode* a, TVirtualNode* b, int32_t& result) {
  const TSBNodeInfo *ia = Info(a), *ib = Info(b);
  result = ia && ib ? CompareBrowserNodes(*ia, *ib) : 0;
}

void TBrowserTreeModel::TreeInitChildren(TObject*, TVirtualNode* node, uint32_t& count) {
  InitChildren(node);
  count = node->ChildCount();
}

// The node takes over the record; a null parent makes a top-level row. Call UpdateNodeHeight
// afterwards, as it fills in a missing path and icon besides setting the height.
TVirtualNode* TBrowserTreeModel::AddNode(TVirtualNode* parent, TSBNodeInfo info) {
  TVirtualNode* node = fTree->AddChild(parent);
  *static_cast<TSBNodeInfo**>(fTree->GetNodeData(node)) = new TSBNodeInfo(std::move(info));
  return node;
}

TVirtualNode* TBrowserTreeModel::InsertNodeBefore(TVirtualNode* sibling, TSBNodeInfo info) {
  TVirtualNode* node = fTree->InsertNode(sibling, TVTNodeAttachMode::amInsertBefore);
  // Without a node the record is simply dropped, as nothing was allocated for it yet.
  if (!node) return nullptr;
  *static_cast<TSBNodeInfo**>(fTree->GetNodeData(node)) = new TSBNodeInfo(std::move(info));
  return node;
}

// Runs after the node is in the tree, because the search for an icon climbs its parents.
void TBrowserTreeModel::UpdateNodeHeight(TVirtualNode* node) {
  TSBNodeInfo* info = Info(node);
  if (!info) return;
  // Rows with no place on disk get a path from kind, ID and name, such as "/-2/0/Name". The "/-"
  // of a negative kind is what SameBrowserPath and FindNode recognise.
  if (info->Path.empty())
    info->Path = "/" + std::to_string(int32_t(info->Kind)) + "/" + std::to_string(info->ID) + "/" + info->Name;
  if (info->Icon == 0) info->Icon = SBDefaultIcon(info->Kind);
  if (info->Icon == 0 && IsSBFolderKind(info->Kind)) {
    // A folder without an icon of its own shows its nearest ancestor's, at the top 21.
    for (TVirtualNode* p = node->Parent; info->Icon == 0 && p; p = p->Parent)
      if (const TSBNodeInfo* up = Info(p)) info->Icon = up->Icon;
    if (info->Icon == 0) info->Icon = 21;
  }
  // A RowHeight handler replaces the sum altogether, so it has to take HeightOffset into account
  // itself.
  fTree->SetNodeHeight(node, RowHeight ? RowHeight(*info) : fTree->DefaultNodeHeight + info->HeightOffset);
}

// Adds the folder's entries under parent, or at the top level when it is null. The returned
// message is also kept in fLastMessage; an empty one means there is nothing to tell.
std::string TBrowserTreeModel::ReadFolder(const std::string& folder, TVirtualNode* parent) {
  uint32_t color = SBColor(0);
  uint8_t sortBy = Options.SortMode;
  std::shared_ptr<const std::string> root;
  TSBNodeInfo* parentInfo = Info(parent);
  // Subfolders take the parent's colour, and the new rows share its sort order and its Root, so a
  // whole branch has one limit for the files its side files name.
  if (parentInfo) {
    color = parentInfo->Color;
    sortBy = parentInfo->SortBy;
    parentInfo->Flags |= kSBChildrenRead;
    root = parentInfo->Root;
  }
  if (!root) root = std::make_shared<const std::string>(WithoutTrailingSlash(folder));
  const std::string base = WithoutTrailingSlash(folder) + "/";
  TVirtualNode* owner = parent ? parent : fTree->RootNode();

  // A long listing shows the animated wait hint and the wait cursor until it is done; the hint
  // that stood before (a message of the program's start) comes back after it.
  const std::string hintBefore = HintBarText();
  {
    const std::string name = WithoutTrailingSlash(folder);
    const auto slash = name.rfind('/');
    BeginWaitMsg(WaitMsg, "Scanning: " + (slash == std::string::npos ? name : name.substr(slash + 1)), true, 100);
  }
  // The wait cursor and this listing's wait hint go when it ends, however it ends; its message
  // is for the caller to show.
  struct TWaitGuard {
    // Both references point at things that outlive the guard: the model's WaitMsg and the local
    // declared before it.
    const TWaitMsgInfo& Wait;
    TCursor Old;
    const std::string& Before;
    ~TWaitGuard() {
      if (Screen) Screen->SetCursor(Old);
      const std::string shown = HintBarText();
      // The hint is put back only if the bar still shows this listing's text, after "^." and one
      // more character. A message that came up meanwhile stays.
      if (shown.size() >= 3 && shown.starts_with("^.") && shown.compare(3, std::string::npos, Wait.Text) == 0)
        ShowHintBarText(Before);
    }
  } waitGuard{WaitMsg, Screen ? Screen->Cursor() : crDefault, hintBefore};
  if (Screen) Screen->SetCursor(crHourGlass);

  fTree->BeginUpdate();
  int32_t found = 0;
  bool aborted = false;
  // One listing by name and type: a stat only where the type is not told (or is a link) and
  // for a file's date when the order needs it; a side file opened only when the listing holds one.
  struct TEntry {
    std::string Name;
    bool Folder;
  };
  std::vector<TEntry> entries;
  std::unordered_set<std::string> sideFiles;
  // Closed on whichever way the function is left. A folder that cannot be opened skips the loop
  // and is handled like one without entries.
  const std::unique_ptr<DIR, int (*)(DIR*)> dirOwner(::opendir(base.c_str()), ::closedir);
  DIR* dir = dirOwner.get();
  // Lets the stat calls below take bare names; it is valid as long as dirOwner holds the directory
  // open.
  const int dirFd = dir ? ::dirfd(dir) : -1;
  while (dir) {
    const dirent* e = ::readdir(dir);
    if (!e) break;
    // Dot files are the hidden entries (and "." and "..").
    if (e->d_name[0] == '.' || e->d_name[0] == 0) continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      // The stat follows links, so a link to a folder is listed as a folder. An entry whose stat
      // fails counts as a file.
      folder = ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    std::string name(e->d_name);
    const size_t n = name.size();
    // Lower case only, matching the ending that SideFileOf builds. The side file also stays in the
    // listing as an entry of its own.
    if (!folder && n > 4 && name.compare(n - 4, 4, ".nfo") == 0) sideFiles.insert(name);
    entries.push_back({std::move(name), folder});
  }
  // The records are made and put in order before the nodes: sorting them directly is much
  // cheaper than sorting the tree's nodes through its compare event.
  const bool hadChildren = !owner->Children.empty();
  std::vector<TSBNodeInfo> infos;
  std::vector<bool> folders;
  infos.reserve(entries.size());
  folders.reserve(entries.size());
  for (TEntry& entry : entries) {
    TSBNodeInfo info;
    info.Path.reserve(base.size() + entry.Name.size());
    info.Path = base;
    info.Path += entry.Name;
    info.Name = std::move(entry.Name);
    info.SortBy = sortBy;
    info.Root = root;
    bool add = true;
    if (entry.Folder) {
      info.Kind = kSBKindFolder;
      info.Color = color;
    } else {
      uint16_t icon = 0;
      info.Kind = BrowserFileKind(UpperCaseAscii(ExtensionOf(info.Name)), Options.ShowUnknownTypes, &icon);
      // Kind 0 is a type that is not to be shown; the steps below then pass over the file.
      add = info.Kind != 0;
      info.Color = SBColor(1);
    }
    if (add) {
      // Kind, Path and Root had to be set by now for the side file to be found and applied; it may
      // in turn change the name's colour, icon and sort order.
      const std::string side = sideFiles.empty() ? std::string() : SideFileOf(info.Name, entry.Folder);
      add = side.empty() || !sideFiles.contains(side) || ReadNodeInfoFile(info, Options);
    }
    // Only the order by date reads a file's date (choosing that order reads the folder again).
    if (add && !entry.Folder && info.SortBy == 2) {
      // Comes after the side file, whose "sortby" line may have just chosen this order.
      struct stat st {};
      if (::fstatat(dirFd, info.Name.c_str(), &st, 0) == 0) info.FileTime = PackedFileTime(st.st_mtime);
    }
    if (add) {
      infos.push_back(std::move(info));
      folders.push_back(entry.Folder);
      if (!entry.Folder) ++found;
    }
    StepWaitMsg(WaitMsg);
    if (AbortRequested && AbortRequested()) {
      // The rows gathered so far are still added below; just the rest of the listing is given up.
      aborted = true;
      break;
    }
  }
  // Indexes are sorted in place of the records, which keeps infos and folders in step: both are
  // still read by the old position. The stable sort leaves equal entries in listing order.
  std::vector<uint32_t> order(infos.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return CompareBrowserNodes(infos[a], infos[b]) < 0; });
  for (const uint32_t i : order) {
    TVirtualNode* node = AddNode(parent, std::move(infos[i]));
    // Marked without looking inside, so a folder can be opened before anything in it was read.
    if (folders[i]) fTree->SetHasChildren(node, true);
    UpdateNodeHeight(node);
  }
  // Rows that were there before the listing take their places among the new ones.
  if (hadChildren) fTree->Sort(parent);
  fTree->EndUpdate();

  if (aborted) {
    if (parentInfo) {
      // Taking the mark off lets the next opening read the folder again; InitChildren first
      // deletes the rows that stayed.
      parentInfo->Flags &= uint8_t(~kSBChildrenRead);
      parent->ChildrenInitialized = false;
    }
    fLastMessage = "Search canceled";
  } else if (owner->Children.empty()) {
    fLastMessage = "Directory is empty !";
  } else if (found > 9) {
    // The count is of files alone: ten are reported, nine or fewer leave the message empty.
    fLastMessage = "Found " + std::to_string(found) + " files";
  } else {
    fLastMessage.clear();
  }
  return fLastMessage;
}

// Returns null when the folder's side file hides it.
TVirtualNode* TBrowserTreeModel::AddRootFolder(const std::string& path, const std::string& name, bool withTip) {
  TSBNodeInfo info;
  info.Kind = kSBKindFolder;
  info.Name = name;
  info.Path = WithoutTrailingSlash(path);
  info.Color = SBColor(2);
  info.Icon = 23;
  info.SortBy = Options.SortMode;
  // The folder is its own limit, though its side file lies beside it. For "/x/Projects" that file
  // must therefore name a picture as "Projects/a.png"; plain "a.png" means "/x/a.png" and is
  // refused.
  info.Root = std::make_shared<const std::string>(info.Path);
  if (!ReadNodeInfoFile(info, Options)) return nullptr;
  // Set after the side file was read, so the path takes the place of a tip given there.
  if (withTip) info.Tip = info.Path;
  TVirtualNode* node = AddNode(nullptr, std::move(info));
  fTree->SetHasChildren(node, true);
  UpdateNodeHeight(node);
  return node;
}

void TBrowserTreeModel::BuildRoots(const std::string& patchesFolder, const std::vector<TExtraFolder>& extraFolders,
                                   const std::string& projectsFolder, const std::string& backupFolder,
                                   const std::string& databaseFolder) {
  fTree->BeginUpdate();
  // Frees the old rows through FreeNode, which also resets the two root pointers.
  fTree->Clear();
  // With a null parent the patches folder gets no row of its own: its contents become top-level
  // rows.
  ReadFolder(patchesFolder, nullptr);
  for (auto it = extraFolders.rbegin(); it != extraFolders.rend(); ++it) {
    const std::string path = WithoutTrailingSlash(it->Path);
    if (path.empty()) continue;
    std::string name = it->Name;
    // An unnamed folder shows the last part of its path, and "/", which has no such part, shows
    // the path itself.
    if (name.empty()) name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = path;
    AddRootFolder(path, name, true);
  }
  AddRootFolder(projectsFolder, "Projects", false);
  AddRootFolder(backupFolder, "Backup", false);
  // The plugin database is the user's (the program folder is only read): shown before it exists,
  // since opening it makes it.
  if (!databaseFolder.empty()) AddRootFolder(databaseFolder, "Plugin database", false);
  const auto special = [&](int8_t kind, const char* name, const char* tip, int32_t color, uint8_t group, uint16_t icon) {
    TSBNodeInfo info;
    info.Kind = kind;
    info.Name = name;
    info.Tip = tip;
    info.Color = SBColor(color);
    // With grouping on, the project's 64 puts it before the recent files' 32, and both before
    // folders with a lower group. With grouping off they are sorted among the others.
    info.SortGroup = Options.GroupSort ? group : 0;
    info.Icon = icon;
    info.SortBy = Options.SortMode;
    TVirtualNode* node = AddNode(nullptr, std::move(info));
    UpdateNodeHeight(node);
    // These rows are four pixels higher than UpdateNodeHeight made them, so the order of the two
    // calls matters.
    fTree->SetNodeHeight(node, node->NodeHeight + 4);
    fTree->SetHasChildren(node, true);
    return node;
  };
  fProjectRoot = special(kSBKindProject, "Current project", "Details about current project", 4, 64, 25);
  fRecentRoot = special(kSBKindRecent, "Recent files", "History of used files", 5, 32, 26);
  fTree->Sort(nullptr);
  fTree->EndUpdate();
  fTree->SetOffsetY(0);
}

// Returns the message of the listing, if there is one. A branch already marked as read is left
// alone, so calling this again costs nothing; reading it anew needs the mark taken off first.
std::string TBrowserTreeModel::InitChildren(TVirtualNode* node) {
  TSBNodeInfo* info = Info(node);
  if (!info || !IsSBFolderKind(info->Kind) || (info->Flags & kSBChildrenRead)) return std::string();
  // Opening the plugin database's folder makes sure the database exists: the scanner fills a
  // missing one on its own thread, and the browser is read again once it is written.
  if (info->Path + "/" == PluginDatabaseFolder())
    ScanIfNoDatabase(kScanThreaded, [] { RequestGUIUpdate(TRefresh::Browser); });
  if (info->Kind == kSBKindRecent) {
    FillRecentFiles(node);
    return std::string();
  }
  // The project branch is filled by its owner; a folder is read.
  if (info->Kind == kSBKindProject || info->Kind == kSBKindPlugin) {
    // The mark is not set here: unless the handler sets kSBChildrenRead, it is called again the
    // next time.
    if (OnInitOwnedNode) OnInitOwnedNode(node);
    return std::string();
  }
  if (info->Kind != kSBKindFolder) return std::string();
  // What a cancelled listing left is read anew.
  if (!node->Children.empty()) fTree->DeleteChildren(node);
  return ReadFolder(info->Path + "/", node);
}

// The case rule must agree with FindNode's. PushRecentFile relies on this comparison to drop
// doubles.
bool SameBrowserPath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  if (a.starts_with("/-") || b.starts_with("/-")) return UpperCaseAscii(a) == UpperCaseAscii(b);
  return a == b;
}

// Walks on from start to the end of the tree, so start is a place to begin and not a limit. For
// "/p/Drums/Kick.wav" the row "/p/Drums" is passed, and opened when expand is set, before the
// file's own row is found. lastPrefix receives the last row that fitted, which a caller can use
// when the full path is not there.
TVirtualNode* TBrowserTreeModel::FindNode(const std::string& path, TVirtualNode* start, bool expand,
                                          TVirtualNode** lastPrefix) {
  // Real paths compare as the file system does; the virtual ones ("/-101/0/...") ignore case.
  const bool caseBlind = path.starts_with("/-");
  const std::string wanted = caseBlind ? UpperCaseAscii(path) : path;
  TVirtualNode* found = nullptr;
  if (lastPrefix) *lastPrefix = nullptr;
  fTree->BeginUpdate();
  for (TVirtualNode* node = start ? start : fTree->GetFirst(); node; node = fTree->GetNext(node)) {
    const TSBNodeInfo* info = Info(node);
    if (!info || info->Path.empty() || info->Path.size() > wanted.size()) continue;
    const std::string own = caseBlind ? UpperCaseAscii(info->Path) : info->Path;
    if (wanted.compare(0, own.size(), own) != 0) continue;
    // A folder on the way ends at a "/": "Effect" is not on the way to "Effects".
    if (own.size() < wanted.size() && own.back() != '/' && wanted[own.size()] != '/') continue;
    // Opening reads the folder; the walk goes on into what it read.
    if (expand && IsSBFolderKind(info->Kind)) fTree->SetExpanded(node, true);
    if (lastPrefix) *lastPrefix = node;
    // A prefix as long as the wanted path is the path itself.
    if (own.size() == wanted.size()) found = node;
  }
  fTree->EndUpdate();
  return found;
}

void TBrowserTreeModel::FillRecentFiles(TVirtualNode* root) {
  TSBNodeInfo* rootInfo = Info(root);
  if (!rootInfo) return;
  std::vector<std::string>& list = RecentFiles();
  std::error_code ec;
  // Works on the program-wide list, so entries whose files are gone also vanish from the list file
  // when EndRecentFiles sees the change. A failing test counts as gone.
  std::erase_if(list, [&](const std::string& entry) { return !std::filesystem::exists(entry, ec); });
  fTree->BeginUpdate();
  // A refill would otherwise show the old rows a second time.
  fTree->DeleteChildren(root);
  for (const std::string& entry : list) {
    const std::string name = std::filesystem::path(entry).filename().string();
    TSBNodeInfo info;
    uint16_t icon = 0;
    info.Kind = BrowserFileKind(UpperCaseAscii(ExtensionOf(name)), Options.ShowUnknownTypes, &icon);
    // Skips the row but keeps the list entry, which shows again once unknown types are switched
    // on.
    if (info.Kind == 0) continue;
    info.Name = name;
    info.Path = entry;
    info.Color = SBColor(1);
    info.SortBy = rootInfo->SortBy;
    // A side file's pictures stay inside the file's own folder.
    info.Root = std::make_shared<const std::string>(WithoutTrailingSlash(FolderOf(entry)));
    if (!ReadNodeInfoFile(info, Options)) continue;
    UpdateNodeHeight(AddNode(root, std::move(info)));
  }
  // Keeps InitChildren from filling the branch again on the next opening.
  rootInfo->Flags |= kSBChildrenRead;
  // Newest first: the branch is not sorted.
  fTree->EndUpdate();
}

}  // namespace kw
