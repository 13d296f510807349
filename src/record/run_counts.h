#pragma once

// The counts of one run: what the progress, the completion message and the store's run
// record show. The first four count each stock once over all its passes (the store keeps
// them); the visits count every stock of every pass, as the progress does.
struct RunCounts {
    int fetched = 0;    // stocks of which some value was asked of a source
    int fromStore = 0;  // stocks whose every value came from the store
    int failed = 0;     // stocks of which some request failed
    int skipped = 0;    // records without a usable code

    int visits = 0;            // stock visits so far, over both passes
    int failedVisits = 0;      // visits of which a request failed
    int emptyVisits = 0;       // visits whose source had no data for the stock
    int skippedVisits = 0;     // records left out for a bad code, over both passes
    int invalidCodes = 0;      // records of the stock list left out for a bad code
    int cutCells = 0;          // cells and stored texts shortened to kMaxCellBytes
    int storeVisits = 0;       // visits answered by the store, without a request
    int askedAtLastPause = 0;  // visits that asked the source, at the last pause point
};
