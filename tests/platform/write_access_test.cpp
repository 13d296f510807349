#include "platform/write_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;

TEST(WriteAccess, FilesAndFoldersAsTheSystemAnswers) {
    const fs::path folder = FreshTestFolder("haldrun-write-access");
    EXPECT_EQ(FileWriteAccess(folder / "missing"), WriteAccess::Missing);
    EXPECT_EQ(FolderWriteAccess(folder / "missing"), WriteAccess::Missing);
    EXPECT_EQ(FolderWriteAccess(folder), WriteAccess::Writable);
    EXPECT_TRUE(fs::is_empty(folder));  // the probe is gone
    std::ofstream(folder / "a.txt") << "a";
    EXPECT_EQ(FileWriteAccess(folder / "a.txt"), WriteAccess::Writable);
    fs::remove_all(folder);
}

}  // namespace
