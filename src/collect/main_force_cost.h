#pragma once

#include <string>

#include "web/json_document.h"

// The text cell of category 4 for the data-API record at `recordPath` ("['12']"), GBK:
// "行业内:" S "分, 机构参与度为:" P "%, 属于[" Y "], 最近1日主力成本:" A "元, 最近20日成本" B
// "元, 最近60日成本" C "元".
std::string CostSentence(const JsonDocument& document, const std::string& recordPath);

// The market cell of category 4: the flag of MarketFlagOfCode, except that a code that is
// empty or does not begin with a digit (a full-width digit counts as one) gets "0".
std::string MainForceMarketCell(const std::string& code);
