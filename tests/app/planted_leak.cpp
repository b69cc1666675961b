// A shared library of the memory test's own that loses memory inside
// itself, as a system library may (fontconfig's configuration, read on
// the first font query, is one). It is built without debug information,
// as the system's libraries are installed.
#include <cstdlib>

extern "C" __attribute__((visibility("default"), noinline)) void PlantedLibraryLeak() {
    [[maybe_unused]] void* volatile lost = std::malloc(64);
    lost = nullptr;
}
