// The browser's tree model: the record behind every row, the recognised file types, the
// colours, the side files that decorate a row, the order of the rows, and the reading of one
// folder (and of the top level) into nodes of a tree. The window paints and drives it; all of
// it works on a tree without a window, so tests call it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/WaitMsgInfo.h"

namespace kw {

class TObject;
class TVirtualDrawTree;
struct TVirtualNode;

// Node kinds: 1..27 files of a known type, -1..-5 project items; every kind at or below
// -100 is folder-like (drawn as a folder, sorted before items, opened lazily).
constexpr int8_t kSBKindUnknownFile = 27;
constexpr int8_t kSBKindFolder = -100;
constexpr int8_t kSBKindProject = -101;
constexpr int8_t kSBKindRecent = -120;
// The rows of the current project's branch.
constexpr int8_t kSBKindPianoRoll = -1;
constexpr int8_t kSBKindAutomation = -2;
constexpr int8_t kSBKindRemoteLink = -3;
constexpr int8_t kSBKindParam = -4;
constexpr int8_t kSBKindUndoItem = -5;
constexpr int8_t kSBKindPattern = -102;
constexpr int8_t kSBKindRemoteControl = -103;
constexpr int8_t kSBKindGenerators = -104;
constexpr int8_t kSBKindEffects = -105;
constexpr int8_t kSBKindPlugin = -106;
constexpr int8_t kSBKindPatterns = -107;
constexpr int8_t kSBKindHistory = -108;
inline bool IsSBFolderKind(int32_t kind) { return kind <= -100; }

// Flag bits of a node.
constexpr uint8_t kSBChildrenRead = 1;
constexpr uint8_t kSBOwnsPicture = 2;

// The data of one browser row. The tree's node data holds a pointer to it; the owner frees it
// through the tree's free-node event.
struct TSBNodeInfo {
  std::string Name;
  std::string Path;         // full path (folders without a trailing "/") or the virtual path
  std::string Tip;
  std::string PreviewFile;  // from the side file
  std::string PictureFile;  // the side file's image, checked to lie inside Root
  int32_t FileTime = 0;     // packed local date (high word) and time (low word) of the file
  int32_t ID = 0;
  uint32_t Color = 0;
  uint16_t Icon = 0;
  int8_t Kind = 0;
  uint8_t Indent = 0;
  uint8_t HeightOffset = 0;
  uint8_t SortGroup = 0;
  uint8_t SortBy = 0;  // of its siblings: 0 name, 1 extension, 2 date
  uint8_t Flags = 0;
  // The folder this node was read under (a top-level folder); side-file paths never leave it.
  std::shared_ptr<const std::string> Root;
};

// The node's record, or null for the tree's root or a node without one.
TSBNodeInfo* SBNodeInfo(TVirtualDrawTree* tree, TVirtualNode* node);

// The colour table: 0 patches folders, 1 files, 2 extra folders, ..., 10 item background.
uint32_t SBColor(int32_t index);
// A file row's icon colour by its icon number (1..kSBIconColours; red in the low byte).
constexpr int32_t kSBIconColours = 48;
uint32_t SBIconColor(int32_t icon);
// A row colour lit by amount: each channel gains luminance x amount / 256, saturating.
uint32_t SBLit(uint32_t colour, int32_t amount);

// Real paths compare as the file system does; the virtual ones ("/-101/0/...") ignore case.
bool SameBrowserPath(const std::string& a, const std::string& b);

// True when the upper-cased extension (".WAV") is one of the named file types.
bool IsBrowserFileExt(const std::string& upperExt);
// The kind and default icon of a file by its upper-cased extension; 0 when the type is not
// shown (unknown types only with showUnknown, as kind 27).
int8_t BrowserFileKind(const std::string& upperExt, bool showUnknown, uint16_t* icon = nullptr);
// The default icon of a kind without an own one (0 when the kind has none).
uint16_t SBDefaultIcon(int32_t kind);

struct TBrowserOptions {
  bool ShowUnknownTypes = false;
  bool GroupSort = true;
  bool ShowImages = false;
  int32_t SizeLevel = 0;  // 0 smallest .. 5
  uint8_t SortMode = 0;
  // Kept with the panes: file names with their extensions, folder icons, opening a folder
  // closes its siblings, only opened top-level folders shown.
  bool ShowExtensions = false;
  bool FolderIcons = true;
  bool OneFolder = false;
  uint8_t OpenedOnly = 0;
};

// The side file of a path: a file's path with its extension replaced by ".nfo" (none for an
// ".nfo" file itself), a folder's path with ".nfo" appended.
std::string SideFileOf(const std::string& path, bool folder);
// A file named in a side file, relative to baseFolder: empty when the name is absolute, or its
// normal form or the place it leads to through symbolic links leaves root.
std::string SideFileTarget(const std::string& baseFolder, const std::string& root, const std::string& name);
// Applies the side file's lines to the record; false when the node is to be hidden.
bool ApplyNodeInfoLines(TSBNodeInfo& info, const std::vector<std::string>& lines, const TBrowserOptions& options);
// Reads the node's side file (none: nothing changes) and applies it.
bool ReadNodeInfoFile(TSBNodeInfo& info, const TBrowserOptions& options);

// The row order: negative when a sorts before b.
int32_t CompareBrowserNodes(const TSBNodeInfo& a, const TSBNodeInfo& b);

// The tree of the browser without its window: node records, the order, and reading folders.
class TBrowserTreeModel {
 public:
  // Takes over the tree's node data, compare and free-node events.
  explicit TBrowserTreeModel(TVirtualDrawTree* tree);
  ~TBrowserTreeModel();

  TBrowserOptions Options;
  // Checked after every entry of a listing: true stops it (Escape or the browser-stop key held).
  std::function<bool()> AbortRequested;
  // Told of every node going away, so that its holders can forget it.
  std::function<void(TVirtualNode*)> OnNodeFreed;
  // The wait hint of the last listing: its text and how many entries it stepped through.
  TWaitMsgInfo WaitMsg;
  // The row height a node gets once it is known to be shown (the window's metrics).
  std::function<int32_t(const TSBNodeInfo&)> RowHeight;

  TVirtualDrawTree* Tree() const { return fTree; }
  TSBNodeInfo* Info(TVirtualNode* node) const { return SBNodeInfo(fTree, node); }
  TVirtualNode* AddNode(TVirtualNode* parent, TSBNodeInfo info);
  // A node inserted before a sibling.
  TVirtualNode* InsertNodeBefore(TVirtualNode* sibling, TSBNodeInfo info);
  // Fills the rows the model does not read itself (the current project's root and its plugin
  // rows) the first time they are opened.
  std::function<void(TVirtualNode*)> OnInitOwnedNode;

  // Reads one folder (with a trailing "/") into children of parent (the top level when null);
  // answers the hint bar's message ("" to clear it).
  std::string ReadFolder(const std::string& folder, TVirtualNode* parent);

  struct TExtraFolder {
    std::string Path;
    std::string Name;
  };
  // Clears the tree and builds the top level: the patches folder's content, the extra folders
  // (last row first), "Projects", "Backup", the user's "Plugin database" (none without a
  // folder), "Current project" and "Recent files".
  void BuildRoots(const std::string& patchesFolder, const std::vector<TExtraFolder>& extraFolders,
                  const std::string& projectsFolder, const std::string& backupFolder,
                  const std::string& databaseFolder = std::string());
  TVirtualNode* ProjectRoot() const { return fProjectRoot; }
  TVirtualNode* RecentRoot() const { return fRecentRoot; }
  // Gives a shown node its height, its virtual path when it has none and its default icon.
  void UpdateNodeHeight(TVirtualNode* node);
  // Reads a folder node's children the first time it is opened; answers the hint bar's message.
  std::string InitChildren(TVirtualNode* node);
  // The node whose path is the given one, walking from start (the first row when null) in tree
  // order; with expand, every folder-like row whose path begins the given one is opened (read)
  // on the way. lastPrefix, when given, gets the last row whose path begins it.
  TVirtualNode* FindNode(const std::string& path, TVirtualNode* start, bool expand, TVirtualNode** lastPrefix = nullptr);
  // Fills the "Recent files" branch from the recent files, newest first; entries whose file is
  // gone leave the list.
  void FillRecentFiles(TVirtualNode* root);
  // The last message ReadFolder answered (for the tree's lazy opening).
  const std::string& LastMessage() const { return fLastMessage; }

 private:
  TVirtualDrawTree* fTree;
  TVirtualNode* fProjectRoot = nullptr;
  TVirtualNode* fRecentRoot = nullptr;
  std::string fLastMessage;
  void FreeNode(TObject* sender, TVirtualNode* node);
  void CompareNodes(TObject* sender, TVirtualNode* a, TVirtualNode* b, int32_t& result);
  void TreeInitChildren(TObject* sender, TVirtualNode* node, uint32_t& count);
  TVirtualNode* AddRootFolder(const std::string& path, const std::string& name, bool withTip);
};

}  // namespace kw
