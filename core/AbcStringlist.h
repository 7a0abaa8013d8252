// Lists of texts kept sorted by their own binary-search insertion, each text with an attached
// object: TAbcStringlist compares (and may store) texts upper-cased; TSortedObjectList keeps
// names as given, finds them ignoring case, and owns the objects.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Duplicates.h"

namespace kw {

class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TAbcStringlist {
 public:
  TAbcStringlist() = default;
  virtual ~TAbcStringlist() = default;

  // The index of the new item; -1 for an empty text or an ignored duplicate. A duplicate
  // raises EStringListError under TDuplicates::Error and the list stays as it was.
  int AddSorted(const std::string& text);
  // AddSorted, then the object is attached when the index is >= 0 (else the caller keeps it).
  int AddSortedObject(const std::string& text, void* object);
  // The index of an item equal to the key, or -1.
  int FindSorted(const std::string& text) const;
  // With true every item is upper-cased (objects stay attached).
  void SetUpperCaseItems(bool flag);
  bool GetUpperCaseItems() const { return UpperCaseItems; }

  int Count() const { return static_cast<int>(Items.size()); }
  const std::string& Strings(int index) const { return Items[static_cast<size_t>(index)].Text; }
  void* Objects(int index) const { return Items[static_cast<size_t>(index)].Object; }
  void SetObject(int index, void* object) { Items[static_cast<size_t>(index)].Object = object; }
  void Delete(int index);
  void Clear() { Items.clear(); }

  bool IgnoreCase = true;  // keys are compared upper-cased
  TDuplicates Duplicates = TDuplicates::Ignore;

 private:
  struct TItem {
    std::string Text;
    void* Object = nullptr;
  };
  bool UpperCaseItems = true;  // items are stored upper-cased
  std::vector<TItem> Items;

  // The binary search shared by AddSorted and FindSorted: the index where the key is or
  // belongs, and whether an equal item sits there.
  int Search(const std::string& key, bool& equal) const;
};

// Names with owned objects (of class T), found ignoring case, each name once.
template <class T>
class TSortedObjectList {
 public:
  TSortedObjectList() { List.SetUpperCaseItems(false); }
  virtual ~TSortedObjectList() { Clear(); }
  TSortedObjectList(const TSortedObjectList&) = delete;
  TSortedObjectList& operator=(const TSortedObjectList&) = delete;

  // The index, or -1 for a name already present: then the caller keeps the object.
  int Add(const std::string& name, T* object) { return List.AddSortedObject(name, object); }
  int IndexOf(const std::string& name) const { return List.FindSorted(name); }
  int Count() const { return List.Count(); }
  T* Objects(int index) const { return static_cast<T*>(List.Objects(index)); }
  const std::string& Names(int index) const { return List.Strings(index); }
  // Ignored outside 0..Count - 1; the object is freed when owned.
  void Delete(int index) {
    if (index < 0 || index >= Count()) return;
    T* object = Objects(index);
    List.Delete(index);
    if (object && OwnsObjects) delete object;
  }
  virtual void Clear() {
    if (OwnsObjects)
      for (int i = 0; i < Count(); ++i) delete Objects(i);
    List.Clear();
  }
  void SetCaseOptions(bool upperCaseItems, bool ignoreCase) {
    List.SetUpperCaseItems(upperCaseItems);
    List.IgnoreCase = ignoreCase;
  }

  TAbcStringlist List;
  bool OwnsObjects = true;
};

}  // namespace kw
