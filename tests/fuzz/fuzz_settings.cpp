// The settings file as a user may write it, and the KEY=VALUE pairs of --set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "fuzz_check.h"

namespace {

// Host and token values go into addresses verbatim.
bool IsPlain(const std::string& value) {
    if (value.empty()) return false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string AsIni(const Settings& s) {
    return "QuoteListHost=" + s.quoteListHost + "\nQuoteListToken=" + s.quoteListToken +
           "\nThsF10Host=" + s.thsF10Host + "\nDataApiHost=" + s.dataApiHost + "\nDataApiToken=" + s.dataApiToken +
           "\nF10Host=" + s.f10Host + "\nPauseMilliseconds=" + std::to_string(s.pauseMilliseconds) + "\n";
}

bool Same(const Settings& a, const Settings& b) {
    return a.quoteListHost == b.quoteListHost && a.quoteListToken == b.quoteListToken && a.thsF10Host == b.thsF10Host &&
           a.dataApiHost == b.dataApiHost && a.dataApiToken == b.dataApiToken && a.f10Host == b.f10Host &&
           a.pauseMilliseconds == b.pauseMilliseconds;
}

void CheckUsable(const Settings& s) {
    for (const std::string* value :
         {&s.quoteListHost, &s.quoteListToken, &s.thsF10Host, &s.dataApiHost, &s.dataApiToken, &s.f10Host})
        FUZZ_CHECK(IsPlain(*value));
    FUZZ_CHECK(s.pauseMilliseconds >= 0);
    const std::string base = SourceBase(s.quoteListHost);
    FUZZ_CHECK(base.starts_with("http://") || base.starts_with("https://"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const SettingsResult parsed = ParseSettings(text);
    if (parsed.has_value()) {
        CheckUsable(parsed->settings);
        // What was read can be written down and reads back the same.
        const SettingsResult again = ParseSettings(AsIni(parsed->settings));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(Same(again->settings, parsed->settings));
    } else {
        FUZZ_CHECK(!parsed.error().message.empty());
    }

    // The first line as one --set pair over the defaults: refused with a reason, or applied
    // leaving settings a run can use.
    const std::string_view line = text.substr(0, text.find('\n'));
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
        Settings settings;
        if (const Expected<void> applied = ApplySetting(settings, line.substr(0, equals), line.substr(equals + 1))) {
            CheckUsable(settings);
        } else {
            FUZZ_CHECK(!applied.error().message.empty());
        }
    }
    return 0;
}
