#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

// TDX's per-date user series: T0002/signals/signals_user_<N>/<market digit>_<code>.dat holds
// 8-byte little-endian records, an int32 date as yyyymmdd and a float32 value, by ascending date.
inline constexpr std::size_t kSeriesRecordSize = 8;

struct SeriesPoint {
    std::int32_t date = 0;  // yyyymmdd
    float value = 0;
};

struct StockSeries {
    char market = '0';                // '0' Shenzhen, '1' Shanghai, '2' Beijing
    std::string code;                 // six ASCII digits
    std::vector<SeriesPoint> points;  // any order; a later point of the same date wins
};

// One data number's series, stock by stock.
struct SeriesNumber {
    int number = 0;
    std::vector<StockSeries> stocks;
};

struct TdxSeriesRequest {
    std::filesystem::path tdxFolder;
    std::vector<SeriesNumber> series;
    std::vector<int> removeNumbers;  // instead: every stock's file of these numbers goes
};

struct TdxSeries {
    int written = 0;      // files replaced or made
    int unchanged = 0;    // files that already held every point
    int damaged = 0;      // files that are not whole records, left alone
    int removed = 0;      // files removed
    std::string message;  // UTF-8, for the user
};

// Errors: Setting (no TDX folder), Refused (another writer holds the lock), File (a file or a
// folder cannot be written; the files written before it stay written, each whole).
using TdxSeriesResult = Expected<TdxSeries>;

// <tdxFolder>/T0002/signals/signals_user_<number>
std::filesystem::path SeriesFolder(const std::filesystem::path& tdxFolder, int number);

// The records of a series file's bytes; nothing when its size is not a whole number of records.
std::optional<std::vector<SeriesPoint>> ParseSeries(std::string_view bytes);

// `file`'s points with `points` put in: a date already there takes the new value, every other
// date is kept, all by ascending date.
std::string MergeSeries(const std::vector<SeriesPoint>& file, const std::vector<SeriesPoint>& points);

// Writes each stock's series into its file, keeping the file's points of other dates (so a series
// grows past what the store keeps); a file that is not whole records is left alone and counted.
// One writer at a time (signals_user.lock in T0002/signals); each file replaced atomically;
// files of other data numbers and other files are never touched. With removeNumbers, only files
// named as TDX names a stock's series (<market digit>_<six digits>.dat) go, and the folder when
// nothing else is left in it.
TdxSeriesResult WriteTdxSeries(const TdxSeriesRequest& request);
