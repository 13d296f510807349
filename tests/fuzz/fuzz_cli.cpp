// haldrun-cli's arguments, through the same in-process entry the executable calls. Byte 0 says
// whether stderr is a terminal; the rest are the arguments, separated by zero bytes.
//
// No input may reach a real site or write outside a scratch folder, by three fences:
// - the settings the CLI finds (the user config file, in a scratch folder) pin the request forms
//   of the settings file and point every source at a loopback port that refuses connections;
// - arguments that could name another host, source profile or settings file are left out;
// - this process cannot resolve a name or connect anywhere but loopback (connect and
//   getaddrinfo below), whatever a later source or setting might try.
// A run therefore ends at its first request, before any row exists, so an --export has nothing
// to write.
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_cli.h"
#include "fuzz_check.h"

namespace {

constexpr size_t kMaxArguments = 16;

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_UNIX) return true;
    if (address->sa_family == AF_INET) {
        in_addr_t ip = 0;
        std::memcpy(&ip, &reinterpret_cast<const char*>(address)[offsetof(sockaddr_in, sin_addr)], sizeof ip);
        return (ntohl(ip) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        in6_addr ip{};
        std::memcpy(&ip, &reinterpret_cast<const char*>(address)[offsetof(sockaddr_in6, sin6_addr)], sizeof ip);
        return IN6_IS_ADDR_LOOPBACK(&ip);
    }
    return false;
}

bool IsLoopbackName(const char* node) {
    const std::string_view name(node);
    return name == "localhost" || name == "::1" || name.starts_with("127.");
}

// A loopback port that is bound but never listens: every connection is refused at once.
int RefusingPort() {
    static int port = [] {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        FUZZ_CHECK(socket >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        socklen_t length = sizeof address;
        FUZZ_CHECK(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        return static_cast<int>(ntohs(address.sin_port));  // the socket stays open for the process
    }();
    return port;
}

bool ContainsNoCase(std::string_view text, std::string_view lowerNeedle) {
    std::string lowered(text);
    for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lowered.find(lowerNeedle) != std::string::npos;
}

// An argument that could point the run elsewhere than the refusing port.
bool CouldLeaveLoopback(std::string_view argument) {
    return ContainsNoCase(argument, "host") || ContainsNoCase(argument, "profile") ||
           ContainsNoCase(argument, "settings");
}

}  // namespace

// The fences: libcurl resolves and connects through these.
extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
    using Real = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "connect"));
    if (address == nullptr || !IsLoopback(address)) {
        errno = ENETUNREACH;
        return -1;
    }
    return real(socket, address, length);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && !IsLoopbackName(node)) return EAI_NONAME;
    return real(node, service, hints, result);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    FUZZ_CHECK(!ec);
    // A settings file beside the executable would win over the one below.
    FUZZ_CHECK(!std::filesystem::exists(self.parent_path() / "haldrun.ini"));

    // The fences hold before anything runs.
    addrinfo* found = nullptr;
    FUZZ_CHECK(getaddrinfo("example.com", "80", nullptr, &found) == EAI_NONAME);
    sockaddr_in outside{};
    outside.sin_family = AF_INET;
    outside.sin_addr.s_addr = htonl(0xC0000201);  // 192.0.2.1, a documentation address
    FUZZ_CHECK(::connect(-1, reinterpret_cast<sockaddr*>(&outside), sizeof outside) == -1 && errno == ENETUNREACH);

    static std::string scratch = (std::filesystem::temp_directory_path() / "haldrun-fuzz-cli-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(scratch.data()) != nullptr);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    });
    std::filesystem::create_directories(std::filesystem::path(scratch) / "haldrun");
    const std::string host = "127.0.0.1:" + std::to_string(RefusingPort());
    std::ofstream ini(std::filesystem::path(scratch) / "haldrun" / "haldrun.ini");
    ini << "SourceProfile=legacy\nQuoteListHost=" << host << "\nThsF10Host=" << host << "\nDataApiHost=" << host
        << "\nF10Host=" << host << "\nDatacenterHost=http://" << host << "\nPauseMilliseconds=0\n";
    FUZZ_CHECK(static_cast<bool>(ini.flush()));
    FUZZ_CHECK(::setenv("XDG_CONFIG_HOME", scratch.c_str(), 1) == 0);
    FUZZ_CHECK(::setenv("HOME", scratch.c_str(), 1) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool errIsTerminal = (data[0] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> arguments{"haldrun-cli"};
    while (!rest.empty() && arguments.size() <= kMaxArguments) {
        const size_t cut = rest.find('\0');
        const std::string_view argument = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        if (!CouldLeaveLoopback(argument)) arguments.emplace_back(argument);
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(static_cast<int>(arguments.size()), argv.data(), out, err, errIsTerminal);
    FUZZ_CHECK(status == kExitCompleted || status == kExitIncomplete || status == kExitBadUsage ||
               status == kExitExportFailed);
    // Nothing can be collected, so nothing can be exported, and nothing can fail to be.
    FUZZ_CHECK(status != kExitExportFailed);
    // Every refusal says why.
    if (status == kExitBadUsage) FUZZ_CHECK(!err.str().empty() || !out.str().empty());
    return 0;
}
