/*
 * Answers questions about the process's arguments from a list that is read on the first request
 * and then kept. The public functions take gLock first. Elements does not lock and returns a
 * reference to the shared list, so it must be called, and its result used, with the lock held.
 */
#include "platform/CommandLine.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace kw {

namespace {

std::mutex gLock;
bool gLoaded = false;
std::vector<std::string> gElements;

// Element 0 is made absolute from the executable link, as callers store it as the program's
// location; the remaining elements are the NUL-separated arguments as given.
std::vector<std::string> ReadProcessCommandLine() {
  std::vector<std::string> elements;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t from = 0;
  // "kw", "-x" and an empty argument, each ended by a NUL, give three elements: empty arguments
  // are kept. A last piece without a NUL is taken as well.
  while (from < all.size()) {
    size_t end = all.find('\0', from);
    if (end == std::string::npos) end = all.size();
    elements.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  // readlink writes no terminator, so n is the length. If the link cannot be read, element 0 stays
  // as the process was started with it.
  if (n > 0) {
    if (elements.empty()) elements.emplace_back();
    elements[0].assign(exe, static_cast<size_t>(n));
  }
  return elements;
}

const std::vector<std::string>& Elements() {
  if (!gLoaded) {
    gElements = ReadProcessCommandLine();
    gLoaded = true;
  }
  return gElements;
}

}  // namespace

int ParamCount() {
  std::lock_guard<std::mutex> g(gLock);
  const auto& e = Elements();
  // An empty list, which a test can set, counts as 0 parameters rather than -1.
  return e.empty() ? 0 : static_cast<int>(e.size()) - 1;
}

std::string ParamStr(int index) {
  std::lock_guard<std::mutex> g(gLock);
  const auto& e = Elements();
  if (index < 0 || static_cast<size_t>(index) >= e.size()) return std::string();
  return e[static_cast<size_t>(index)];
}

void SetCommandLineForTest(const std::vector<std::string>& elements) {
  std::lock_guard<std::mutex> g(gLock);
  gElements = elements;
  // Marks even an empty test list as loaded, so Elements does not replace it with the real one.
  gLoaded = true;
}

void ResetCommandLine() {
  std::lock_guard<std::mutex> g(gLock);
  gElements.clear();
  gLoaded = false;
}

}  // namespace kw
