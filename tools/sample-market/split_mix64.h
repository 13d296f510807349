#pragma once

#include <cstdint>
#include <string_view>

// The sample market's only source of chance. Its sequence is fixed by the algorithm, unlike the
// standard distributions, so a seed gives the same market on every library version.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next();
    // An integer in [0, bound); 0 when bound is 0.
    std::uint64_t below(std::uint64_t bound);
    // An integer in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high);
    // A real number in [0, 1).
    double unit();
    bool chance(double probability) { return unit() < probability; }

    template <typename Container>
    const auto& pick(const Container& items) {
        return items[static_cast<std::size_t>(below(static_cast<std::uint64_t>(std::size(items))))];
    }

private:
    std::uint64_t m_state;
};

// The finaliser of SplitMix64 on its own: a well-spread 64-bit value of any input.
std::uint64_t Mix64(std::uint64_t value);
// Several values folded into one seed.
std::uint64_t MixSeeds(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0);
// FNV-1a of a text, mixed.
std::uint64_t HashText(std::string_view text);
