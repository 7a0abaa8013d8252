/*
 * Keeps an ordered list of items that it owns, and keeps each item's back pointer in step with the
 * list. Joining and leaving both go through TCollectionItem::SetCollection, which calls InsertItem
 * or RemoveItem, so deleting an item also takes it out of the list. Changes end in Update unless
 * fUpdateCount holds them back; the last EndUpdate then reports once for the whole collection.
 */
#include "gui/vcl/Collection.h"

#include <algorithm>

#include "gui/vcl/StringList.h"

namespace kw {

// ---- TCollectionItem ---------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == fCollection) return;
  if (fCollection) fCollection->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int32_t TCollectionItem::Index() const {
  if (!fCollection) return -1;
  auto& items = fCollection->fItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : int32_t(it - items.begin());
}

// The index is the place after the move: in A B C D, moving A to 2 gives B C A D. Too large an
// index means the last place; a negative one is ignored.
void TCollectionItem::SetIndex(int32_t index) {
  const int32_t current = Index();
  if (current < 0 || index < 0 || index == current) return;
  auto& items = fCollection->fItems;
  index = std::min(index, int32_t(items.size()) - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

std::string TCollectionItem::DisplayName() const { return ""; }

void TCollectionItem::Changed(bool allItems) {
  if (fCollection && fCollection->fUpdateCount == 0) fCollection->Update(allItems ? nullptr : this);
}

// ---- TCollection -------------------------------------------------------------------------------

TCollection::TCollection(TItemFactory factory, TPersistent* owner) : fFactory(std::move(factory)), fOwner(owner) {}

// Each item's destructor removes it from fItems, which is what ends the loop. The raised count and
// the empty OnUpdate keep those removals silent.
TCollection::~TCollection() {
  OnUpdate = nullptr;
  ++fUpdateCount;
  while (!fItems.empty()) delete fItems.back();
}

TCollectionItem* TCollection::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return fItems[size_t(index)];
}

// IDs count up and are not reused, so an item that changes collection gets a new one. An item
// inserted by its base constructor is not fully built yet, so Notify and Update may rely only on
// its TCollectionItem part here.
void TCollection::InsertItem(TCollectionItem* item) {
  fItems.push_back(item);
  item->fCollection = this;
  item->fID = fNextID++;
  Notify(item, TCollectionNotification::cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  Notify(item, TCollectionNotification::cnExtracting);
  fItems.erase(std::remove(fItems.begin(), fItems.end(), item), fItems.end());
  item->fCollection = nullptr;
  Changed();
}

TCollectionItem* TCollection::Add() {
  if (!fFactory) return nullptr;
  TCollectionItem* item = fFactory(this);
  // Covers a factory whose item did not insert itself.
  if (item && item->fCollection != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int32_t index) {
  TCollectionItem* item = Add();
  if (item) item->SetIndex(index);
  return item;
}

// A bad index throws before anything changes. Listeners get cnDeleting here, then cnExtracting
// from RemoveItem; Clear sends only the latter.
void TCollection::Delete(int32_t index) {
  TCollectionItem* item = Items(index);
  Notify(item, TCollectionNotification::cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (fItems.empty()) return;
  BeginUpdate();
  while (!fItems.empty()) delete fItems.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int32_t id) const {
  for (TCollectionItem* item : fItems)
    if (item->fID == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++fUpdateCount; }

// An EndUpdate without a BeginUpdate does nothing.
void TCollection::EndUpdate() {
  if (fUpdateCount > 0 && --fUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (fUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem* item) {
  if (OnUpdate) OnUpdate(item);
}

bool TCollection::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCollection*>(source);
  if (!other) return TPersistent::Assign(source);
  BeginUpdate();
  Clear();
  for (TCollectionItem* item : other->fItems)
    if (TCollectionItem* copy = Add()) copy->Assign(item);
  EndUpdate();
  return true;
}

}  // namespace kw
