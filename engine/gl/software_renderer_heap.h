#pragma once
// Header only: vorn-host, which links no engine, calls it too.
#include <malloc.h>

namespace ve::gl {

// Mesa's software renderer (llvmpipe) allocates and frees its buffers on every draw call,
// megabytes together for a large batch, and glibc's defaults hurt twice. Its mmap threshold
// rises to the size of the first large block freed, after which blocks of megabytes come from
// the heap and fragment it (a long run's resident memory grew ~10 kB a frame while the heap in
// use stayed flat): a fixed threshold keeps them in mmap'd memory. At 1 MB it still leaves a
// picture's pixels and its texture (256 x 256 is 256 kB) in the heap: mmap'd, every new one
// page-faults. And once the threshold is fixed, the heap's free top goes back to the system as
// soon as 128 kB are free there, so every large draw call grew the heap again and touched
// fresh pages (the draw of a 10,000-tile batch took 4.8 ms instead of 0.8 ms, most of it in
// page faults): up to 16 MB kept free at the top lets the next draw reuse those pages.
// Call once at start-up, before the first GL context.
inline void tuneHeapForSoftwareRenderer() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

}  // namespace ve::gl
