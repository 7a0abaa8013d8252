// Saving a whole file safely: the bytes go to an exclusively created temporary file in the
// same folder, are flushed to disk and renamed over the old file, so a failed save leaves
// the old file as it was.
#pragma once

#include <cstddef>
#include <string>

namespace kw {

// Raises std::runtime_error with the system's reason on failure.
void WriteFileAtomically(const std::string& fileName, const void* data, size_t size);

}  // namespace kw
