// The engine's interface to the page: plain C functions over the module's
// own memory, so that a few lines of JavaScript can call them without any
// generated glue.
//
//   quenlith_run_sweeps()           runs the sweeps; returns the address of
//                                   the 84 singles, x1 to x6 at iterates 0 to
//                                   13, unknown by unknown
//   quenlith_text_buffer()          the address of the text buffer
//   quenlith_iterate_text(v, sep)   writes the text of the single v with the
//                                   separator sep (a character code) into the
//                                   text buffer; returns its length
#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"

#include <cstring>

namespace {

quenlith::TIterateTable Table;
char Text[quenlith::TIterateText::Capacity];

} // namespace

extern "C" {

__attribute__((export_name("quenlith_run_sweeps"))) const float* quenlith_run_sweeps() {
    Table = quenlith::RunJacobiSweeps();
    return Table.Values.data();
}

__attribute__((export_name("quenlith_text_buffer"))) char* quenlith_text_buffer() { return Text; }

__attribute__((export_name("quenlith_iterate_text"))) int quenlith_iterate_text(float value, int separator) {
    const quenlith::TIterateText text = quenlith::IterateToText(value, static_cast<char>(separator));
    std::memcpy(Text, text.data(), text.size());
    return static_cast<int>(text.size());
}

} // extern "C"
