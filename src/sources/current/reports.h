#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sources/current/eastmoney_client.h"
#include "sources/stock_source.h"

// Each report's fields and how they become typed values, one file per report: a wrong
// mapping is mended in that one place.

// RPT_DMSK_TS_STOCKNEW (stock_list_report.cpp): the stock list and category 4.
extern const ReportForm kStockListReport;
struct StockListRow {
    UniverseStock stock;
    CostRecord cost;
    std::string tradeDate;
};
std::optional<StockListRow> StockListRowOf(const nlohmann::ordered_json& row);
// TOTALSCORE as the sentence writes it: two decimals at most, halves away from zero ("77.95").
std::string ScoreText(double score);
// The control class of a PARTICIPATE_TYPE code (GBK); an unknown code is itself.
std::string ControlClassOf(const std::string& code);

// push2 clist (quote_list_rows.cpp): the Beijing stocks the stock list lacks.
extern const char* const kBeijingGroup;
std::optional<UniverseStock> QuoteListStockOf(const nlohmann::ordered_json& row);

// RPT_F10_EH_FREEHOLDERS (free_holders_report.cpp): category 5.
extern const ReportForm kFreeHoldersReport;
std::string FreeHoldersFilter(const std::string& period);
Holder HolderOf(const nlohmann::ordered_json& row);

// RPT_LIFT_STAGE (lift_stage_report.cpp): category 6.
extern const ReportForm kLiftStageReport;
std::string LiftStageFilter(const std::string& today);
Unlock UnlockOf(const nlohmann::ordered_json& row);

// RPT_MAIN_ORGHOLD (org_hold_report.cpp): category 7.
extern const ReportForm kOrgHoldReport;
std::string OrgHoldFilter(const std::string& period);
Holdings HoldingsOf(const nlohmann::ordered_json& row);

// RPT_HOLDERNUMLATEST (holder_num_report.cpp): category 8.
extern const ReportForm kHolderNumReport;
HolderCount HolderCountOf(const nlohmann::ordered_json& row);
