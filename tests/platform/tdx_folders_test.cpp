#include "platform/tdx_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;

TEST(TdxFolders, NamesTheInstallsUseLookLikeTdx) {
    for (const char* name : {"new_tdx", "new_tdx64", "NEW_TDX", "new_gxzq_v6", "zd_zsone", "hxtdx", "TdxW_2024",
                             "通达信金融终端", "通达信", "华泰证券"}) {
        EXPECT_TRUE(LooksLikeTdxFolderName(name)) << name;
    }
    for (const char* name : {"Windows", "Program Files", "photos", "zd", "newtd", "同花顺", "Users"}) {
        EXPECT_FALSE(LooksLikeTdxFolderName(name)) << name;
    }
}

class TdxFolderTree : public ::testing::Test {
protected:
    void SetUp() override { m_root = FreshTestFolder("tdx-folders"); }
    void TearDown() override { fs::remove_all(m_root); }

    // An install: <name>/T0002/signals, with an extern_user.txt written `age` ago when age >= 0.
    fs::path install(const std::string& name, int ageHours = -1, const char* t0002 = "T0002",
                     const char* signals = "signals") {
        const fs::path folder = m_root / PathFromUtf8(name);
        fs::create_directories(folder / t0002 / signals);
        if (ageHours >= 0) {
            const fs::path file = folder / t0002 / signals / "extern_user.txt";
            std::ofstream(file) << "0|000001|2|x|0.000\r\n";
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
        }
        return folder;
    }

    fs::path m_root;
};

// Only folders laid out as TDX's count, each once, the newest extern_user.txt first.
TEST_F(TdxFolderTree, FindsInstallsNewestExternUserFirst) {
    const fs::path older = install("new_tdx", 48);
    const fs::path newer = install("zd_zsone", 1);
    const fs::path noFile = install("通达信金融终端");
    const fs::path upper = install("NEW_TDX_2", -1, "t0002", "SIGNALS");  // Windows ignores case
    const fs::path named = install("photos");                             // no TDX-like name, but named outright
    install("other_program");                                             // a TDX layout under a name nobody scans
    fs::create_directories(m_root / "my_tdx_backup" / "T0002");           // no signals folder
    fs::create_directories(m_root / "tdx_empty");
    std::ofstream(m_root / "tdx.txt") << "a file, not a folder";

    const TdxSearchPlaces places{{Utf8FromPath(named), Utf8FromPath(older), Utf8FromPath(m_root / "missing")},
                                 {Utf8FromPath(m_root), Utf8FromPath(m_root / "no-such-root")}};
    const std::vector<TdxFolderCandidate> found = FindTdxFolders(places);
    std::vector<fs::path> paths;
    for (const TdxFolderCandidate& candidate : found) paths.push_back(PathFromUtf8(candidate.path));
    const std::vector<fs::path> expected{newer, older, named, upper, noFile};
    EXPECT_EQ(paths, expected);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_TRUE(found[0].externUserWritten && found[1].externUserWritten);
    EXPECT_FALSE(found[2].externUserWritten);
}

TEST_F(TdxFolderTree, AChosenFolderNeedsT0002) {
    const fs::path good = install("anything");
    EXPECT_TRUE(CheckTdxFolder(Utf8FromPath(good)));
    fs::create_directories(m_root / "plain" / "T0001");
    const Expected<void> refused = CheckTdxFolder(Utf8FromPath(m_root / "plain"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("T0002"), std::string::npos) << refused.error().message;
    EXPECT_NE(refused.error().message.find(DisplayPath(m_root / "plain")), std::string::npos);
    EXPECT_FALSE(CheckTdxFolder(Utf8FromPath(m_root / "missing")));
    EXPECT_FALSE(CheckTdxFolder({}));
}

}  // namespace
