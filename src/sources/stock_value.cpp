#include "sources/stock_value.h"

StockValue EmptyValueOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::MainBusiness:
            return std::string();
        case ValueKind::Concepts:
            return std::vector<std::string>();
        case ValueKind::Cost:
            return CostRecord();
        case ValueKind::Holders:
            return std::vector<Holder>();
        case ValueKind::NextUnlock:
            return std::optional<Unlock>();
        case ValueKind::Holdings:
            return Holdings();
        case ValueKind::HolderCount:
            return HolderCount();
    }
    return std::string();
}
