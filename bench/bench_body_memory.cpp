// Peak resident memory of decoding one huge body the way the collectors do (UTF-8 to GBK, then
// a JsonDocument load). Each case runs in a process of its own, since the peak only grows.
// Usage: bench_body_memory [MEGABYTES...]  (default 60 and 15)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sources/legacy/json_document.h"
#include "web/gbk_codec.h"

namespace {

// The peak resident set in KiB, from the kernel's own count; 0 where there is none.
long PeakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// A data-API list of `bytes` UTF-8 bytes: records with Chinese names and numbers.
std::string HugeList(size_t bytes) {
    std::string body;
    body.reserve(bytes + 256);
    body += "[";
    for (int i = 0; body.size() < bytes; ++i) {
        if (i) body += ',';
        body += "{\"Code\":\"" + std::to_string(600000 + i % 100000) +
                "\",\"Name\":\"浦发银行\",\"TotalScore\":86.8,\"JGCYDType\":\"中度控盘\",\"ZLCB\":8.09}";
    }
    body += "]";
    return body;
}

int RunCase(size_t megabytes) {
    const std::string body = HugeList(megabytes << 20);
    const long before = PeakKib();
    JsonDocument document;
    const bool loaded = document.Load(Utf8ToGbk(body));
    const long peak = PeakKib();
    std::printf("%zu MB body: loaded %s, %d records, peak RSS %ld MiB (%ld MiB above the body)\n", megabytes,
                loaded ? "yes" : "no", document.ElementCount(), peak / 1024, (peak - before) / 1024);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--case") return RunCase(std::strtoul(argv[2], nullptr, 10));
    std::vector<std::string> sizes;
    for (int i = 1; i < argc; ++i) sizes.emplace_back(argv[i]);
    if (sizes.empty()) sizes = {"60", "15"};
    int failed = 0;
    for (const std::string& size : sizes) {
        const std::string command = std::string("\"") + argv[0] + "\" --case " + size;
        failed |= std::system(command.c_str());
    }
    return failed == 0 ? 0 : 1;
}
