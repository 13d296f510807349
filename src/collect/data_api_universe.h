#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/collection_run.h"

// The address of the data-API list QGQP_LB, page 1 with a page size of the universe total,
// so the whole list arrives in one response.
std::string DataApiListUrl(const Settings& settings, const std::string& totalText);

// Loads the data-API list into run.shared.dataApiDocument and returns the member names of
// its root in order (for the record array "0", "1", ...); stock k's fields are read at
// "['" + name + "']." + field. nullopt when the request failed or the body is not JSON.
std::optional<std::vector<std::string>> FetchDataApiUniverse(CollectionRun& run, const std::string& totalText);

// The path prefix of the record named `name`: "['" + name + "']".
std::string DataApiRecordPath(const std::string& name);
