/*
 * Implements pointer lists over one malloc'ed slot array, growing it in steps. TBufList adds
 * ownership: slots beyond the count may hold idle records, which Add, Insert and SetCount reuse
 * before allocating. Deleting therefore swaps records around and does not free them; they are
 * freed only when the capacity shrinks, as Clear does.
 */
#include "core/QuickList.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kw {

namespace {

// Resizes a pointer array; a size of 0 frees it.
void** ReallocSlots(void** Slots, int NewCapacity) {
  if (NewCapacity <= 0) {
    std::free(Slots);
    return nullptr;
  }
  void* p = std::realloc(Slots, static_cast<size_t>(NewCapacity) * sizeof(void*));
  // The old array is still valid here and the caller has not yet assigned FItems, so the list
  // keeps its array.
  if (!p) throw std::bad_alloc();
  return static_cast<void**>(p);
}

void MoveSlots(void** Dest, void* const* Source, int Count) {
  // memmove, because Insert and Delete shift within one array and the ranges overlap.
  if (Count > 0) std::memmove(Dest, Source, static_cast<size_t>(Count) * sizeof(void*));
}

}  // namespace

// ---- TCustomQuickList ----

TCustomQuickList::TCustomQuickList(bool KeepOrder) : FKeepOrder(KeepOrder) {}

// The derived destructors clear the list: the array's owner decides how slots are freed.
TCustomQuickList::~TCustomQuickList() = default;

void TCustomQuickList::Clear() {
  // Count goes to 0 before the array is freed, so it does not refer to slots that are gone.
  SetCount(0);
  SetCapacity(0);
}

void TCustomQuickList::Insert(int Index, void* Item) {
  if (FCount == FCapacity) Grow();
  if (Index < FCount) MoveSlots(&FItems[Index + 1], &FItems[Index], FCount - Index);
  FItems[Index] = Item;
  ++FCount;
}

void TCustomQuickList::Delete(int Index) {
  --FCount;
  if (Index < FCount) {
    if (FKeepOrder)
      MoveSlots(&FItems[Index], &FItems[Index + 1], FCount - Index);
    else
      FItems[Index] = FItems[FCount];
  }
}

// To is an index in the list after the removal: moving 0 to 2 in A B C gives B C A when order is
// kept. In a TBufList, Delete parks the record just past the count, and Insert's shift overwrites
// that spare copy, so each record stays in one slot.
void TCustomQuickList::Move(int From, int To) {
  if (From == To) return;
  void* item = FItems[From];
  Delete(From);
  Insert(To, item);
}

int TCustomQuickList::IndexOf(const void* Item) const {
  for (int i = 0; i < FCount; ++i)
    if (FItems[i] == Item) return i;
  return -1;
}

int TCustomQuickList::Remove(const void* Item) {
  int index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

void TCustomQuickList::Grow() {
  // Capacities run 16, 32, 48, 64, 80, 100, 125: fixed steps first, then a quarter more.
  SetCapacity(FCapacity <= 64 ? FCapacity + 16 : FCapacity + FCapacity / 4);
}

// ---- TQuickList ----

TQuickList::~TQuickList() { Clear(); }

void TQuickList::SetCapacity(int NewCapacity) {
  if (NewCapacity == FCapacity) return;
  FItems = ReallocSlots(FItems, NewCapacity);
  FCapacity = NewCapacity;
}

void TQuickList::SetCount(int NewCount) {
  if (NewCount > FCapacity) SetCapacity(NewCount);
  FCount = NewCount;
}

// ---- TBufList ----

TBufList::TBufList(int ItemSize, bool KeepOrder)
    : TCustomQuickList(KeepOrder), FItemSize(ItemSize) {}

// Clear must run here, since its virtual calls would no longer reach this class from the base
// destructor.
TBufList::~TBufList() { Clear(); }

void* TBufList::NewItem() const {
  void* p = std::malloc(FItemSize > 0 ? static_cast<size_t>(FItemSize) : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void TBufList::FreeItem(void* Item) { std::free(Item); }

void TBufList::SetCapacity(int NewCapacity) {
  if (NewCapacity == FCapacity) return;
  // Dropped slots are cleared as they are freed, so a failed reallocation leaves no
  // dangling record behind.
  for (int i = NewCapacity; i < FCapacity; ++i) {
    FreeItem(FItems[i]);
    FItems[i] = nullptr;
  }
  FItems = ReallocSlots(FItems, NewCapacity);
  // Null marks a slot without a record, which Add, Insert and SetCount test for, so new slots must
  // not hold garbage.
  if (NewCapacity > FCapacity)
    std::memset(&FItems[FCapacity], 0,
                static_cast<size_t>(NewCapacity - FCapacity) * sizeof(void*));
  FCapacity = NewCapacity;
}

void TBufList::SetCount(int NewCount) {
  if (NewCount > FCapacity) SetCapacity(NewCount);
  // Lowering the count frees nothing. The count is set last, so if NewItem throws, it is unchanged
  // and records already made wait as spares.
  for (int i = FCount; i < NewCount; ++i)
    if (!FItems[i]) FItems[i] = NewItem();
  FCount = NewCount;
}

void* TBufList::Add() {
  if (FCount == FCapacity) Grow();
  // Taken after Grow, which may move the array and would leave an earlier reference dangling.
  void*& slot = FItems[FCount];
  if (!slot) slot = NewItem();
  ++FCount;
  return slot;
}

void* TBufList::Insert(int Index) {
  if (FCount == FCapacity) Grow();
  // Make sure of the spare record before anything moves, so a failed allocation leaves
  // the list as it was.
  if (!FItems[FCount]) FItems[FCount] = NewItem();
  if (Index < FCount) {
    // The shift overwrites the spare's slot, so its pointer is saved first and then placed in the
    // gap.
    void* spare = FItems[FCount];
    MoveSlots(&FItems[Index + 1], &FItems[Index], FCount - Index);
    FItems[Index] = spare;
  }
  ++FCount;
  return FItems[Index];
}

void TBufList::Delete(int Index) {
  --FCount;
  if (Index < FCount) {
    // Saved before the gap is closed over it. Deleting index 0 of A B C leaves B C in use with A
    // as the spare, or C B when order is not kept.
    void* deleted = FItems[Index];
    if (FKeepOrder) {
      MoveSlots(&FItems[Index], &FItems[Index + 1], FCount - Index);
    } else {
      FItems[Index] = FItems[FCount];
    }
    FItems[FCount] = deleted;
  }
}

// ---- CopyQuickList ----

void CopyQuickList(const TCustomQuickList& Source, TQuickList& Dest) {
  if (&Source == &Dest) return;
  // Sets the count first so that Dest has room for the copy; its old pointers are simply
  // overwritten.
  Dest.SetCount(Source.Count());
  MoveSlots(Dest.Items(), Source.Items(), Source.Count());
}

}  // namespace kw
