#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One value of a data-API record as the list writes it.
struct SampleField {
    enum class Form { Missing, Number, Text };
    Form form = Form::Missing;
    std::string text;  // a number exactly as the JSON writes it, or the string's content
};

// The data-API (QGQP_LB) fields the main-force cost sentence reads.
struct SampleCost {
    SampleField totalScore;  // a number for some stocks, a string for others
    SampleField jgcyd;       // institutional participation as a fraction, 0.4567
    SampleField jgcydType;   // its class, "中度控盘"
    SampleField zlcb;        // main-force cost of the last day, 20 and 60 days
    SampleField zlcb20r;
    SampleField zlcb60r;
};

// One circulating shareholder of the newest period (an element of "sdltgd[0].sdltgd").
struct SampleHolder {
    std::string gdmc;         // holder name
    std::string gdxz;         // holder kind, "境内一般法人"
    std::string gflx;         // share type, "A股"
    std::string cgs;          // shares held with separators, "1,234,567"
    std::string zltgbcgbl;    // share of the circulating capital, "12.34%"
    std::string zj;           // "不变", "新进" or a signed count with separators, "-12,300"
    std::string bdbl;         // change ratio, "1.23%" ("--" when unchanged or new)
    std::string earlierName;  // who held this place in the earlier periods, when not gdmc
};

// One restricted-share unlock (an element of "xsjj").
struct SampleUnlock {
    std::string jjsj;        // unlock date
    std::string jjsl;        // shares unlocked, "1.23亿"; empty for some stocks
    std::string jjgzltgbbl;  // as a share of the circulating capital
    std::string gplx;        // share type
};

// One institution class of the holdings list (an element of "zlcc").
struct SampleHolding {
    std::string rq;
    std::string jglx;     // institution class, "基金"
    std::string ccjs;     // number of institutions
    std::string ccgs;     // shares held, "1.23亿"
    std::string zltgbbl;  // share of the circulating capital
    std::string zltgbl;   // share of the total capital
};

// One report period of the shareholder count (an element of "gdrs", newest first).
struct SampleHolderCount {
    std::string rq;
    std::string gdrs;       // shareholders, "12.34万"
    std::string gdrsJsqbh;  // change against the period before
    std::string rjltg;      // circulating shares per holder
    std::string rjltgJsqbh;
    std::string cmjzd;        // concentration, "较集中"
    std::string gj;           // share price
    std::string rjcgje;       // holding per holder in yuan
    std::string qsdgdcghj;    // top-ten holders' share
    std::string qsdltgdcghj;  // top-ten circulating holders' share
};

// One generated stock of the sample market. Texts are UTF-8.
struct SampleStock {
    std::string code;                   // "600000"
    std::string marketDigit;            // quote-list field 1: "1" Shanghai, "2" Shenzhen and Beijing
    std::string exchangePrefix;         // the F10 prefix: "sh", "sz" or "bj"
    std::string name;                   // "浦发银行"
    std::string industry;               // "银行"
    std::string mainBusiness;           // the sixth plain span of the company page; empty when it has fewer
    std::vector<std::string> concepts;  // the tag values of the concept page, in page order

    std::string quoteRecord;  // the 26 comma-separated fields of the quote list, without quotes
    SampleCost cost;
    std::vector<SampleHolder> holders;  // empty: the document's "sdltgd" array is empty
    std::vector<SampleUnlock> unlocks;
    std::vector<SampleHolding> holdings;
    std::vector<SampleHolderCount> holderCounts;

    std::int64_t floatShares = 0;  // circulating shares, which the quote record's figures come from
    std::uint64_t detailSeed = 0;  // drives the page and document details not kept here
};
