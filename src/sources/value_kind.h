#pragma once

#include <array>
#include <string>

#include "config/settings.h"

// What a stored value is, whichever category asked for it: a THS company page serves
// categories 1 and 2, a concept page 1 and 3.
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

// A short English name, for the store's report and messages.
const char* ValueKindName(ValueKind kind);

// The page or report a kind is read from, for messages (UTF-8): "同花顺概念题材页面".
const char* ValueKindPage(ValueKind kind);
// Whether a kind is read from a THS page of its own per stock; the EastMoney kinds come from
// reports that answer the whole market at once (or, in the legacy forms, a document per stock).
bool FromThsPages(ValueKind kind);

// The version of the page readers that make a kind's value. Raise it whenever a reader of
// either profile makes another value from the same page: every value an older reader made is
// then fetched again.
int ReaderVersion(ValueKind kind);

// The source that answers a kind under `settings`: the profile and the host it is fetched from.
// A stored value from another source is fetched again, never taken as fresh.
std::string ValueSource(const Settings& settings, ValueKind kind);

// Where a value of one kind comes from now: a stored value that differs in either is stale.
struct ValueMark {
    std::string source;
    int readerVersion = 0;
};
using ValueMarks = std::array<ValueMark, kValueKinds>;

// The source and reader version of every kind under `settings`.
ValueMarks CurrentValueMarks(const Settings& settings);
