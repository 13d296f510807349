#include "collect/collectors.h"

// Placeholders until the EastMoney collectors land.
void CollectMainForceCost(CollectionRun&) {}
void CollectCirculatingShareholders(CollectionRun&) {}
void CollectRestrictedUnlocks(CollectionRun&) {}
void CollectInstitutionalHoldings(CollectionRun&) {}
void CollectShareholderCount(CollectionRun&) {}
