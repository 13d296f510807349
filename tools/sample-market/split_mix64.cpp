#include "split_mix64.h"

std::uint64_t Mix64(std::uint64_t value) {
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::uint64_t MixSeeds(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return Mix64(Mix64(Mix64(a + 0x9e3779b97f4a7c15ULL) ^ b) + c);
}

std::uint64_t HashText(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return Mix64(hash);
}

std::uint64_t SplitMix64::next() {
    m_state += 0x9e3779b97f4a7c15ULL;
    return Mix64(m_state);
}

namespace {
__extension__ typedef unsigned __int128 Wide;
}

std::uint64_t SplitMix64::below(std::uint64_t bound) {
    if (bound == 0) return 0;
    // Multiply-shift keeps the mapping fixed and avoids the bias of a plain modulo.
    return static_cast<std::uint64_t>((static_cast<Wide>(next()) * bound) >> 64);
}

std::int64_t SplitMix64::between(std::int64_t low, std::int64_t high) {
    if (high <= low) return low;
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
}

double SplitMix64::unit() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}
