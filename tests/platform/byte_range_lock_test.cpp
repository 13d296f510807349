#include "platform/byte_range_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<ByteRangeLock> Lock(const fs::path& file, std::uint64_t byte, ByteRangeLock::Outcome expected) {
    ByteRangeLock::Outcome outcome = ByteRangeLock::Outcome::Locked;
    std::unique_ptr<ByteRangeLock> lock = ByteRangeLock::tryLock(file, byte, outcome);
    EXPECT_EQ(outcome, expected) << "byte " << byte;
    EXPECT_EQ(lock != nullptr, expected == ByteRangeLock::Outcome::Locked) << "byte " << byte;
    return lock;
}

// Holders in one process exclude each other as holders in two would, and one that lets go
// frees its own byte only (the system's per-process record locks would do neither).
TEST(ByteRangeLock, EachHolderHasItsOwnByte) {
    const fs::path folder = FreshTestFolder("haldrun-byte-lock");
    const fs::path file = folder / "store.lock";
    std::unique_ptr<ByteRangeLock> two = Lock(file, 2, ByteRangeLock::Outcome::Locked);
    std::unique_ptr<ByteRangeLock> three = Lock(file, 3, ByteRangeLock::Outcome::Locked);
    Lock(file, 2, ByteRangeLock::Outcome::Held);
    two.reset();
    Lock(file, 3, ByteRangeLock::Outcome::Held);
    two = Lock(file, 2, ByteRangeLock::Outcome::Locked);
    EXPECT_EQ(fs::file_size(file), 0u);
    two.reset();
    three.reset();
    fs::remove_all(folder);
}

TEST(ByteRangeLock, AFolderInThePlaceOfTheFileCannotServe) {
    const fs::path folder = FreshTestFolder("haldrun-byte-lock");
    fs::create_directories(folder / "store.lock");
    Lock(folder / "store.lock", 1, ByteRangeLock::Outcome::CannotOpen);
    fs::remove_all(folder);
}

}  // namespace
