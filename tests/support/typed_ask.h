#pragma once

#include <utility>
#include <variant>

#include "sources/stock_source.h"

// One ask of `source` for the kind whose value type is T, with the value as T.
template <class T>
Sourced<T> TypedAsk(StockSource& source, const UniverseStock& stock) {
    Sourced<StockValue> answer = source.ask(KindOf(StockValue(T{})), stock);
    Sourced<T> typed;
    typed.status = answer.status;
    typed.value = std::get<T>(std::move(answer.value));
    typed.message = std::move(answer.message);
    typed.url = std::move(answer.url);
    typed.answer = std::move(answer.answer);
    typed.notInPeriod = answer.notInPeriod;
    return typed;
}
