#pragma once

// Libraries loaded on the first call of one of their functions instead of at start.
//
// A library the program links is mapped and relocated by the loader before `main`, with everything it
// needs: GStreamer, PipeWire and PulseAudio bring some thirty-five libraries that the first window never
// uses. For such a library the build makes, from the library itself, one small function of the same name
// for each function it exports (cmake/LazyStubs.cmake). Each jumps through a slot of its own; while the
// slot is empty it leads to `lc_lazy_resolve`, which loads the library (once), finds the function and
// puts it in the slot, so the first call costs a look-up and every later call a test and one indirect
// jump. Neither the slots nor the names need the loader's work at start. The code that calls these
// libraries is written as if it linked them.
//
// A library that cannot be loaded, or lacks a function its headers declare, ends the program with a
// message naming both: it is part of the installation, as a linked one would be.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct LcLazyLibrary {
    const char* soname;         // what dlopen is given: the soname a link would have recorded
    const char* names;          // the functions' names one after another, each ended by a zero
    const unsigned* nameStarts; // where each function's name starts in `names`, in the order of the slots
    void** jumps;               // each function's slot: empty until the library is loaded, then the
                                // function (not "slots": Qt defines that word away)
    size_t count;
    void* handle;               // the loaded library; written under the resolver's lock
};

static inline const char* lc_lazy_name(const struct LcLazyLibrary* library, size_t index)
{
    return library->names + library->nameStarts[index];
}

// Loads `library` if it is not yet, and returns its function `index`, written into its slot as well.
// Called from the stubs' common entry with every argument register kept (see LazyLibrary.cpp).
void* lc_lazy_resolve(struct LcLazyLibrary* library, size_t index);

#ifdef __cplusplus
}
#endif
