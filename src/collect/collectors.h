#pragma once

#include <string>

#include "collect/collection_run.h"

// One collector per category, run by DispatchCategory.
void CollectThsMainBusinessAndConcepts(CollectionRun& run);  // 1
void CollectThsMainBusiness(CollectionRun& run);             // 2
void CollectThsConcepts(CollectionRun& run);                 // 3
void CollectMainForceCost(CollectionRun& run);               // 4
void CollectCirculatingShareholders(CollectionRun& run);     // 5
void CollectRestrictedUnlocks(CollectionRun& run);           // 6
void CollectInstitutionalHoldings(CollectionRun& run);       // 7
void CollectShareholderCount(CollectionRun& run);            // 8

// The per-stock steps of the THS collectors; each issues exactly one request.
// `failed` (optional) is set when the request failed.
std::string FetchMainBusinessText(CollectionRun& run, const std::string& code, bool* failed = nullptr);
std::string FetchConceptText(CollectionRun& run, const std::string& code, bool* failed = nullptr);
