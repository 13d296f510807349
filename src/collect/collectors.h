#pragma once

#include "collect/collection_run.h"

// One collector per category, found through the category table.
void CollectThsMainBusinessAndConcepts(CollectionRun& run);  // 1
void CollectThsMainBusiness(CollectionRun& run);             // 2
void CollectThsConcepts(CollectionRun& run);                 // 3
void CollectMainForceCost(CollectionRun& run);               // 4
void CollectCirculatingShareholders(CollectionRun& run);     // 5
void CollectRestrictedUnlocks(CollectionRun& run);           // 6
void CollectInstitutionalHoldings(CollectionRun& run);       // 7
void CollectShareholderCount(CollectionRun& run);            // 8
