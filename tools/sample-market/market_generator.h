#pragma once

#include <cstdint>
#include <vector>

#include "sample_stock.h"

// Builds one market from a seed: the codes with the real exchange mix, in code order, and every
// stock's texts and figures. A stock's data depends only on the seed and its code.
class MarketGenerator {
public:
    explicit MarketGenerator(std::uint64_t seed) : m_seed(seed) {}

    std::vector<SampleStock> generate(int count) const;
    // The most stocks the code ranges hold.
    static int capacity();

    // The report periods the F10 documents list, newest first.
    static const std::vector<std::string>& reportDates();

private:
    SampleStock makeStock(const std::string& code) const;

    std::uint64_t m_seed;
};
