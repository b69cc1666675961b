// The engine's interface to the page: plain C functions over the module's
// own memory, so that a few lines of JavaScript can call them without any
// generated glue.
//
//   quenlith_unknown_count()        6, the unknowns x1 to x6
//   quenlith_sweep_count()          13, the sweeps of a press
//   quenlith_text_buffer()          the address of the text buffer
//   quenlith_press_texts(sep)       runs the sweeps and writes the texts of
//                                   iterates 1 to 13 with the separator sep (a
//                                   character code), row by row (x1 to x6 of
//                                   iterate 1, then of iterate 2, ...), each
//                                   followed by a line feed, into the text
//                                   buffer; returns their length in bytes
//   quenlith_iterate_text(v, sep)   writes the text of the single v alone into
//                                   the text buffer; returns its length
#include "engine/IterateText.h"
#include "engine/PressTexts.h"

#include <cstring>

namespace {

using quenlith::SweepCount;
using quenlith::UnknownCount;

// Every text of a press, each with its line feed, copied in by its own
// length.
constexpr std::size_t PressTextCount = static_cast<std::size_t>(SweepCount) * UnknownCount;
char Text[PressTextCount * (quenlith::LongestIterateText + 1)];

} // namespace

extern "C" {

__attribute__((export_name("quenlith_unknown_count"))) int quenlith_unknown_count() { return UnknownCount; }

__attribute__((export_name("quenlith_sweep_count"))) int quenlith_sweep_count() { return SweepCount; }

__attribute__((export_name("quenlith_text_buffer"))) char* quenlith_text_buffer() { return Text; }

__attribute__((export_name("quenlith_press_texts"))) int quenlith_press_texts(int separator) {
    const quenlith::TIterateTable table = quenlith::RunJacobiSweeps();
    std::size_t length = 0;
    quenlith::ForEachPressText(table, static_cast<char>(separator), [&](int, const quenlith::TIterateText& text) {
        std::memcpy(Text + length, text.data(), text.size());
        length += text.size();
        Text[length++] = '\n';
    });
    return static_cast<int>(length);
}

__attribute__((export_name("quenlith_iterate_text"))) int quenlith_iterate_text(float value, int separator) {
    const quenlith::TIterateText text = quenlith::IterateToText(value, static_cast<char>(separator));
    std::memcpy(Text, text.data(), text.size());
    return static_cast<int>(text.size());
}

} // extern "C"
