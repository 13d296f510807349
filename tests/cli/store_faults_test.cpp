// A real haldrun-cli whose store cannot be written part of the way through a run: a file-size
// limit (ulimit -f) in a forked child, with the signal at its default, stops it as a full disk
// would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class StoreFaultTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-store-faults");
        SampleMarketOptions options;
        options.stocks = kStocks;
        options.seed = 18;
        options.latencyMs = 1;  // a run of some seconds, committing as it goes
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        std::ofstream(ini(), std::ios::binary) << m_market->settingsIni() << "StorePath=" << store().string() << "\n";
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    fs::path ini() const { return m_folder / "market.ini"; }
    fs::path store() const { return m_folder / "haldrun.sqlite"; }

    // haldrun-cli ARGS in a child that may write at most `limit` bytes to any file; its wait status.
    int cliWithFileSizeLimit(const std::vector<std::string>& args, rlim_t limit, const fs::path& output) const {
        const std::string cli = (fs::path(HALDRUN_BIN_DIR) / "haldrun-cli").string();
        std::vector<std::string> words{cli};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            // The program itself must keep the signal from ending it.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit small{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
                ::dup2(out, STDERR_FILENO) < 0) {
                ::_exit(127);
            }
            ::execv(cli.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out);
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    static constexpr int kStocks = 1500;
    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
};

TEST_F(StoreFaultTest, FileSizeLimitStopsTheRunWithOneMessageAndTheNextRunContinues) {
    const fs::path output = m_folder / "limited.txt";
    const int status =
        cliWithFileSizeLimit({"run", "--category", "2", "--quiet", "--settings", ini().string()}, 320 * 1024, output);
    const std::string said = Read(output);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << said;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitIncomplete) << said;
    // One message, naming the store file; nothing else said.
    EXPECT_EQ(Occurrences(said, store().string()), 1u) << said;
    EXPECT_EQ(Occurrences(said, "\n"), 1u) << said;
    EXPECT_EQ(said.rfind("写入数据存储 " + store().string() + " 失败", 0), 0u) << said;
    const size_t asked = m_market->requests().size();
    EXPECT_LT(asked, kStocks + 2u) << "the limit never stopped the run";

    // The next run keeps what the stopped one committed and fetches the rest.
    const std::string settings = ini().string();
    const char* argv[] = {"haldrun-cli", "run", "--category", "2", "--settings", settings.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    RunHooks hooks;
    hooks.now = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
    EXPECT_EQ(RunCli(6, argv, out, err, false, hooks), kExitCompleted) << out.str() << err.str();
    const std::string done = out.str();
    const size_t fromStore = done.find("取自存储 ");
    ASSERT_NE(fromStore, std::string::npos) << done;
    const int kept = std::stoi(done.substr(fromStore + std::string("取自存储 ").size()));
    EXPECT_GT(kept, 0) << done;
    EXPECT_EQ(m_market->requests().size() - asked, static_cast<size_t>(kStocks - kept) + 2u) << done;
}

}  // namespace
