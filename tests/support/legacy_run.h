#pragma once

#include <atomic>

#include "collect/collection_run.h"
#include "collect/result_list.h"
#include "collect/run_view.h"
#include "config/settings.h"
#include "config/transport.h"
#include "sources/legacy/legacy_source.h"

// The source of a LegacyRun, a base of its own so that it is built before the run that asks it.
struct LegacyRunSource {
    LegacyRunSource(const Settings& runSettings, Transport& transport) : legacySource(runSettings, transport) {}
    LegacySource legacySource;
};

// A run over the original request forms, sent through `transport`, for tests that run one
// collector directly.
class LegacyRun : private LegacyRunSource, public CollectionRun {
public:
    LegacyRun(RunView& runView, ResultList& resultList, Transport& transport, const Settings& runSettings,
              const std::atomic<bool>* stop = nullptr)
        : LegacyRunSource(runSettings, transport),
          CollectionRun(runView, resultList, legacySource, runSettings, stop) {}
};
