// A value that one thread writes and others read without a lock (switches, flags, levels the
// audio thread reads at block start): each load and store is a relaxed atomic, so a reader
// sees either the old or the new value, never a torn one, and the code reads as plain fields.
#pragma once

#include <atomic>

namespace kw {

template <class T>
class TRelaxed {
 public:
  TRelaxed(T value = T()) : Value(value) {}
  // Copies take a snapshot: records holding such fields can sit in vectors.
  TRelaxed(const TRelaxed& other) : Value(other.load()) {}
  TRelaxed& operator=(const TRelaxed& other) {
    store(other.load());
    return *this;
  }
  TRelaxed& operator=(T value) {
    store(value);
    return *this;
  }
  operator T() const { return load(); }

  T load() const { return Value.load(std::memory_order_relaxed); }
  void store(T value) { Value.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> Value;
};

}  // namespace kw
