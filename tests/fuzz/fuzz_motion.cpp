// Motion files: the lenient reader never reads outside the input, and whatever the strict
// decoder accepts encodes back to bytes that decode to the same motion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "character/motion.h"
#include "character/motion_writer.h"

namespace {

// Compares the nine floats by their bytes, not with ==. A NaN read from the input then matches its
// own copy, where == would report a difference, while 0.0 and -0.0 count as different.
bool sameBits(const Matrix& x, const Matrix& y) {
    for (int i = 0; i < 9; ++i)
        if (std::memcmp(&x.m[i], &y.m[i], sizeof(float)) != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lookup turns a name into its length modulo 7, so a name of 9 characters gives 2. Results
    // stay within 0 to 6, the range the loop below holds each element to.
    MotionInfo* motion = readDanceInfo(data, size, [](const std::string& name) { return name.size() % 7; });
    for (const MotionFrame& frame : motion->m_frames) {
        if (frame.empty()) std::abort();
        for (const MotionElement& e : frame)
            if (e.first < 0 || e.first > 6) std::abort();
    }
    motion->release();

    MotionDescription described;
    std::string error;
    // Input the strict decoder refuses ends the run quietly. From the encoded bytes on, a refusal
    // aborts, since the encoder's own output has to decode.
    if (!decodeMotionFile(data, size, described, error)) return 0;
    std::vector<unsigned char> bytes;
    if (!encodeMotionFile(described, bytes, error)) return 0;  // empty or duplicate-heavy names
    MotionDescription again;
    if (!decodeMotionFile(bytes.data(), bytes.size(), again, error)) std::abort();
    if (again.frames.size() != described.frames.size()) std::abort();
    for (size_t f = 0; f < again.frames.size(); ++f) {
        // The sizes are compared before the records, so the index r below is valid in both frames.
        if (again.frames[f].size() != described.frames[f].size()) std::abort();
        for (size_t r = 0; r < again.frames[f].size(); ++r) {
            const MotionRecordDescription& x = described.frames[f][r];
            const MotionRecordDescription& y = again.frames[f][r];
            if (x.layer != y.layer || !sameBits(x.placement, y.placement)) std::abort();
        }
    }
    return 0;
}
