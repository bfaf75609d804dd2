/*
 * Converts motions between the authored form, with layers by name, and the bytes of a motion file.
 * encodeMotionFile writes the records while it gathers their names, then appends the name table
 * after the end mark. decodeMotionFile leaves the reading to parseMotionFile, turns a problem
 * noted there into a failure and puts the names back into the records. Both build their result
 * aside and move it to out at the end, so a reported failure leaves out as it was.
 */
#include "character/motion_writer.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace {

// A record byte holds index + 1 and 0 closes a frame, which leaves 255 usable indexes.
constexpr size_t kMaxNames = 255;
constexpr size_t kMaxNameLength = 255;

void appendFloatLE(std::vector<unsigned char>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(bits >> shift));
}

std::string recordPlace(size_t frame, size_t record) {
    return "frames[" + std::to_string(frame) + "][" + std::to_string(record) + "]";
}

}  // namespace

bool encodeMotionFile(const MotionDescription& motion, std::vector<unsigned char>& out, std::string& error) {
    std::vector<unsigned char> bytes;
    std::vector<const std::string*> names;
    std::map<std::string, size_t> indexOfName;

    for (size_t f = 0; f < motion.frames.size(); ++f) {
        const MotionFrameDescription& frame = motion.frames[f];
        // An empty frame would be a lone 0 byte, which parseMotionFile takes for the end of the
        // frames.
        if (frame.empty()) {
            error = "frames[" + std::to_string(f) + "]: a frame needs at least one record";
            return false;
        }
        for (size_t r = 0; r < frame.size(); ++r) {
            const MotionRecordDescription& record = frame[r];
            if (record.layer.empty()) {
                error = recordPlace(f, r) + ".layer: the layer name is empty";
                return false;
            }
            if (record.layer.size() > kMaxNameLength) {
                error = recordPlace(f, r) + ".layer: the layer name is longer than 255 bytes";
                return false;
            }
            auto found = indexOfName.find(record.layer);
            if (found == indexOfName.end()) {
                if (names.size() == kMaxNames) {
                    error = recordPlace(f, r) + ".layer: a motion can name at most 255 distinct layers";
                    return false;
                }
                found = indexOfName.emplace(record.layer, names.size()).first;
                // The pointer stays valid because std::map does not move its keys on insertion.
                // names keeps the order of first use, which the sorted map loses: layers b, a, b
                // give record bytes 1, 2, 1.
                names.push_back(&found->first);
            }
            bytes.push_back(static_cast<unsigned char>(found->second + 1));
            const Matrix& m = record.placement;
            // The order must match the six reads in parseMotionFile. The third matrix column is
            // not stored; Matrix::affine fills it in again.
            for (float v : {m.a(), m.b(), m.c(), m.d(), m.tx(), m.ty()}) appendFloatLE(bytes, v);
        }
        bytes.push_back(0);
    }
    bytes.push_back(0);

    for (const std::string* name : names) {
        bytes.push_back(static_cast<unsigned char>(name->size()));
        bytes.insert(bytes.end(), name->begin(), name->end());
    }
    out = std::move(bytes);
    return true;
}

bool decodeMotionFile(const unsigned char* data, size_t length, MotionDescription& out, std::string& error) {
    MotionFileContents contents = parseMotionFile(data, length);
    if (!contents.problem.empty()) {
        error = "byte " + std::to_string(contents.problemOffset) + ": " + contents.problem;
        return false;
    }

    MotionDescription motion;
    size_t offset = 0;  // of the record being looked at
    for (const MotionFrame& frame : contents.frames) {
        MotionFrameDescription described;
        for (const MotionElement& element : frame) {
            size_t entry = static_cast<size_t>(element.first);
            if (entry >= contents.names.size()) {
                error = "byte " + std::to_string(offset) + ": the record refers to name " + std::to_string(entry + 1) +
                        " but the name table holds " + std::to_string(contents.names.size());
                return false;
            }
            described.push_back({contents.names[entry], element.second});
            // Recounts the file position for the error text: a first frame of two records has its
            // 0 byte at offset 50, so the next frame starts at 51.
            offset += kMotionRecordSize;
        }
        motion.frames.push_back(std::move(described));
        offset += 1;  // the 0 byte closing the frame
    }
    out = std::move(motion);
    return true;
}
