#include "store/refresh_days.h"

int RefreshDays(const Settings& settings, int category, int pass) {
    if (category == 2 || (category == 1 && pass == 1)) return settings.mainBusinessRefreshDays;
    if (category == 3 || (category == 1 && pass == 2)) return settings.conceptRefreshDays;
    if (category >= 4 && category <= 8) return settings.eastMoneyRefreshDays;
    return 0;
}
