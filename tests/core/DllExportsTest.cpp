// Export names read from library files without loading them: Debian's libraries against
// nm, a small PE file, and damaged files that must give nothing and never fault.
#include "core/DllExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Process.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// The names nm -D --defined-only marks T, W or i, without their "@VERSION".
std::vector<std::string> NmFunctions(const std::string& file) {
  std::vector<std::string> names;
  std::istringstream out(test::ToolOutput({"nm", "-D", "--defined-only", file}, nullptr, false));
  for (std::string line; std::getline(out, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    if (kind != "T" && kind != "W" && kind != "i") continue;
    names.push_back(name.substr(0, name.find('@')));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DllExports, DebianLibrariesGiveTheFunctionsNmLists) {
  if (!ProgramAvailable("nm")) GTEST_SKIP() << "binutils missing";
  int checked = 0;
  for (const char* candidate : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                                "/usr/lib/x86_64-linux-gnu/libexpat.so.1", "/lib/aarch64-linux-gnu/libc.so.6"}) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    const std::string file = fs::canonical(candidate).string();
    std::vector<std::string> ours;
    ListDLLExports(file, ours);
    std::sort(ours.begin(), ours.end());
    const std::vector<std::string> theirs = NmFunctions(file);
    EXPECT_FALSE(theirs.empty()) << file;
    EXPECT_EQ(ours, theirs) << file;
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "none of the libraries found";
}

// A 32-bit PE file with an export directory naming Alpha, Beta and Gamma in one section.
std::vector<uint8_t> SmallPe() {
  std::vector<uint8_t> f(0x400, 0);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'M', f[1] = 'Z';
  put(0x3C, 0x40, 4);
  std::memcpy(&f[0x40], "PE\0\0", 4);
  put(0x44, 0x14C, 2);   // machine
  put(0x46, 1, 2);       // one section
  put(0x54, 224, 2);     // optional header size
  put(0x58, 0x10B, 2);   // PE32
  put(0x58 + 96, 0x1000, 4);  // export directory RVA
  put(0x58 + 100, 0x100, 4);
  const size_t sec = 0x58 + 224;
  std::memcpy(&f[sec], ".edata\0", 8);
  put(sec + 8, 0x200, 4);   // virtual size
  put(sec + 12, 0x1000, 4); // virtual address
  put(sec + 16, 0x200, 4);  // raw size
  put(sec + 20, 0x200, 4);  // raw offset
  const size_t dir = 0x200;
  put(dir + 24, 3, 4);       // number of names
  put(dir + 32, 0x1040, 4);  // name table RVA
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  uint32_t text = 0x1060;
  for (int i = 0; i < 3; ++i) {
    put(0x240 + 4 * static_cast<size_t>(i), text, 4);
    std::strcpy(reinterpret_cast<char*>(&f[0x200 + (text - 0x1000)]), names[i]);
    text += 8;
  }
  return f;
}

void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

TEST(DllExports, APeFileGivesItsExportNamesInTableOrder) {
  test::TTempDir dir;
  Write(dir.File("small.dll"), SmallPe());
  std::vector<std::string> names = {"stale"};
  ListDLLExports(dir.File("small.dll"), names);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST(DllExports, DamagedAndForeignFilesGiveNothing) {
  test::TTempDir dir;
  std::vector<std::string> names = {"stale"};
  ListDLLExports(dir.File("missing.so"), names);
  EXPECT_TRUE(names.empty());
  std::ofstream(dir.File("text.so")) << "just some text that is long enough to be looked at by the reader";
  ListDLLExports(dir.File("text.so"), names);
  EXPECT_TRUE(names.empty());
  // Every cut of a PE file, and the name table pointing outside the file.
  std::vector<uint8_t> pe = SmallPe();
  for (size_t n = 0; n < pe.size(); n += 7) {
    Write(dir.File("cut.dll"), std::vector<uint8_t>(pe.begin(), pe.begin() + static_cast<long>(n)));
    ListDLLExports(dir.File("cut.dll"), names);
  }
  pe[0x200 + 32 + 1] = 0x7F;
  Write(dir.File("far.dll"), pe);
  ListDLLExports(dir.File("far.dll"), names);
  EXPECT_TRUE(names.empty());
  // A real library cut short, and with its section table moved far away.
  const std::string lib = "/usr/lib/x86_64-linux-gnu/libz.so.1";
  std::error_code ec;
  if (!fs::exists(lib, ec)) return;
  std::ifstream in(fs::canonical(lib), std::ios::binary);
  std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t n : {size_t{70}, elf.size() / 2, elf.size() - 100}) {
    Write(dir.File("cut.so"), std::vector<uint8_t>(elf.begin(), elf.begin() + static_cast<long>(n)));
    ListDLLExports(dir.File("cut.so"), names);
  }
  elf[0x28 + 6] = 0x7F;
  Write(dir.File("far.so"), elf);
  ListDLLExports(dir.File("far.so"), names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace kw
