#pragma once

#include <string>

// How fast a run goes, read from its count label ("[2700/5400]") and the time since it began.
struct RunPace {
    bool known = false;  // the label holds a count and some stocks are done
    double rate = 0;     // stocks a second
    double secondsLeft = 0;
};

RunPace PaceOf(const std::string& countLabel, double elapsedSeconds);

// "0:02", "1:23:45".
std::string DurationText(double seconds);

// "剩余 0:02", or "剩余 --:--" while the pace is unknown: what both shells show of the time left.
std::string TimeLeftText(const RunPace& pace);
