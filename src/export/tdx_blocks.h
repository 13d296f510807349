#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/tdx_block_read.h"
#include "platform/expected.h"

// One block Haldrun keeps in TDX's block list.
struct HaldrunBlock {
    std::string name;                // GBK, as wanted; the writer cuts it to fit and keeps it unique
    std::string fileName;            // ConceptBlockFileName or one of the change blocks' names
    std::vector<BlockStock> stocks;  // written in this order
};

struct TdxBlocksRequest {
    std::filesystem::path tdxFolder;   // the TDX install folder (the TdxFolder setting)
    std::vector<HaldrunBlock> blocks;  // in the order TDX is to show them, after the user's own
    std::chrono::sys_seconds now;      // the day of the once-a-day backup
    bool remove = false;               // take every block of Haldrun's out instead
    // Whether TDX runs now; empty: TdxW.exe in the process list.
    std::function<bool()> tdxRunning;
};

struct TdxBlocks {
    std::string path;       // UTF-8, blocknew.cfg
    int written = 0;        // Haldrun's blocks in the list now
    int removed = 0;        // Haldrun's blocks of before that are gone
    int kept = 0;           // the user's own records, kept byte for byte in their order
    int largest = 0;        // stocks of the largest block written
    bool backedUp = false;  // blocknew.cfg was copied to blocknew.cfg.bak
    std::string message;    // UTF-8, for the user
};

// Errors: Setting (no TDX folder), Refused (TDX runs, a list that does not parse as TDX writes
// it, another writer holding the lock), File (cannot be read or written). Refused and failed
// writes leave the list and every block file as they were.
using TdxBlocksResult = Expected<TdxBlocks>;

// TDX's main program on Windows: while it runs, the block list is not written.
inline constexpr const char* kTdxProgram = "TdxW.exe";

// Display names are cut to this many GBK bytes: sources disagree whether TDX reads 48 or 50.
inline constexpr std::size_t kBlockNameBytes = 48;

// Haldrun's block files: "HLDR" and four to six digits for a concept (its stable number), "HLDRX"
// and one digit for a block of recent changes. Any other name is the user's.
std::string ConceptBlockFileName(int number);
bool IsHaldrunBlockFile(std::string_view fileName);

// `name` cut on a GBK character boundary to kBlockNameBytes, with "~2", "~3"... put in where it
// equals one of `taken`; the result is added to `taken`.
std::string UniqueBlockName(const std::string& name, std::vector<std::string>& taken);

// Puts Haldrun's blocks into T0002/blocknew: each block's .blk file (market digit and code a line,
// CR LF) and its record in blocknew.cfg after every record of the user's, which keep their bytes
// and order; Haldrun's blocks of before that the request lacks lose their record and file. One
// writer at a time (blocknew.cfg.lock beside it), the list backed up once a day as blocknew.cfg.bak
// and replaced atomically; a .blk file is written before the list names it and removed after.
// While TDX runs nothing is written: it writes its own list back from memory when it exits.
TdxBlocksResult WriteTdxBlocks(const TdxBlocksRequest& request);
