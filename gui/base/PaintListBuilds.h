// How many times a buffer root's paint list has been built since the program started: tests
// and benchmarks read it to tell a change the list took in place from one that rebuilt it.
#pragma once

#include <cstdint>

namespace kw {

uint64_t PaintListBuilds();

}  // namespace kw
