/*
 * Keeps a doubly linked list with a pointer to its middle node, so a walk can start there as well
 * as at either end. InsertBefore links a node, fixes the ends and count, then has UpdateMiddle
 * recentre. FindOrAddTime chooses the position by time, and FindTime relies on that order to stop
 * early.
 */
#include "song/MidList.h"

#include <initializer_list>

namespace kw {

// The concrete lists call Clear in their own destructors, because its virtual calls to FreeNode
// and NextOf no longer reach them from here.
TMIDList::~TMIDList() = default;

int32_t TMIDList::IndexOf(const TMIDNode* node) const {
  int32_t i = 0;
  for (TMIDNode* n = FFirst; n; n = NextOf(n), ++i)
    if (n == node) return i;
  return FCount;
}

TMIDNode* TMIDList::NodeAt(int32_t index) const {
  if (index < 0 || index >= FCount) return nullptr;
  TMIDNode* node;
  int32_t at;
  // With 9 nodes and the middle at 4, index 3 is one step from the middle but three from the
  // first, so the walk starts at the middle.
  const int32_t toMiddle = index > FMiddleIndex ? index - FMiddleIndex : FMiddleIndex - index;
  if (index <= toMiddle) {
    node = FFirst, at = 0;
  } else if (FCount - 1 - index <= toMiddle) {
    node = FLast, at = FCount - 1;
  } else {
    node = FMiddle, at = FMiddleIndex;
  }
  while (at < index) node = NextOf(node), ++at;
  while (at > index) node = PrevOf(node), --at;
  return node;
}

void TMIDList::UpdateMiddle(int32_t insertedIndex) {
  if (FCount == 1) {
    FMiddle = FFirst;
    FMiddleIndex = 0;
    return;
  }
  // An insert at or before the middle pushes it one place on. With 3 nodes and the middle at 1,
  // inserting at 0 makes it 2; 4 nodes want 1, so the pointer steps back once.
  if (insertedIndex <= FMiddleIndex) ++FMiddleIndex;
  const int32_t wanted = (FCount - 1) / 2;
  while (FMiddleIndex < wanted) FMiddle = NextOf(FMiddle), ++FMiddleIndex;
  while (FMiddleIndex > wanted) FMiddle = PrevOf(FMiddle), --FMiddleIndex;
}

TMIDNode* TMIDList::InsertBefore(TMIDNode* before) {
  const int32_t index = before ? IndexOf(before) : FCount;
  TMIDNode* node = NewNode();
  TMIDNode* prev = before ? PrevOf(before) : FLast;
  LinkNode(node, prev, before);
  if (!prev) FFirst = node;
  if (!before) FLast = node;
  ++FCount;
  UpdateMiddle(index);
  return node;
}

void TMIDList::Clear() {
  for (TMIDNode* n = FFirst; n;) {
    // The link must be read before the node is freed.
    TMIDNode* next = NextOf(n);
    FreeNode(n);
    n = next;
  }
  FFirst = FMiddle = FLast = nullptr;
  FCount = 0;
  FMiddleIndex = -1;
}

TMIDNode* TMIDList::FindTime(int32_t time) const {
  if (!FFirst) return nullptr;
  for (TMIDNode* n : {FFirst, FMiddle, FLast})
    if (NodeTime(n) == time) return n;
  const bool back = time < NodeTime(FMiddle);
  for (TMIDNode* n = FMiddle; n; n = back ? PrevOf(n) : NextOf(n)) {
    const int32_t t = NodeTime(n);
    if (t == time) return n;
    // Time order means that no match can follow once the walk has passed the wanted time.
    if (back ? t < time : t > time) break;
  }
  return nullptr;
}

TMIDNode* TMIDList::FindOrAddTime(int32_t time) {
  if (TMIDNode* found = FindTime(time)) return found;
  TMIDNode* later = FFirst;
  while (later && NodeTime(later) <= time) later = NextOf(later);
  TMIDNode* node = InsertBefore(later);
  std::memcpy(node->Entry, &time, 4);
  return node;
}

void TMIDNextPrevList::LinkNode(TMIDNode* node, TMIDNode* prev, TMIDNode* next) {
  node->Prev = prev;
  node->Next = next;
  if (prev) prev->Next = node;
  if (next) next->Prev = node;
}

}  // namespace kw
