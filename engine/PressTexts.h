// The texts one press of Start shows, in the order it shows them: for
// iterate k = 1 to SweepCount, and within it unknown i = 1 to UnknownCount,
// the text of x_i^(k); iterate 0, the start vector, is not shown. The
// program's window and the page's module both take them from here.
#pragma once

#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"

namespace quenlith {

// APPEND(i, text) for each text of TABLE's press in turn, with the
// decimal separator SEPARATOR.
template <class TAppend>
void ForEachPressText(const TIterateTable& table, char separator, TAppend&& append) {
    for (int k = 1; k <= SweepCount; ++k)
        for (int i = 1; i <= UnknownCount; ++i) append(i, IterateToText(table.At(i, k), separator));
}

// The same with the separator the program loaded from the user's locale.
template <class TAppend>
void ForEachPressText(const TIterateTable& table, TAppend&& append) {
    for (int k = 1; k <= SweepCount; ++k)
        for (int i = 1; i <= UnknownCount; ++i) append(i, IterateToText(table.At(i, k)));
}

} // namespace quenlith
