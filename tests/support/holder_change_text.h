#pragma once

#include <string>

#include "collect/circulating_shareholders.h"
#include "sources/legacy/document_reader.h"

// The pass-2 text of a holder from its change "zj" and change ratio "bdbl" as the F10 research
// writes them (GBK), read the way the legacy source reads them.
inline std::string HolderChangeText(const std::string& change, const std::string& changeRatio) {
    Holder holder;
    holder.change = HolderChangeOf(change);
    holder.changeWan = SharesInWan(change);
    holder.changeRatio = changeRatio;
    return HolderChangeText(holder);
}
