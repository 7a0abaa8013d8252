// The growable lists used throughout the engine: TQuickList, an array of pointers, and
// TBufList, an array of fixed-size records that the list owns and reuses. Neither checks
// indices and neither locks: a list shared between threads is guarded by its owner's lock.
#pragma once

#include <cstdint>

namespace kw {

class TCustomQuickList {
 public:
  // KeepOrder decides how Delete closes the gap: shift the tail down, or move the last
  // item into the hole (constant time).
  explicit TCustomQuickList(bool KeepOrder);
  virtual ~TCustomQuickList();
  TCustomQuickList(const TCustomQuickList&) = delete;
  TCustomQuickList& operator=(const TCustomQuickList&) = delete;

  virtual void SetCapacity(int NewCapacity) = 0;
  // Slots that become used hold undefined pointers (TQuickList) or records (TBufList).
  virtual void SetCount(int NewCount) = 0;

  // Empties the list and frees the array.
  void Clear();

  void* Get(int Index) const { return FItems[Index]; }
  void Put(int Index, void* Item) { FItems[Index] = Item; }

  void Add(void* Item) {
    if (FCount == FCapacity) Grow();
    FItems[FCount++] = Item;
  }
  // Index = Count appends.
  void Insert(int Index, void* Item);
  // Virtual so that Remove and Move keep a TBufList's records intact.
  virtual void Delete(int Index);
  // Takes the item at From out and inserts it at To.
  void Move(int From, int To);
  // First index holding Item, or -1.
  int IndexOf(const void* Item) const;
  // Deletes the first occurrence of Item; returns its former index or -1.
  int Remove(const void* Item);
  // Capacity + 16 while Capacity <= 64, else Capacity + Capacity / 4.
  void Grow();

  void** Items() const { return FItems; }
  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  bool KeepOrder() const { return FKeepOrder; }

 protected:
  void** FItems = nullptr;
  int FCount = 0;
  int FCapacity = 0;
  bool FKeepOrder;
};

// A list of plain pointers (or integers stored in pointer slots) that it does not own.
class TQuickList : public TCustomQuickList {
 public:
  explicit TQuickList(bool KeepOrder) : TCustomQuickList(KeepOrder) {}
  ~TQuickList() override;

  // Keeps the contents up to the smaller size; does not touch Count.
  void SetCapacity(int NewCapacity) override;
  void SetCount(int NewCount) override;

  // The items typed as integers.
  int32_t GetI(int Index) const {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(FItems[Index]));
  }
  void PutI(int Index, int32_t Value) {
    FItems[Index] = reinterpret_cast<void*>(static_cast<intptr_t>(Value));
  }
};

// A list of owned records of ItemSize bytes. Deleted records stay allocated beyond Count
// and are handed out again by Add and Insert with their old contents, so a list refilled
// every block allocates only while it grows.
class TBufList : public TCustomQuickList {
 public:
  TBufList(int ItemSize, bool KeepOrder);
  ~TBufList() override;

  // Frees the records of the slots dropped; new slots start empty.
  void SetCapacity(int NewCapacity) override;
  // Gives every used slot a record.
  void SetCount(int NewCount) override;

  // A new uninitialised record of ItemSize bytes.
  void* NewItem() const;
  // Appends a record (reused when possible) and returns it.
  void* Add();
  // Inserts a record at Index (reused when possible) and returns it.
  void* Insert(int Index);
  // The deleted record moves just beyond Count, ready for the next Add.
  void Delete(int Index) override;

  int ItemSize() const { return FItemSize; }

 private:
  static void FreeItem(void* Item);
  int FItemSize;
};

// Dest becomes a pointer-by-pointer copy of Source. The destination is a TQuickList: a
// TBufList destination would end up sharing records it then frees.
void CopyQuickList(const TCustomQuickList& Source, TQuickList& Dest);

}  // namespace kw
