// A real haldrun-cli whose store cannot be opened or written: a file-size limit (ulimit -f) in a
// forked child with the signal at its default, a full disk (SQLite's own answer to one, from a
// VFS over the system's), a read-only file or folder (as root, in a child that has given up its
// right to override file modes), a damaged file and a file that is not a database. Each says
// its cause and the file in one message and exits 1; where the store could not be written no
// request was sent; and the run after the fault is removed completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "sample_market.h"
#include "support/cli_run.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Root may write any file whatever its mode; a child that drops the capabilities that let it
// (from its bounding set too, so the exec does not give them back) meets modes as a user does.
constexpr int kCannotConfineRoot = 126;
bool GiveUpFileRights() {
    if (::geteuid() != 0) return true;
#ifdef __linux__
    const int rights[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    for (int right : rights) {
        if (::prctl(PR_CAPBSET_DROP, right, 0, 0, 0) != 0) return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int right : rights) {
        const unsigned bit = 1u << (right % 32);
        data[right / 32].effective &= ~bit;
        data[right / 32].permitted &= ~bit;
        data[right / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
#else
    return false;
#endif
}

// A VFS over the system's whose files may not grow while the disk is "full": a full disk as
// SQLite meets it (the system's VFS answers ENOSPC with SQLITE_FULL), with every other call the
// system's own.
std::atomic<bool> g_diskFull{false};
sqlite3_vfs* g_systemVfs = nullptr;

struct FullDiskFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<FullDiskFile*>(file)->real;
}

int FullDiskWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = Real(file);
    sqlite3_int64 size = 0;
    if (g_diskFull.load() && (real->pMethods->xFileSize(real, &size) != SQLITE_OK || offset + amount > size)) {
        return SQLITE_FULL;
    }
    return real->pMethods->xWrite(real, data, amount, offset);
}

const sqlite3_io_methods kFullDiskMethods = {
    3,
    [](sqlite3_file* f) {
        sqlite3_file* real = Real(f);
        const int rc = real->pMethods->xClose(real);
        f->pMethods = nullptr;
        return rc;
    },
    [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
    },
    FullDiskWrite,
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
    [](sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); },
    [](sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); },
    [](sqlite3_file* f, int* reserved) { return Real(f)->pMethods->xCheckReservedLock(Real(f), reserved); },
    [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** map) {
        return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, map);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** page) {
        return Real(f)->pMethods->xFetch(Real(f), offset, amount, page);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
    },
};

int FullDiskOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<FullDiskFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    const int rc = g_systemVfs->xOpen(g_systemVfs, name, shim->real, flags, outFlags);
    // The real file's own methods must see its close even when the open failed half-way.
    shim->base.pMethods = shim->real->pMethods ? &kFullDiskMethods : nullptr;
    return rc;
}

// Installs the VFS as the default for the scope; connections opened meanwhile use it.
class FullDiskVfs {
public:
    FullDiskVfs() {
        g_systemVfs = sqlite3_vfs_find(nullptr);
        m_vfs = *g_systemVfs;
        m_vfs.zName = "haldrun-full-disk";
        m_vfs.szOsFile = static_cast<int>(sizeof(FullDiskFile)) + g_systemVfs->szOsFile;
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = FullDiskOpen;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FullDiskVfs() {
        g_diskFull.store(false);
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(g_systemVfs, 1);
    }

private:
    sqlite3_vfs m_vfs{};
};

class StoreFaultTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-store-faults");
        SampleMarketOptions options;
        options.stocks = stocks();
        options.seed = 18;
        options.latencyMs = latencyMs();
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        std::ofstream(ini(), std::ios::binary) << m_market->settingsIni() << "StorePath=" << store().string() << "\n";
    }
    void TearDown() override {
        m_market.reset();
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ec;
        fs::permissions(store().parent_path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_folder);
    }
    virtual int stocks() const { return 40; }
    virtual int latencyMs() const { return 0; }

    fs::path ini() const { return m_folder / "market.ini"; }
    virtual fs::path store() const { return m_folder / "haldrun.sqlite"; }

    struct Limits {
        rlim_t fileSize = RLIM_INFINITY;
        bool asUser = false;  // without root's right to override file modes
    };
    struct Outcome {
        int status = -1;   // the wait status
        std::string said;  // stdout and stderr together
    };
    // haldrun-cli ARGS in a child under `limits`.
    Outcome cli(const std::vector<std::string>& args, const Limits& limits) const {
        const std::string cli = (fs::path(HALDRUN_BIN_DIR) / "haldrun-cli").string();
        std::vector<std::string> words{cli};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const fs::path output = m_folder / "said.txt";
        Outcome outcome;
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) return outcome;
        const pid_t child = ::fork();
        if (child == 0) {
            if (limits.asUser && !GiveUpFileRights()) ::_exit(kCannotConfineRoot);
            // The program itself must keep the signal from ending it.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit size{limits.fileSize, limits.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
                ::dup2(out, STDERR_FILENO) < 0) {
                ::_exit(127);
            }
            ::execv(cli.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out);
        ::waitpid(child, &outcome.status, 0);
        outcome.said = ReadBytes(output);
        return outcome;
    }
    std::vector<std::string> runArgs() const {
        return {"run", "--category", "2", "--quiet", "--settings", ini().string()};
    }
    // The same run in this process, whose SQLite a test may have given another VFS.
    Outcome runHere() const {
        const std::string settings = ini().string();
        const char* argv[] = {"haldrun-cli", "run", "--category", "2", "--quiet", "--settings", settings.c_str()};
        std::ostringstream out;
        RunHooks hooks;
        hooks.now = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
        Outcome outcome;
        const int code = RunCli(7, argv, out, out, false, hooks);
        outcome.status = code << 8;  // as a wait status
        outcome.said = out.str();
        return outcome;
    }

    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
};

enum class Fault {
    FileSizeLimit,
    FileSizeLimitOnAStore,
    DiskFull,
    ReadOnlyFile,
    ReadOnlyFolder,
    Damaged,
    NotADatabase
};

struct FaultCase {
    const char* name;
    Fault fault;
    const char* cause;  // the words of the message that name it
};

void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

class StoreFaultTableTest : public StoreFaultTest, public testing::WithParamInterface<FaultCase> {
protected:
    // The read-only folder holds a store yet to be made.
    fs::path store() const override { return m_folder / "store" / "haldrun.sqlite"; }
};

TEST_P(StoreFaultTableTest, NamesTheCauseAndTheFileAndTheNextRunCompletes) {
    const FaultCase& row = GetParam();
    const fs::path folder = store().parent_path();
    fs::create_directories(folder);
    const bool user = row.fault == Fault::ReadOnlyFile || row.fault == Fault::ReadOnlyFolder;
    Limits limits;
    limits.asUser = user;
    // A store from a completed run, where the fault needs one.
    if (row.fault != Fault::FileSizeLimit && row.fault != Fault::ReadOnlyFolder) {
        const Outcome first = cli(runArgs(), limits);
        if (WIFEXITED(first.status) && WEXITSTATUS(first.status) == kCannotConfineRoot) {
            GTEST_SKIP() << "root cannot give up its file rights here";
        }
        ASSERT_EQ(first.status, 0) << first.said;
    }
    std::unique_ptr<FullDiskVfs> fullDisk;
    std::string before;
    switch (row.fault) {
        case Fault::FileSizeLimit:
            limits.fileSize = 16 * 1024;  // a new store needs more
            break;
        case Fault::FileSizeLimitOnAStore:
            limits.fileSize = 8 * 1024;  // less than the store holds: its first write fails
            break;
        case Fault::DiskFull:
            fullDisk = std::make_unique<FullDiskVfs>();
            g_diskFull.store(true);
            break;
        case Fault::ReadOnlyFile:
            // As an earlier close left it: SQLite would make these anew, with the file's mode.
            fs::remove(fs::path(store().string() + "-wal"));
            fs::remove(fs::path(store().string() + "-shm"));
            fs::permissions(store(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
        case Fault::ReadOnlyFolder:
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            break;
        case Fault::Damaged: {
            std::string damaged = ReadBytes(store());
            ASSERT_GT(damaged.size(), 8192u);
            for (size_t i = 4096 + 100; i < damaged.size(); i += 997) damaged[i] = static_cast<char>(0xA5);
            std::ofstream(store(), std::ios::binary | std::ios::trunc) << damaged;
            break;
        }
        case Fault::NotADatabase:
            fs::remove(store());
            std::ofstream(store(), std::ios::binary) << "[settings]\r\nPauseMilliseconds=0\r\n";
            break;
    }
    const std::vector<fs::path> filesBefore = {fs::directory_iterator(folder), fs::directory_iterator()};
    const size_t asked = m_market->requests().size();

    const Outcome faulty = row.fault == Fault::DiskFull ? runHere() : cli(runArgs(), limits);
    if (WIFEXITED(faulty.status) && WEXITSTATUS(faulty.status) == kCannotConfineRoot) {
        GTEST_SKIP() << "root cannot give up its file rights here";
    }
    ASSERT_FALSE(WIFSIGNALED(faulty.status)) << "ended by signal " << WTERMSIG(faulty.status) << "\n" << faulty.said;
    EXPECT_EQ(WEXITSTATUS(faulty.status), kExitIncomplete) << faulty.said;
    EXPECT_EQ(Occurrences(faulty.said, "\n"), 1u) << faulty.said;
    EXPECT_NE(faulty.said.find(row.cause), std::string::npos) << faulty.said;
    EXPECT_NE(faulty.said.find(store().string()), std::string::npos) << faulty.said;
    if (row.fault == Fault::ReadOnlyFolder) {
        EXPECT_NE(faulty.said.find("文件夹 " + folder.string()), std::string::npos) << faulty.said;
    }
    if (row.fault != Fault::Damaged && row.fault != Fault::NotADatabase) {
        EXPECT_EQ(faulty.said.find("已损坏"), std::string::npos) << faulty.said;
    }
    EXPECT_EQ(m_market->requests().size(), asked) << "a request was sent: " << faulty.said;
    if (row.fault == Fault::ReadOnlyFile) {
        // Nothing read-only was made beside it to outlive the fix.
        const std::vector<fs::path> filesAfter = {fs::directory_iterator(folder), fs::directory_iterator()};
        EXPECT_EQ(filesAfter.size(), filesBefore.size());
    }

    // The fault removed, the next run completes.
    switch (row.fault) {
        case Fault::FileSizeLimit:
        case Fault::FileSizeLimitOnAStore:
            limits.fileSize = RLIM_INFINITY;
            break;
        case Fault::DiskFull:
            g_diskFull.store(false);
            break;
        case Fault::ReadOnlyFile:
            fs::permissions(store(), fs::perms::owner_write, fs::perm_options::add);
            break;
        case Fault::ReadOnlyFolder:
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
            break;
        case Fault::Damaged:
        case Fault::NotADatabase:
            fs::rename(store(), m_folder / "moved-away.sqlite");
            fs::remove(fs::path(store().string() + "-wal"));
            fs::remove(fs::path(store().string() + "-shm"));
            break;
    }
    const Outcome next = row.fault == Fault::DiskFull ? runHere() : cli(runArgs(), limits);
    EXPECT_EQ(next.status, 0) << next.said;
    EXPECT_NE(next.said.find("主营业务数据更新完毕！"), std::string::npos) << next.said;
}

INSTANTIATE_TEST_SUITE_P(Faults, StoreFaultTableTest,
                         testing::Values(FaultCase{"file_size_limit", Fault::FileSizeLimit, "文件大小超过限制"},
                                         FaultCase{"file_size_limit_on_a_store", Fault::FileSizeLimitOnAStore,
                                                   "文件大小超过限制"},
                                         FaultCase{"full_disk", Fault::DiskFull, "磁盘已满"},
                                         FaultCase{"read_only_file", Fault::ReadOnlyFile, "文件只读"},
                                         FaultCase{"read_only_folder", Fault::ReadOnlyFolder, "只读"},
                                         FaultCase{"damaged_file", Fault::Damaged, "已损坏"},
                                         FaultCase{"not_a_database", Fault::NotADatabase, "不是 SQLite 数据库"}),
                         [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

// A folder made read-only after a run is no fault: the store needs to make nothing in it.
TEST_F(StoreFaultTest, ReadOnlyFolderHoldingTheWholeStoreServes) {
    Limits user;
    user.asUser = true;
    const Outcome first = cli(runArgs(), user);
    if (WIFEXITED(first.status) && WEXITSTATUS(first.status) == kCannotConfineRoot) {
        GTEST_SKIP() << "root cannot give up its file rights here";
    }
    ASSERT_EQ(first.status, 0) << first.said;
    // One lock file beside the store serves every category.
    for (const char* category : {"3", "1"}) {
        const Outcome other = cli({"run", "--category", category, "--quiet", "--settings", ini().string()}, user);
        ASSERT_EQ(other.status, 0) << other.said;
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("haldrun.sqlite", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"haldrun.sqlite", "haldrun.sqlite-shm", "haldrun.sqlite-wal",
                                               "haldrun.sqlite.lock"}));
    fs::permissions(m_folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Outcome next = cli(runArgs(), user);
    EXPECT_EQ(next.status, 0) << next.said;
    EXPECT_NE(next.said.find("取自存储"), std::string::npos) << next.said;
}

class StoreWriteFaultTest : public StoreFaultTest {
protected:
    int stocks() const override { return kStocks; }
    int latencyMs() const override { return 1; }  // a run of some seconds, committing as it goes
    static constexpr int kStocks = 1500;
};

// The limit is met part of the way through: the run stops with one message naming the limit
// and the file, and the next run continues from what was committed.
TEST_F(StoreWriteFaultTest, FileSizeLimitStopsTheRunWithOneMessageAndTheNextRunContinues) {
    Limits limited;
    limited.fileSize = 320 * 1024;
    const Outcome stopped = cli(runArgs(), limited);
    const std::string& said = stopped.said;
    ASSERT_FALSE(WIFSIGNALED(stopped.status)) << "ended by signal " << WTERMSIG(stopped.status) << "\n" << said;
    ASSERT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), kExitIncomplete) << said;
    // One message, naming the store file and the cause; nothing else said.
    EXPECT_EQ(Occurrences(said, store().string()), 1u) << said;
    EXPECT_EQ(Occurrences(said, "\n"), 1u) << said;
    EXPECT_EQ(said.rfind("写入数据存储 " + store().string() + " 失败：文件大小超过限制", 0), 0u) << said;
    const size_t asked = m_market->requests().size();
    EXPECT_LT(asked, kStocks + 2u) << "the limit never stopped the run";

    // The next run keeps what the stopped one committed and fetches the rest.
    const Outcome next = runHere();
    EXPECT_EQ(next.status, 0) << next.said;
    const size_t fromStore = next.said.find("取自存储 ");
    ASSERT_NE(fromStore, std::string::npos) << next.said;
    const int kept = std::stoi(next.said.substr(fromStore + std::string("取自存储 ").size()));
    EXPECT_GT(kept, 0) << next.said;
    EXPECT_EQ(m_market->requests().size() - asked, static_cast<size_t>(kStocks - kept) + 2u) << next.said;
}

}  // namespace
