#pragma once

#include "collect/category_table.h"
#include "collect/category_walk.h"

// The walk of each category by name, for tests that run one collector directly.
inline void CollectThsMainBusinessAndConcepts(CollectionRun& run) {
    CollectCategory(run, *FindCategory(1));
}
inline void CollectThsMainBusiness(CollectionRun& run) {
    CollectCategory(run, *FindCategory(2));
}
inline void CollectThsConcepts(CollectionRun& run) {
    CollectCategory(run, *FindCategory(3));
}
inline void CollectMainForceCost(CollectionRun& run) {
    CollectCategory(run, *FindCategory(4));
}
inline void CollectCirculatingShareholders(CollectionRun& run) {
    CollectCategory(run, *FindCategory(5));
}
inline void CollectRestrictedUnlocks(CollectionRun& run) {
    CollectCategory(run, *FindCategory(6));
}
inline void CollectInstitutionalHoldings(CollectionRun& run) {
    CollectCategory(run, *FindCategory(7));
}
inline void CollectShareholderCount(CollectionRun& run) {
    CollectCategory(run, *FindCategory(8));
}
