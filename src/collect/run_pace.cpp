#include "collect/run_pace.h"

#include <algorithm>
#include <cstdio>

#include "web/saturating_number.h"

RunPace PaceOf(const std::string& countLabel, double elapsedSeconds) {
    RunPace pace;
    double done = 0;
    double total = 0;
    if (std::sscanf(countLabel.c_str(), "[%lf/%lf]", &done, &total) != 2 || elapsedSeconds <= 0 || done <= 0) {
        return pace;
    }
    pace.known = true;
    pace.rate = done / elapsedSeconds;
    pace.secondsLeft = std::max(total - done, 0.0) / pace.rate;
    return pace;
}

std::string DurationText(double seconds) {
    const long long whole = SaturatingRound(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string TimeLeftText(const RunPace& pace) {
    return "剩余 " + (pace.known ? DurationText(pace.secondsLeft) : std::string("--:--"));
}
