#pragma once

#include <string_view>
#include <vector>

// The word lists the sample market builds its Chinese texts from.
using Words = std::vector<std::string_view>;

struct IndustryWords {
    std::string_view name;        // "银行"
    std::string_view swIndustry;  // "银行 — 股份制银行Ⅱ"
    std::string_view english;     // "Bank"
    Words nameSuffixes;           // "银行", "农商行"
    Words products;               // main-business objects
    Words applications;           // where the products go
    Words concepts;               // concept themes of the industry
};

struct City {
    std::string_view chinese;  // "杭州"
    std::string_view pinyin;   // "Hangzhou"
    std::string_view region;   // "浙江省"
};

struct MarketWords {
    std::vector<IndustryWords> industries;
    Words namePrefixes;   // "华信": whole prefixes of well-sounding names
    Words prefixFirsts;   // "华", "中": prefixes are also built from two of these
    Words prefixSeconds;  // "信", "科"
    std::vector<City> cities;
    Words generalConcepts;  // themes any stock may carry
    Words expiredConcepts;  // names only the look-alike markup carries
    Words surnames;
    Words givenNames;
    Words fundHouses;          // "华夏"
    Words fundProducts;        // "沪深300交易型开放式指数证券投资基金"
    Words custodianBanks;      // "中国工商银行股份有限公司"
    Words holderCompanyForms;  // "控股集团有限公司"
    Words fixedHolders;        // "香港中央结算有限公司"
    Words unlockTypes;
    Words institutionKinds;  // "基金", "QFII"
    Words concentrations;    // "较集中"
    Words controlClasses;    // "不控盘" ... "完全控盘", by rising participation
};

const MarketWords& TheMarketWords();
