#include "config/settings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/environment.h"
#include "platform/read_file.h"
#include "platform/utf8_path.h"
#include "web/gbk_codec.h"

namespace {

// A pause or interval longer than a day is a typing error; the bound also keeps the pacing's
// sums, products and doublings of these values far inside an int.
constexpr int kMaxMilliseconds = 24 * 60 * 60 * 1000;

// Every known key and how its value lands in Settings; later keys join this table.
struct SettingKey {
    std::string_view name;
    Expected<void> (*apply)(Settings& settings, std::string_view value);
    int Settings::*wholeNumber = nullptr;  // instead of apply: a whole number from `minimum` to `maximum`
    int minimum = 0;
    bool path = false;  // a folder or file name: spaces allowed
    int maximum = std::numeric_limits<int>::max();
};

// The number a whole-number value spells, or nothing; a value too long for int stays a
// number (it is only too large), so the error can say so.
std::optional<long long> WholeNumber(std::string_view value) {
    long long number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec == std::errc::result_out_of_range && end == value.data() + value.size())
        return value.front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return number;
}

std::string TooLarge(std::string_view key, std::string_view value, int maximum) {
    std::string error = "设置项 " + std::string(key) + " 的值不能大于 " + std::to_string(maximum);
    if (maximum == kMaxMilliseconds) error += "（24 小时）";
    return error + "：" + std::string(value);
}

Expected<void> ApplyText(std::string& target, std::string_view value) {
    target.assign(value);
    return {};
}

Error Bad(std::string message) {
    return Error{ErrorKind::Setting, std::move(message)};
}

Expected<void> ApplyPause(Settings& settings, std::string_view value) {
    const std::optional<long long> number = WholeNumber(value);
    if (!number || *number < 0) {
        return Bad("设置项 PauseMilliseconds 的值必须是不小于 0 的整数毫秒数：" + std::string(value));
    }
    if (*number > kMaxMilliseconds) return Bad(TooLarge("PauseMilliseconds", value, kMaxMilliseconds));
    settings.pauseMilliseconds = static_cast<int>(*number);
    return {};
}

// A count of milliseconds (or of tries) that is a whole number from minimum to maximum.
Expected<void> ApplyWholeNumber(int& target, std::string_view key, std::string_view value, int minimum, int maximum) {
    const std::optional<long long> number = WholeNumber(value);
    if (!number || *number < minimum) {
        return Bad("设置项 " + std::string(key) + " 的值必须是不小于 " + std::to_string(minimum) + " 的整数：" +
                   std::string(value));
    }
    if (*number > maximum) return Bad(TooLarge(key, value, maximum));
    target = static_cast<int>(*number);
    return {};
}

Expected<void> ApplyProfile(Settings& settings, std::string_view value) {
    if (value != "legacy" && value != "current") {
        return Bad("设置项 SourceProfile 的值必须是 legacy 或 current：" + std::string(value));
    }
    settings.sourceProfile.assign(value);
    return {};
}

// Category 9's six data numbers must not take the fixed numbers of categories 1 and 5 to 8
// (2, 3, 201 to 232): TDX would file two categories' lines under one number.
Expected<void> ApplyChangeFirstDataNumber(Settings& settings, std::string_view value) {
    constexpr int kMaximum = 9994;  // the six stay within four digits
    int first = 0;
    if (Expected<void> number = ApplyWholeNumber(first, "ChangeFirstDataNumber", value, 1, kMaximum); !number)
        return number;
    const auto overlaps = [first](int low, int high) { return first <= high && first + 5 >= low; };
    if (overlaps(2, 3) || overlaps(201, 232)) {
        return Bad("设置项 ChangeFirstDataNumber 的六个数据编号（" + std::to_string(first) + "–" +
                   std::to_string(first + 5) + "）与类别 1、5–8 的固定编号（2、3、201–232）重叠：" +
                   std::string(value));
    }
    settings.changeFirstDataNumber = first;
    return {};
}

Expected<void> ApplyBlockConcepts(Settings& settings, std::string_view value) {
    if (value != "all" && value != "min" && value != "none") {
        return Bad("设置项 BlockConcepts 的值必须是 all、min 或 none：" + std::string(value));
    }
    settings.blockConcepts.assign(value);
    return {};
}

// The three series numbers are data numbers of TDX's custom-data manager too: they must not take
// a number the text categories write (2 to 50 from the selector, 201 to 232, category 9's six).
Expected<void> ApplySeriesFirstNumber(Settings& settings, std::string_view value) {
    constexpr int kMaximum = 9999 - kSeriesNumbers + 1;
    int first = 0;
    if (Expected<void> number = ApplyWholeNumber(first, "SeriesFirstNumber", value, 1, kMaximum); !number)
        return number;
    const auto overlaps = [first](int low, int high) { return first <= high && first + kSeriesNumbers - 1 >= low; };
    if (overlaps(2, 50) || overlaps(201, 232)) {
        return Bad("设置项 SeriesFirstNumber 的三个序列编号（" + std::to_string(first) + "–" +
                   std::to_string(first + kSeriesNumbers - 1) + "）与类别 1–8 的数据编号（2–50、201–232）重叠：" +
                   std::string(value));
    }
    settings.seriesFirstNumber = first;
    return {};
}

// Category 9's numbers and the series numbers are both settings: checked once both are known,
// by the reader only where SeriesFirstNumber is set, so a file made before the series existed
// still loads (the series step checks again).
Expected<void> SeriesApartFromChanges(const Settings& settings) {
    if (settings.seriesFirstNumber == Settings{}.seriesFirstNumber) return {};
    return SeriesNumbersApart(settings);
}

}  // namespace

Expected<void> SeriesNumbersApart(const Settings& settings) {
    const int series = settings.seriesFirstNumber;
    const int changes = settings.changeFirstDataNumber;
    if (series <= changes + 5 && series + kSeriesNumbers - 1 >= changes) {
        return Bad("设置项 SeriesFirstNumber 的三个序列编号（" + std::to_string(series) + "–" +
                   std::to_string(series + kSeriesNumbers - 1) + "）与 ChangeFirstDataNumber 的六个数据编号（" +
                   std::to_string(changes) + "–" + std::to_string(changes + 5) + "）重叠");
    }
    return {};
}

namespace {

constexpr SettingKey kKeys[] = {
    {"QuoteListHost", [](Settings& s, std::string_view v) { return ApplyText(s.quoteListHost, v); }},
    {"QuoteListToken", [](Settings& s, std::string_view v) { return ApplyText(s.quoteListToken, v); }},
    {"ThsF10Host", [](Settings& s, std::string_view v) { return ApplyText(s.thsF10Host, v); }},
    {"DataApiHost", [](Settings& s, std::string_view v) { return ApplyText(s.dataApiHost, v); }},
    {"DataApiToken", [](Settings& s, std::string_view v) { return ApplyText(s.dataApiToken, v); }},
    {"F10Host", [](Settings& s, std::string_view v) { return ApplyText(s.f10Host, v); }},
    {"PauseMilliseconds", ApplyPause},
    {"SourceProfile", ApplyProfile},
    {"DatacenterHost", [](Settings& s, std::string_view v) { return ApplyText(s.datacenterHost, v); }},
    {"EastMoneyIntervalMilliseconds", nullptr, &Settings::eastMoneyIntervalMilliseconds, 0, false, kMaxMilliseconds},
    {"EastMoneyRetries", nullptr, &Settings::eastMoneyRetries, 0},
    {"EastMoneyRetryMilliseconds", nullptr, &Settings::eastMoneyRetryMilliseconds, 0, false, kMaxMilliseconds},
    {"EastMoneyCooldownMilliseconds", nullptr, &Settings::eastMoneyCooldownMilliseconds, 0, false, kMaxMilliseconds},
    {"ThsIntervalMilliseconds", nullptr, &Settings::thsIntervalMilliseconds, 0, false, kMaxMilliseconds},
    {"ThsBanPauseMilliseconds", nullptr, &Settings::thsBanPauseMilliseconds, 0, false, kMaxMilliseconds},
    {"ThsBanLimit", nullptr, &Settings::thsBanLimit, 1},
    {"Push2Host", [](Settings& s, std::string_view v) { return ApplyText(s.push2Host, v); }},
    {"RequestTimeoutSeconds", nullptr, &Settings::requestTimeoutSeconds, 1},
    {"StorePath", [](Settings& s, std::string_view v) { return ApplyText(s.storePath, v); }, nullptr, 0, true},
    {"MainBusinessRefreshDays", nullptr, &Settings::mainBusinessRefreshDays, 0},
    {"ConceptRefreshDays", nullptr, &Settings::conceptRefreshDays, 0},
    {"EastMoneyRefreshDays", nullptr, &Settings::eastMoneyRefreshDays, 0},
    {"NoDataRefreshDays", nullptr, &Settings::noDataRefreshDays, 0},
    {"NoDataReplaceEvenings", nullptr, &Settings::noDataReplaceEvenings, 1, false, 366},
    {"ChangeFirstDataNumber", ApplyChangeFirstDataNumber},
    {"ChangeDays", nullptr, &Settings::changeDays, 1, false, 366},
    {"TdxFolder", [](Settings& s, std::string_view v) { return ApplyText(s.tdxFolder, v); }, nullptr, 0, true},
    {"BlockConcepts", ApplyBlockConcepts},
    {"BlockMinStocks", nullptr, &Settings::blockMinStocks, 1},
    {"SeriesFirstNumber", ApplySeriesFirstNumber},
    {"TdxMergeAfterRun", nullptr, &Settings::tdxMergeAfterRun, 0, false, 1},
    {"TdxBlocksAfterRun", nullptr, &Settings::tdxBlocksAfterRun, 0, false, 1},
    {"TdxSeriesAfterRun", nullptr, &Settings::tdxSeriesAfterRun, 0, false, 1},
    // Block names may hold spaces, as TDX lets the user type them.
    {"WatchBlocks", [](Settings& s, std::string_view v) { return ApplyText(s.watchBlocks, v); }, nullptr, 0, true},
    {"WatchRefreshDays", nullptr, &Settings::watchRefreshDays, 0},
};

// A path may hold spaces (Windows install folders do), never a control character.
bool IsPathValue(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Values go into addresses verbatim, so a space or a control character would change the request.
bool IsPlainValue(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i <= length) return false;
        for (size_t k = 1; k <= length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
        }
        i += length + 1;
    }
    return true;
}

// A path setting written relative to the settings file means a place beside that file,
// whichever folder the program was started in (Task Scheduler starts it in System32).
void ResolveBeside(std::string& value, const std::filesystem::path& settingsFile) {
    if (value.empty()) return;
    const std::filesystem::path path = PathFromUtf8(value);
    if (!path.is_relative()) return;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(settingsFile, ec).parent_path();
    if (ec) return;
    value = Utf8FromPath((folder / path).lexically_normal());
}

SettingsResult LoadFile(const std::filesystem::path& path) {
    const std::string unreadable = "无法读取设置文件 " + DisplayPath(path);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return Error{ErrorKind::Setting, unreadable};
    const Expected<std::string> text = ReadWholeFile(path);
    if (!text) return Error{ErrorKind::Setting, unreadable};
    // Notepad on a Chinese Windows saves "ANSI", which is GBK there: a file that is not
    // UTF-8 is read as GBK.
    SettingsResult result = ParseSettings(IsUtf8(*text) ? *text : GbkToUtf8(*text));
    if (!result) return Error{ErrorKind::Setting, "设置文件 " + DisplayPath(path) + " " + result.error().message};
    ResolveBeside(result->settings.storePath, path);
    ResolveBeside(result->settings.tdxFolder, path);
    result->path = Utf8FromPath(path);
    return result;
}

std::optional<std::filesystem::path> UserConfigFile() {
    if (const auto dir = UserConfigDir()) return *dir / "haldrun.ini";
    return std::nullopt;
}

Expected<void> ApplyPair(Settings& settings, std::string_view key, std::string_view value) {
    for (const SettingKey& known : kKeys) {
        if (known.name != key) continue;
        if (value.empty()) return Bad("设置项 " + std::string(key) + " 的值为空");
        if (known.path ? !IsPathValue(value) : !IsPlainValue(value)) {
            return Bad("设置项 " + std::string(key) + " 的值含有空格或控制字符");
        }
        // Explorer's "Copy as path" puts the path in double quotes.
        if (known.path && value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
            if (value.empty()) return Bad("设置项 " + std::string(key) + " 的值为空");
        }
        if (known.wholeNumber != nullptr) {
            return ApplyWholeNumber(settings.*known.wholeNumber, key, value, known.minimum, known.maximum);
        }
        return known.apply(settings, value);
    }
    return Bad("未知的设置项 " + std::string(key));
}

}  // namespace

Expected<void> ApplySetting(Settings& settings, std::string_view key, std::string_view value) {
    if (Expected<void> applied = ApplyPair(settings, key, value); !applied) return applied;
    return SeriesApartFromChanges(settings);
}

SettingsResult ParseSettings(std::string_view text, Settings base) {
    LoadedSettings result{std::move(base), {}};
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // editors on Windows add a BOM
    int lineNumber = 0;
    int seriesLine = 0;  // where the series numbers are set: checked against category 9's at the end
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        const size_t equals = line.find('=');
        const std::string where = "第 " + std::to_string(lineNumber) + " 行：";
        if (equals == std::string_view::npos)
            return Error{ErrorKind::Setting, where + "缺少 \"=\"：" + std::string(line)};
        const std::string_view key = Trim(line.substr(0, equals));
        // A value may not contain spaces, but the usual "Key = Value" spacing is fine.
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (const Expected<void> applied = ApplyPair(result.settings, key, value); !applied)
            return Bad(where + applied.error().message);
        if (key == "SeriesFirstNumber") seriesLine = lineNumber;
    }
    if (const Expected<void> apart = SeriesApartFromChanges(result.settings); !apart) {
        return Bad("第 " + std::to_string(seriesLine) + " 行：" + apart.error().message);
    }
    return result;
}

bool IsUtf8Text(std::string_view text) {
    return IsUtf8(text);
}

std::optional<std::string> UserSettingsFile() {
    if (const auto file = UserConfigFile()) return Utf8FromPath(*file);
    return std::nullopt;
}

SettingsResult LoadSettings(const std::optional<std::string>& explicitPath, const std::string& executableDir) {
    const std::string file = SettingsFileInUse(explicitPath, executableDir);
    if (file.empty()) return LoadedSettings{};
    return LoadFile(PathFromUtf8(file));
}

std::string SettingsFileInUse(const std::optional<std::string>& explicitPath, const std::string& executableDir) {
    if (explicitPath) return *explicitPath;
    std::error_code ec;
    if (!executableDir.empty()) {
        const std::filesystem::path beside = PathFromUtf8(executableDir) / "haldrun.ini";
        if (std::filesystem::exists(beside, ec)) return Utf8FromPath(beside);
    }
    if (const auto user = UserConfigFile(); user && std::filesystem::exists(*user, ec)) return Utf8FromPath(*user);
    return {};
}

std::string SourceBase(const std::string& hostValue) {
    if (hostValue.starts_with("http://") || hostValue.starts_with("https://")) return hostValue;
    return "http://" + hostValue;
}
