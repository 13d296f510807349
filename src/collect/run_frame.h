#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "collect/collection_run.h"

// Runs the collector of the category the selector shows (1 to 8); nothing otherwise.
void DispatchCategory(CollectionRun& run);

// Run-start display; both flags true for a first pass, false for a second pass.
void BeginRun(CollectionRun& run, bool clearStore, bool resetCounter);

// Per-stock display update after the stock's rows are written; pauses at the pause points.
void AdvanceProgress(CollectionRun& run, double denominator, const std::string& labelTotal,
                     std::span<const int> pausePoints);

// End test against `endTotal`; on success the idle display and the completion text
// (with the count of failed stocks when there were any); on failure the idle display
// and a message that the run is incomplete. Returns whether the end test passed.
bool FinishRun(CollectionRun& run, double endTotal, const std::string& completionText);

// The pass test after a first pass: true when the counter equals `total`; otherwise
// the run ends as an incomplete one (idle display, message) and false is returned.
bool PassTest(CollectionRun& run, double total, double runTotal);

// The stock list could not be read: message, idle display.
void ReportUniverseUnreadable(CollectionRun& run);

// Ends a run that was stopped: idle display, no message.
void EndStoppedRun(CollectionRun& run);

// The universe total text that follows "total:" in the quote list; empty when unreadable.
std::string FetchUniverseTotal(CollectionRun& run);

struct QuoteListStock {
    std::string marketDigit;  // field 1: "1" Shanghai, "2" Shenzhen
    std::string code;         // field 2
};

// The quote-list records for `totalText`; nullopt when the request failed.
std::optional<std::vector<QuoteListStock>> FetchQuoteListUniverse(CollectionRun& run, const std::string& totalText);

// A code as it goes into a URL: percent-encoded, so it cannot change the path or query.
std::string EncodeUrlComponent(const std::string& text);
