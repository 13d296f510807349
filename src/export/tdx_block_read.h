#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

// TDX keeps its custom blocks in T0002/blocknew/: blocknew.cfg lists them in 120-byte records
// (the GBK display name NUL-padded from byte 0, the ASCII file name without ".blk" from byte 50),
// in the order TDX shows them; each <file>.blk lists one stock a line as market digit + code.
inline constexpr std::size_t kBlockRecordSize = 120;
inline constexpr std::size_t kBlockFileNameOffset = 50;

struct BlockRecord {
    std::string name;      // GBK, without its padding
    std::string fileName;  // ASCII, without ".blk"
    std::string bytes;     // the record's 120 bytes as they were, for writing back unchanged
};

// <tdxFolder>/T0002/blocknew
std::filesystem::path BlockFolder(const std::filesystem::path& tdxFolder);

// The records of a blocknew.cfg's bytes. Refused (the file is to be left alone) when its size is
// not a whole number of records or a record's file name is empty or not plain printable ASCII.
Expected<std::vector<BlockRecord>> ParseBlockList(std::string_view bytes);

// Reads and parses <tdxFolder>/T0002/blocknew/blocknew.cfg. A missing file is an empty list;
// an unreadable one is a File error, one that does not parse as described Refused.
Expected<std::vector<BlockRecord>> ReadBlockList(const std::filesystem::path& tdxFolder);

// One stock of a block file.
struct BlockStock {
    char market = '0';  // '0' Shenzhen, '1' Shanghai, '2' Beijing
    std::string code;   // six ASCII digits
};

struct BlockStocks {
    std::vector<BlockStock> stocks;  // in the file's order, each (market, code) once
    int skipped = 0;                 // lines that are not a market digit and six digits
};

// The stocks of a .blk file's bytes; CR LF, LF and CR end a line, blank lines are ignored.
BlockStocks ParseBlockStocks(std::string_view bytes);

// Reads <tdxFolder>/T0002/blocknew/<fileName>.blk. A missing file is a File error.
Expected<BlockStocks> ReadBlockStocks(const std::filesystem::path& tdxFolder, std::string_view fileName);
