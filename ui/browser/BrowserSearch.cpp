/*
 * Turns the search text into terms and walks the browser's tree row by row until one fits.
 * BuildSearchQuery parses the text, SearchNamesMatch tests a row's names, and Search drives the
 * walk through SearchNext and SearchPrevious, which read disk folders on the way through
 * EnterFolder. StartSearch keeps text, folder and mode in the form, so a later Search with another
 * direction goes on from the focused row under the same settings. The walk ends at a match, at an
 * abort, or when it runs out of rows after its one restart.
 */
#include "ui/browser/BrowserSearch.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/AllTools.h"
#include "core/MsgForm.h"
#include "core/UserQuestions.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/QuickTree.h"
#include "platform/MessageBox.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {
// Compared with the upper-cased query, so it has to stay in upper case itself.
constexpr const char* kRudeQuery = "STUPID BROWSER";
constexpr const char* kRudeReply = "Error|Find it yourself, then.";
}  // namespace

// Terms of one group are alternatives, and the groups are joined by AND. A smart "kick OR snare
// 909" gives KICK in group 0, SNARE in group 0 and 909 in group 1: either drum, and 909.
TSearchQuery BuildSearchQuery(const std::string& query, bool smart) {
  TSearchQuery result;
  const std::string upper = UpperCaseAscii(query);
  if (upper == kRudeQuery) {
    result.Rude = true;
    return result;
  }
  if (!smart) {
    // Quotes, blanks and wildcards have no meaning here: the whole text is one term without a
    // mask.
    result.Terms.push_back({std::string(), upper, 0});
    result.GroupCount = 1;
    return result;
  }
  result.SkipProject = true;
  int32_t group = 0;
  std::string rest = upper;
  while (!rest.empty()) {
    // A word ends at a blank, a quoted phrase at its closing quote; without an end the word
    // takes the rest of the text.
    char end = ' ';
    if (rest[0] == '"') {
      rest.erase(0, 1);
      end = '"';
    }
    const size_t at = rest.find(end);
    const std::string word = rest.substr(0, at);
    rest.erase(0, at == std::string::npos ? rest.size() : at + 1);
    // Two blanks in a row, or the blank after a closing quote, give an empty word, and an empty
    // text would match any name. AND needs no action because a new word opens a new group anyway.
    if (word.empty() || word == "AND") continue;
    if (word == "OR") {
      // One group back makes the next word an alternative to the word before; a leading OR stays
      // at group 0.
      group = std::max(group - 1, 0);
      continue;
    }
    // The word also stays a term. Rows of the project branch meet it through their parent's name,
    // "Current project".
    if (word == "PROJECT") result.SkipProject = false;
    TSearchTerm term;
    // The added stars let a mask match inside a name as a plain word does: KICK*01 becomes
    // *KICK*01*.
    if (word.find_first_of("*?[") != std::string::npos) term.Mask = "*" + word + "*";
    else term.Text = word;
    term.Group = group++;
    result.Terms.push_back(std::move(term));
  }
  result.GroupCount = result.Terms.empty() ? 0 : result.Terms.back().Group + 1;
  return result;
}

// Hits are summed over the names, so one row may meet its groups through different names: "drums
// kick" finds Kick.wav inside Drums. A query without groups would match anything, which is why
// Search turns away one without terms.
bool SearchNamesMatch(const TSearchQuery& query, const std::vector<const std::string*>& names,
                      std::vector<int32_t>& counts) {
  counts.assign(size_t(query.GroupCount), 0);
  std::string upper;
  for (const std::string* name : names) {
    upper.clear();
    for (const TSearchTerm& term : query.Terms) {
      bool hit;
      if (!term.Mask.empty()) {
        hit = ::fnmatch(term.Mask.c_str(), name->c_str(), FNM_CASEFOLD) == 0;
      } else {
        if (upper.empty()) upper = UpperCaseAscii(*name);
        hit = upper.find(term.Text) != std::string::npos;
      }
      if (hit) ++counts[size_t(term.Group)];
    }
  }
  return std::all_of(counts.begin(), counts.end(), [](int32_t c) { return c > 0; });
}

std::string SearchReport(int32_t count, bool found) {
  return std::string(found ? "^c" : "^e") + "Browsed " + std::to_string(count) + " item" + (count >= 2 ? "s" : "") +
         ", " + (found ? "found one" : "found nothing");
}

// ---- the walk ----------------------------------------------------------------------------------

namespace {

// A row counts as inside itself, so the search folder is tested along with its contents.
bool Within(const TVirtualNode* node, const TVirtualNode* folder) {
  for (const TVirtualNode* n = node; n; n = n->Parent)
    if (n == folder) return true;
  return false;
}

}  // namespace

// Device and inode tell whether the link leads to a folder above it, whatever path it is written
// with. Rows that are not links are answered by the lstat alone.
bool TSampleListForm::LinksToAncestor(TVirtualNode* node) {
  const TSBNodeInfo* info = fModel->Info(node);
  struct stat own {};
  if (!info || ::lstat(info->Path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return false;
  // A link that leads nowhere is treated like a loop, so it is not read.
  if (::stat(info->Path.c_str(), &own) != 0) return true;
  for (TVirtualNode* p = node->Parent; p; p = p->Parent) {
    const TSBNodeInfo* up = fModel->Info(p);
    struct stat st {};
    if (up && up->Kind == kSBKindFolder && ::stat(up->Path.c_str(), &st) == 0 && st.st_dev == own.st_dev &&
        st.st_ino == own.st_ino)
      return true;
  }
  return false;
}

bool TSampleListForm::EnterFolder(TVirtualNode* node) {
  const TSBNodeInfo* info = fModel->Info(node);
  // A disk folder is read when the walk enters it; a link back to one of its own parents is
  // not entered, so the walk ends.
  if (info && info->Kind == kSBKindFolder && !(info->Flags & kSBChildrenRead) && !LinksToAncestor(node)) {
    fModel->InitChildren(node);
    node->ChildrenInitialized = true;
  }
  return !node->Children.empty();
}

// Tree order: the first child, else the next sibling, else the next sibling of the nearest
// ancestor that has one; null after the last row.
TVirtualNode* TSampleListForm::SearchNext(TVirtualNode* node) {
  if (EnterFolder(node)) return node->Children.front().get();
  TVirtualNode* root = SBTree->RootNode();
  for (TVirtualNode* n = node; n && n != root; n = n->Parent) {
    TVirtualNode* p = n->Parent;
    if (p && n->Index + 1 < p->ChildCount()) return p->Children[n->Index + 1].get();
  }
  return nullptr;
}

TVirtualNode* TSampleListForm::SearchLast(TVirtualNode* node) {
  while (node && EnterFolder(node)) node = node->Children.back().get();
  return node;
}

// The mirror of SearchNext: the row before is the deepest last row under the previous sibling, or
// the parent when there is no such sibling.
TVirtualNode* TSampleListForm::SearchPrevious(TVirtualNode* node) {
  TVirtualNode* p = node->Parent;
  if (node->Index == 0) return p == SBTree->RootNode() ? nullptr : p;
  return SearchLast(p->Children[node->Index - 1].get());
}

void TSampleListForm::StartSearch(const std::string* query, TVirtualNode* folder, bool smart) {
  std::string text = query ? *query : SearchText;
  // Cancelling the box leaves the stored search as it was.
  if (!query && !EditName(-1, -1, smart ? "Smart search for" : "Search for", 0, 25, text)) return;
  SearchText = text;
  SearchFolder = folder;
  SmartSearch = smart;
  // 2 starts afresh instead of from the focused row, and being positive it walks forward.
  Search(2);
}

void TSampleListForm::SearchInSelectedFolder() {
  TVirtualNode* node = SBTree->FocusedNode();
  // A row without children stands for the folder it lies in, except at the top level, where it is
  // searched alone.
  if (node && !node->HasChildren && node->Children.empty() && node->Parent != SBTree->RootNode()) node = node->Parent;
  StartSearch(nullptr, node, true);
}

bool TSampleListForm::Search(int32_t direction) {
  if (SearchText.empty()) return false;
  const TSearchQuery query = BuildSearchQuery(SearchText, SmartSearch);
  if (query.Rude) {
    MsgBox(kRudeReply, MB_ICONHAND);
    return false;
  }
  if (query.Terms.empty()) return false;

  TWaitCursorScope wait;
  Hint("Searching for: " + SearchText);
  TVirtualNode* root = SBTree->RootNode();
  TVirtualNode* project = fModel->ProjectRoot();
  const bool backward = direction < 0;
  auto step = [&](TVirtualNode* n) { return backward ? SearchPrevious(n) : SearchNext(n); };
  auto first = [&]() -> TVirtualNode* { return root->Children.empty() ? nullptr : root->Children.front().get(); };

  SBTree->BeginUpdate();
  TVirtualNode* node = nullptr;
  TVirtualNode* focused = SBTree->FocusedNode();
  if (direction != 2 && focused) node = step(focused);
  // A step that leaves the search folder begins again in it at once, and that uses up the restart.
  if (node && SearchFolder && !Within(node, SearchFolder)) node = nullptr;
  bool wrapped = false;
  if (!node) {
    wrapped = true;
    node = SearchFolder ? SearchFolder : first();
  }
  int32_t tested = 0;
  TVirtualNode* found = nullptr;
  std::vector<const std::string*> names;
  std::vector<int32_t> counts;
  for (;;) {
    // The project's own row is still tested; from inside the branch the walk jumps to the
    // top-level neighbour, or to null at the tree's end, which the next test handles.
    if (query.SkipProject && project && node && node != project && Within(node, project)) {
      const uint32_t at = project->Index;
      node = backward ? (at > 0 ? SearchLast(root->Children[at - 1].get()) : nullptr)
                      : (at + 1 < root->ChildCount() ? root->Children[at + 1].get() : nullptr);
    }
    if (!node || (SearchFolder && !Within(node, SearchFolder))) {
      if (wrapped) break;
      wrapped = true;
      // Backward, the walk starts again at the last row in tree order.
      if (SearchFolder) node = backward ? SearchLast(SearchFolder) : SearchNext(SearchFolder);
      else node = backward ? SearchLast(root->Children.empty() ? nullptr : root->Children.back().get()) : first();
      continue;
    }
    ++tested;
    if (fModel->AbortRequested && fModel->AbortRequested()) break;
    names.clear();
    // The names are borrowed from the node records, so no folder may be read or row freed before
    // the match is done.
    for (TVirtualNode* n = node; n && n != root; n = SmartSearch ? n->Parent : nullptr)
      if (const TSBNodeInfo* info = fModel->Info(n)) names.push_back(&info->Name);
    if (SearchNamesMatch(query, names, counts)) {
      found = node;
      break;
    }
    node = step(node);
  }
  SBTree->EndUpdate();

  if (found) {
    // The found row may lie in closed folders, which are opened up to the top so that it can be
    // shown.
    for (TVirtualNode* p = found->Parent; p && p != root; p = p->Parent)
      if (!p->Expanded) SBTree->SetExpanded(p, true);
    SBTree->SetFocusedNode(found);
    MakeRowVisible(found);
    SBTree->Invalidate();
  }
  Hint(SearchReport(tested, found != nullptr));
  return found != nullptr;
}

}  // namespace kw
