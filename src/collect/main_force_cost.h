#pragma once

#include <string>

#include "sources/stock_source.h"

// The text cell of category 4 for a cost record, GBK:
// "行业内:" S "分, 机构参与度为:" P "%, 属于[" Y "], 最近1日主力成本:" A "元, 最近20日成本" B
// "元, 最近60日成本" C "元".
std::string CostSentence(const CostRecord& record);
