#pragma once

#include <string>

#include "sample_stock.h"

// The THS F10 company and concept pages of a stock, in GBK as the site serves them.
class ThsPages {
public:
    // The sixth span written without attributes holds the main business, on one line; spans with
    // attributes, spans broken over lines and an upper-case <SPAN> come before it.
    static std::string companyPage(const SampleStock& stock);
    // Every concept sits in a list item <li ...><a ... tag="NAME">NAME</a></li> on one line;
    // look-alike markup around them (data-tag attributes, entries broken over two lines) does not.
    static std::string conceptPage(const SampleStock& stock);
    static std::string notFoundPage();
};
