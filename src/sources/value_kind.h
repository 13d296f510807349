#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config/settings.h"

// What a stored value is, whichever category asked for it: a THS company page serves
// categories 1 and 2, a concept page 1 and 3. The order is that of the StockValue alternatives.
enum class ValueKind {
    MainBusiness,
    Concepts,
    Cost,
    Holders,
    NextUnlock,
    Holdings,
    HolderCount,
};

inline constexpr int kValueKinds = 7;

// The site a kind is fetched from. A THS kind is read from a page of its own per stock; the
// EastMoney kinds come from reports that answer the whole market at once (or, in the legacy
// forms, a document per stock).
enum class ValueSite { Ths, EastMoney };

// Every fact of one value kind. A new kind is a new row with a new storage tag (a tag is never
// reused, not even of a kind that is gone), a reader in each source and a StockValue alternative.
struct ValueKindEntry {
    ValueKind kind;
    const char* name;     // short English, for the store's report and messages
    const char* caption;  // the status line's caption (UTF-8): "主营业务（同花顺公司页）"
    const char* page;     // the page or report it is read from, for messages (UTF-8)
    ValueSite site;
    // The version of the page readers that make the value. Raise it whenever a reader of either
    // profile makes another value from the same page: every value an older reader made is then
    // fetched again.
    int readerVersion;
    // The host that answers the kind under each profile: part of the value's source.
    std::string Settings::*currentHost;
    std::string Settings::*legacyHost;
    // How many days a stored value stays fresh; nullptr: asked every run.
    int Settings::*refreshDays;
    // What the store writes for the kind, in its columns and in the encoded value: fixed for
    // good, so stores written by any earlier version read the same.
    int storageTag;
};

// Every kind, in enum order.
std::span<const ValueKindEntry> ValueKinds();
const ValueKindEntry& KindEntry(ValueKind kind);

// The kind a stored tag names; none for a tag no kind has (a damaged or newer store).
std::optional<ValueKind> KindOfStorageTag(std::int64_t tag);
inline int StorageTag(ValueKind kind) {
    return KindEntry(kind).storageTag;
}

inline const char* ValueKindName(ValueKind kind) {
    return KindEntry(kind).name;
}

// The source that answers a kind under `settings`: the profile and the host it is fetched from.
// A stored value from another source is fetched again, never taken as fresh.
std::string ValueSource(const Settings& settings, ValueKind kind);

// How many days a stored value of `kind` stays fresh under `settings`; 0: asked every run.
int RefreshDays(const Settings& settings, ValueKind kind);

// Where a value of one kind comes from now: a stored value that differs in either is stale.
struct ValueMark {
    std::string source;
    int readerVersion = 0;
};
using ValueMarks = std::array<ValueMark, kValueKinds>;

// The source and reader version of `kind` under `settings`.
ValueMark CurrentValueMark(const Settings& settings, ValueKind kind);
// The same of every kind.
ValueMarks CurrentValueMarks(const Settings& settings);
