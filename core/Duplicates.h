// Whether a sorted string list takes a string it already holds. One type serves the string
// lists of every layer, so that a file using lists of two layers still compiles; each list
// kept its own spelling of the values.
#pragma once

namespace kw {

enum class TDuplicates { Ignore, Accept, Error, dupIgnore = Ignore, dupAccept = Accept, dupError = Error };

}  // namespace kw
