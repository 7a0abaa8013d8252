// A MIDI input port's ring: 10^6 short messages stored by a producer thread through the
// port's callback (time stamp, drop rule, wake-up) and drained by ReadEvent on the reader's
// thread, beside boost::lockfree::spsc_queue of 1024 slots fed and drained the same way.
// One run each; the figures are messages per second and the messages dropped on a full ring.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstdint>
#include <thread>

#include "core/SysTools.h"
#include "midi/MIDIInput.h"
#include "platform/MidiPorts.h"

namespace {

constexpr int kMessages = 1000000;

// A note-on packed with the status in the low byte, then the note, then velocity 100; the top byte
// stays zero. The note wraps at 128 to remain a valid data byte: i = 130 gives note 2, so
// 0x640290.
uint32_t MessageOf(int i) { return 0x90u | (uint32_t(i % 128) << 8) | (100u << 16); }

void BM_MIDIInputRing(benchmark::State& state) {
  // Declared outside the loop so it outlives every input opened on it; the previous enumerator
  // goes back in before this one is destroyed.
  kw::TLoopbackMidiPorts ports;
  kw::TMidiPortEnumerator* previous = kw::SetMidiPorts(&ports);
  ports.AddPort("Bench");
  for (auto _ : state) {
    kw::TMIDIInput input;
    input.Open();
    input.Start();
    std::atomic<bool> done{false};
    std::thread producer([&] {
      for (int i = 0; i < kMessages; ++i) {
        const uint32_t m = MessageOf(i);
        const uint8_t bytes[3] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16)};
        input.PortInput(bytes, 3);
      }
      done.store(true, std::memory_order_release);
    });
    int64_t received = 0, checksum = 0;
    kw::TMIDIInEvent event;
    for (;;) {
      // The flag is read before the drain, not after. If it was already set, all the producer
      // stored is visible, so a drain that finds nothing proves the end. Read afterwards, it could
      // hide a message stored between the last empty read and the flag.
      const bool finished = done.load(std::memory_order_acquire);
      bool any = false;
      while (input.ReadEvent(event)) {
        ++received;
        checksum += event.Message;
        any = true;
      }
      if (finished && !any) break;
    }
    producer.join();
    benchmark::DoNotOptimize(checksum);
    state.counters["received"] = double(received);
    state.counters["dropped"] = double(input.Dropped.load());
    // Counts the messages sent, dropped ones included, so a ring that drops many does not show a
    // lower rate for it.
    state.counters["msgs/s"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsRate);
    input.Close();
  }
  kw::SetMidiPorts(previous);
}

struct TItem {
  uint32_t Time, Message;
  void* SysEx;
};

void BM_BoostSpscQueue(benchmark::State& state) {
  for (auto _ : state) {
    boost::lockfree::spsc_queue<TItem, boost::lockfree::capacity<1024>> queue;
    std::atomic<bool> done{false};
    std::atomic<int64_t> dropped{0};
    std::thread producer([&] {
      // Counted in a local and published once, before the release store of done, so the pushes
      // share no counter with the reader.
      int64_t lost = 0;
      // The clock is read for each message, so time stamping is part of the measured cost. A push
      // on a full queue fails and is not retried.
      for (int i = 0; i < kMessages; ++i)
        if (!queue.push(TItem{kw::TimeGetTime(), MessageOf(i), nullptr})) ++lost;
      dropped = lost;
      done.store(true, std::memory_order_release);
    });
    int64_t received = 0, checksum = 0;
    TItem item;
    for (;;) {
      const bool finished = done.load(std::memory_order_acquire);
      bool any = false;
      while (queue.pop(item)) {
        ++received;
        checksum += item.Message;
        any = true;
      }
      if (finished && !any) break;
    }
    producer.join();
    benchmark::DoNotOptimize(checksum);
    state.counters["received"] = double(received);
    state.counters["dropped"] = double(dropped.load());
    state.counters["msgs/s"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsRate);
  }
}

// One iteration matters: the counters are overwritten on each pass, and the rate divides a single
// run's messages by the total time. Real time is used because the work is spread over two threads.
BENCHMARK(BM_MIDIInputRing)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostSpscQueue)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
