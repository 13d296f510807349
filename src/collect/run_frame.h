#pragma once

#include <span>
#include <string>

#include "collect/collection_run.h"

// Run-start display; both flags true for a first pass, false for a second pass.
void BeginRun(CollectionRun& run, bool clearResults, bool resetCounter);

// Takes a freshly fetched stock list: true when the walk can begin. Otherwise the run has
// ended: the list was unreadable, empty (total 0 or no records), or the source stopped it.
bool TakeUniverse(CollectionRun& run, const Sourced<Universe>& universe);

// Takes how one stock's ask went: false when the run has ended (a stop, or a source that
// failed for good); a failed request is counted and the stock's rows are still written.
bool TakeStockStatus(CollectionRun& run, SourceStatus status, const std::string& message);

// Appends a row with every cell bounded to kMaxCellBytes; the cut cells are counted. Returns
// the row as appended.
ResultRow AppendRow(CollectionRun& run, std::string market, std::string code, std::string dataNumber, std::string text,
                    std::string number);

// Per-stock display update after the stock's rows are written; pauses at the pause points.
void AdvanceProgress(CollectionRun& run, double denominator, const std::string& labelTotal,
                     std::span<const int> pausePoints);

// End test against `endTotal`; on success the idle display and the completion text
// (with the count of failed stocks when there were any); on failure the idle display
// and a message that the run is incomplete. A run in which every stock's request failed or
// had no data is no success either. Returns whether the run completed.
bool FinishRun(CollectionRun& run, double endTotal, const std::string& completionText);

// The pass test after a first pass: true when the counter equals `total`; otherwise
// the run ends as an incomplete one (idle display, message) and false is returned.
bool PassTest(CollectionRun& run, double total, double runTotal);

// The stock list could not be read: message, idle display.
void ReportUniverseUnreadable(CollectionRun& run);

// The stock list was empty: message, idle display.
void ReportEmptyUniverse(CollectionRun& run);

// Ends a run written from the store alone, without a walk: the idle display and `message`;
// completed, or else a run that yielded nothing.
void FinishStoredRun(CollectionRun& run, bool completed, const std::string& message);

// Ends a run whose answers show a changed site: idle display and `message`; nothing of it is
// exported or merged.
void ReportSiteChanged(CollectionRun& run, const std::string& message);

// Ends a run that was stopped: idle display, no message.
void EndStoppedRun(CollectionRun& run);
