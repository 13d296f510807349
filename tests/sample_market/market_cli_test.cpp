#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kMarket = std::string(HALDRUN_BIN_DIR) + "/haldrun-sample-market";

// The market executable run with arguments, its standard output on a pipe.
class MarketProcess {
public:
    explicit MarketProcess(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {kMarket};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, kMarket.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~MarketProcess() {
        if (m_pid > 0 && !m_waited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    MarketProcess(const MarketProcess&) = delete;
    MarketProcess& operator=(const MarketProcess&) = delete;

    // The first line it prints, or empty text when none comes within the time.
    std::string firstLine(int timeoutMs = 20000) {
        std::string line;
        char c = 0;
        pollfd p{m_out, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) > 0 && read(m_out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Exit status after a signal, or -1 when it ended otherwise.
    int stop(int signal) {
        kill(m_pid, signal);
        return exitStatus();
    }
    int exitStatus() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_waited = false;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(SampleMarketExecutable, PrintsItsPortWritesTheSettingsAndStopsOnSignal) {
    if (!std::filesystem::exists(kMarket)) GTEST_SKIP() << kMarket << " is not built";
    const auto dir = std::filesystem::temp_directory_path() / ("sample-market-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    MarketProcess market({"--port", "0", "--stocks", "25", "--write-settings", (dir / "market.ini").string(), "--log",
                          (dir / "requests.log").string()});
    const std::string line = market.firstLine();
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    const std::string host = line.substr(std::string("listening on ").size());
    const std::string ini = ReadFile(dir / "market.ini");
    for (const char* key : {"QuoteListHost=", "ThsF10Host=", "DataApiHost=", "F10Host="})
        EXPECT_NE(ini.find(key + host + "\n"), std::string::npos) << key << "\n" << ini;
    EXPECT_NE(ini.find("PauseMilliseconds=0\n"), std::string::npos);

    httplib::Client client("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
    const auto answer = client.Get("/600000/company.html");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(market.stop(SIGTERM), 0);
    EXPECT_EQ(ReadFile(dir / "requests.log"),
              "/600000/company.html\t200\t" + std::to_string(answer->body.size()) + "\t-\n");
    std::filesystem::remove_all(dir);
}

TEST(SampleMarketExecutable, RefusesBadOptions) {
    if (!std::filesystem::exists(kMarket)) GTEST_SKIP() << kMarket << " is not built";
    const std::vector<std::vector<std::string>> cases = {{"--fail-kinds", "error,bogus"},
                                                         {"--fail-rate", "1.5"},
                                                         {"--stocks", "-1"},
                                                         {"--port", "70000"},
                                                         {"--day", "-1"},
                                                         {"--date", "2027-02-30"},
                                                         {"--date", "2027-1-4"}};
    for (const auto& arguments : cases) {
        MarketProcess market(arguments);
        EXPECT_NE(market.exitStatus(), 0) << arguments[0] << " " << arguments[1];
    }
}
