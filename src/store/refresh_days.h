#pragma once

#include "config/settings.h"

// How many days a stored value of a category's pass stays fresh (0: fetched every run): the main
// business for 2 and pass 1 of 1, the concepts for 3 and pass 2 of 1, EastMoney's for 4 to 8.
int RefreshDays(const Settings& settings, int category, int pass);
