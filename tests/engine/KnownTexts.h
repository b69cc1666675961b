// The 78 texts one press of Start shows, with ".", as the tests keep them
// (tests/engine/iterate_texts.txt), never as the engine under test gives
// them: the one reader of that table in C++.
#pragma once

#include "ReadFile.h"

#include <sstream>
#include <string>
#include <vector>

namespace quenlith::test {

// The texts row by row: iterate 1's x1 to x6, then iterate 2's, and so on;
// empty when the table cannot be read. The caller checks their count.
inline std::vector<std::string> KnownTexts() {
    std::vector<std::string> texts;
    const auto file = ReadFile(QUENLITH_ITERATE_TEXTS);
    if (!file) return texts;
    std::istringstream table(*file);
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        for (std::string word; words >> word;) texts.push_back(word);
    }
    return texts;
}

} // namespace quenlith::test
