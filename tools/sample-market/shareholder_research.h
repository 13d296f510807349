#pragma once

#include <string>

#include "sample_stock.h"

// The EastMoney F10 shareholder-research document of a stock (UTF-8 JSON): "gdrs", "sdgd",
// "sdltgd", "xsjj" and "zlcc", newest period first.
class ShareholderResearch {
public:
    static std::string document(const SampleStock& stock);
    // What the site answers for a code it does not know (or one with the wrong exchange prefix).
    static std::string unknownCode();
};
