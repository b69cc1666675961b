// A test's data file read whole, with C's stdio: the libc++ of some
// WebAssembly toolchains (Debian's LLVM 19 for wasm32-wasi) has no file
// streams, and the engine's tests run there too.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

inline std::optional<std::string> ReadFile(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return text;
}
