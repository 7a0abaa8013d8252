// A collection: an owned, ordered list of items of one class (tab columns, status panels,
// bands) whose changes its owner hears about through Update.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/vcl/Component.h"

namespace kw {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return fCollection; }
  // Moves the item to another place in the collection.
  void SetCollection(TCollection* collection);
  int32_t Index() const;
  void SetIndex(int32_t index);
  int32_t ID() const { return fID; }
  virtual std::string DisplayName() const;

 protected:
  // Tells the collection: the whole collection changed, or only this item.
  void Changed(bool allItems);

 private:
  TCollection* fCollection = nullptr;
  int32_t fID = 0;
  friend class TCollection;
};

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
 public:
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  // factory: makes an item of the collection's class and inserts it (its constructor does).
  explicit TCollection(TItemFactory factory, TPersistent* owner = nullptr);
  ~TCollection() override;

  int32_t Count() const { return int32_t(fItems.size()); }
  TCollectionItem* Items(int32_t index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int32_t index);
  void Delete(int32_t index);
  void Clear();
  TCollectionItem* FindItemID(int32_t id) const;
  TPersistent* Owner() const { return fOwner; }

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return fUpdateCount; }

  // Copies a collection of the same item class item by item (items Assign each other).
  bool Assign(const TPersistent* source) override;

  // Told after changes (item: the one item changed; null: the whole collection).
  std::function<void(TCollectionItem* item)> OnUpdate;

 protected:
  virtual void Update(TCollectionItem* item);
  virtual void Notify(TCollectionItem* item, TCollectionNotification action) {}
  void Changed();

 private:
  TItemFactory fFactory;
  TPersistent* fOwner = nullptr;
  std::vector<TCollectionItem*> fItems;
  int32_t fNextID = 0;
  int32_t fUpdateCount = 0;

  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  friend class TCollectionItem;
};

}  // namespace kw
