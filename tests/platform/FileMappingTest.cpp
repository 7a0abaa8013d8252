/*
 * Checks read views of a file through a mapping object: bytes past the file's end read as zero, a
 * file that shrinks is noticed, and the last known size is kept apart from a fresh look at the
 * system. Each fixture test works on its own newly written file. The last test changes the
 * process-wide allocation granularity and puts it back to 65536 at its end.
 */
#include "platform/FileMapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kw {
namespace {

class FileMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time off each other's file.
    Name = (std::filesystem::temp_directory_path() / ("kwtest-mapping-" + std::to_string(::getpid()))).string();
    std::vector<char> bytes(3 * 65536 + 100);
    // The values run from 1 to 200 and are never 0, so a zero in a view can come only from past
    // the end.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(1 + i % 200);
    std::ofstream(Name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove(Name); }
  std::string Name;
};

TEST_F(FileMapping, ViewsPastTheEndReadZero) {
  TFileMapping* m = CreateFileMapping(Name);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FileMappingSize(m), 3 * 65536 + 100);
  size_t fileBytes = 0;
  auto* p = static_cast<const uint8_t*>(MapFileView(m, 131072, 4 * 65536, &fileBytes));
  ASSERT_NE(p, nullptr);
  // The file has 196708 bytes; from offset 131072 on, 65636 of them are left for the view.
  EXPECT_EQ(fileBytes, 65536u + 100u);
  // 131072 % 200 is 72, so the first byte is 73.
  EXPECT_EQ(p[0], 1 + 131072 % 200);
  EXPECT_EQ(p[65536 + 99], 1 + (196608 + 99) % 200);
  EXPECT_EQ(p[65536 + 100], 0);
  EXPECT_EQ(p[4 * 65536 - 1], 0);
  UnmapFileView(const_cast<uint8_t*>(p), 4 * 65536);
  CloseFileMapping(m);
}

TEST_F(FileMapping, ShrunkFileIsSeenBeforeMapping) {
  TFileMapping* m = CreateFileMapping(Name);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(FileMappingCovers(m, 65536, 65536));
  std::filesystem::resize_file(Name, 1000);
  EXPECT_FALSE(FileMappingCovers(m, 65536, 65536));
  // The view now lies wholly past the 1000 bytes left. Mapping it must still work and read zeros,
  // where touching such pages of a plain mmap of the file raises SIGBUS.
  auto* p = static_cast<const uint8_t*>(MapFileView(m, 65536, 65536));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[65535], 0);
  UnmapFileView(const_cast<uint8_t*>(p), 65536);
  TFileMapping* copy = DuplicateFileMapping(m);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(FileMappingId(copy), FileMappingId(m));
  EXPECT_EQ(FileMappingSize(copy), 1000);
  CloseFileMapping(copy);
  CloseFileMapping(m);
}

TEST_F(FileMapping, TheKnownSizeChangesOnlyWhenALookFindsAnotherSize) {
  TFileMapping* m = CreateFileMapping(Name);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FileMappingKnownSize(m), 3 * 65536 + 100);
  // Both counters are compared with these starting values, since earlier tests in the process may
  // have moved the query count.
  const uint64_t version = FileMappingSizeVersion(m);
  const uint64_t queries = FileSizeQueries();
  std::filesystem::resize_file(Name, 1000);
  // Reading the known size asks the system nothing and has not seen the change yet.
  EXPECT_EQ(FileMappingKnownSize(m), 3 * 65536 + 100);
  EXPECT_EQ(FileMappingSizeVersion(m), version);
  EXPECT_EQ(FileSizeQueries(), queries);
  EXPECT_EQ(FileMappingSize(m), 1000);
  EXPECT_EQ(FileSizeQueries(), queries + 1);
  EXPECT_EQ(FileMappingKnownSize(m), 1000);
  EXPECT_NE(FileMappingSizeVersion(m), version);
  const uint64_t after = FileMappingSizeVersion(m);
  FileMappingSize(m);  // the same size again: no new version
  EXPECT_EQ(FileMappingSizeVersion(m), after);
  CloseFileMapping(m);
}

TEST_F(FileMapping, OpenErrors) {
  int error = 0;
  EXPECT_EQ(CreateFileMapping("/nonexistent/x", &error), nullptr);
  EXPECT_EQ(error, kMappingCannotOpen);
  // An empty file and a directory both exist, so they are reported as not mappable instead of not
  // openable.
  std::filesystem::resize_file(Name, 0);
  EXPECT_EQ(CreateFileMapping(Name, &error), nullptr);
  EXPECT_EQ(error, kMappingCannotMap);
  EXPECT_EQ(CreateFileMapping(std::filesystem::temp_directory_path().string(), &error), nullptr);
  EXPECT_EQ(error, kMappingCannotMap);
}

TEST(AllocationGranularity, OnlyPowersOfTwoOfWholePages) {
  EXPECT_EQ(GetAllocationGranularity(), 65536u);
  EXPECT_FALSE(SetAllocationGranularity(0));
  // 100000 is no power of two; 512 is one, but smaller than a page.
  EXPECT_FALSE(SetAllocationGranularity(100000));
  EXPECT_FALSE(SetAllocationGranularity(512));
  EXPECT_TRUE(SetAllocationGranularity(131072));
  EXPECT_EQ(GetAllocationGranularity(), 131072u);
  EXPECT_TRUE(SetAllocationGranularity(65536));
}

}  // namespace
}  // namespace kw
