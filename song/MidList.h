// The tempo and time-signature lists of a MIDI song: doubly linked lists kept in time order,
// with pointers to the first, middle and last node, so that a lookup starts from the nearest
// of the three.
#pragma once

#include <cstdint>
#include <cstring>

namespace kw {

// A node: next, previous and an 8-byte entry.
struct TMIDNode {
  TMIDNode* Next = nullptr;
  TMIDNode* Prev = nullptr;
  uint8_t Entry[8] = {};
};

class TMIDList {
 public:
  TMIDList() = default;
  virtual ~TMIDList();
  TMIDList(const TMIDList&) = delete;
  TMIDList& operator=(const TMIDList&) = delete;

  int32_t Count() const { return FCount; }
  TMIDNode* First() const { return FFirst; }
  TMIDNode* Middle() const { return FMiddle; }
  TMIDNode* Last() const { return FLast; }
  // The node at an index, walked from the nearest of first, middle and last; null outside.
  TMIDNode* NodeAt(int32_t index) const;
  // A new zeroed node linked before `before` (null: at the end).
  TMIDNode* InsertBefore(TMIDNode* before);
  void Clear();

  // Virtual slots, in their order.
  virtual void FreeNode(TMIDNode* node) = 0;
  virtual TMIDNode* NewNode() = 0;
  virtual void LinkNode(TMIDNode* node, TMIDNode* prev, TMIDNode* next) = 0;
  virtual TMIDNode* NextOf(const TMIDNode* node) const = 0;
  virtual TMIDNode* PrevOf(const TMIDNode* node) const = 0;

 protected:
  // The entry's time is its first 32-bit word in both lists.
  static int32_t NodeTime(const TMIDNode* node) {
    int32_t t;
    std::memcpy(&t, node->Entry, 4);
    return t;
  }
  // The node with exactly that time (lists are in time order), or null.
  TMIDNode* FindTime(int32_t time) const;
  // That node, or a new one (time set) before the first node with a later time.
  TMIDNode* FindOrAddTime(int32_t time);

 private:
  TMIDNode* FFirst = nullptr;
  TMIDNode* FMiddle = nullptr;  // the node at (count - 1) div 2
  TMIDNode* FLast = nullptr;
  int32_t FCount = 0;
  int32_t FMiddleIndex = -1;

  void UpdateMiddle(int32_t insertedIndex);
  int32_t IndexOf(const TMIDNode* node) const;
};

class TMIDNextPrevList : public TMIDList {
 public:
  void LinkNode(TMIDNode* node, TMIDNode* prev, TMIDNode* next) override;
  TMIDNode* NextOf(const TMIDNode* node) const override { return node ? node->Next : nullptr; }
  TMIDNode* PrevOf(const TMIDNode* node) const override { return node ? node->Prev : nullptr; }
};

struct TMidTempo {
  int32_t Time;
  int32_t Tempo;  // whole beats per minute
};

struct TMidTimeSig {
  int32_t Time;
  uint8_t Numerator;
  uint8_t Denominator;    // the real denominator: 2, 4, 8 ...
  uint8_t Clocks;         // MIDI clocks per metronome click
  uint8_t ThirtySeconds;  // 32nd notes per quarter
};
static_assert(sizeof(TMidTempo) == 8 && sizeof(TMidTimeSig) == 8);

class TMidTempoList : public TMIDNextPrevList {
 public:
  ~TMidTempoList() override { Clear(); }
  void FreeNode(TMIDNode* node) override { delete node; }
  TMIDNode* NewNode() override { return new TMIDNode(); }
  static TMidTempo* Entry(TMIDNode* node) { return node ? reinterpret_cast<TMidTempo*>(node->Entry) : nullptr; }
  TMidTempo* Find(int32_t time) const { return Entry(FindTime(time)); }
  TMidTempo* FindOrAdd(int32_t time) { return Entry(FindOrAddTime(time)); }
};

class TMidTimeSigList : public TMIDNextPrevList {
 public:
  ~TMidTimeSigList() override { Clear(); }
  void FreeNode(TMIDNode* node) override { delete node; }
  TMIDNode* NewNode() override { return new TMIDNode(); }
  static TMidTimeSig* Entry(TMIDNode* node) {
    return node ? reinterpret_cast<TMidTimeSig*>(node->Entry) : nullptr;
  }
  TMidTimeSig* Find(int32_t time) const { return Entry(FindTime(time)); }
  TMidTimeSig* FindOrAdd(int32_t time) { return Entry(FindOrAddTime(time)); }
};

}  // namespace kw
