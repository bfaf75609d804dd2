#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

// A 3 x 3 matrix stored row by row. Motions fill it as the affine placement
//   a  b  0
//   c  d  0
//   tx ty 1
// so the row vector (x, y, 1) times the matrix places a point.
struct Matrix {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Matrix affine(float a, float b, float c, float d, float tx, float ty) {
        return Matrix{{a, b, 0, c, d, 0, tx, ty, 1}};
    }
    float a() const { return m[0]; }
    float b() const { return m[1]; }
    float c() const { return m[3]; }
    float d() const { return m[4]; }
    float tx() const { return m[6]; }
    float ty() const { return m[7]; }

    ve::Vec2 apply(ve::Vec2 p) const { return {p.x * a() + p.y * c() + tx(), p.x * b() + p.y * d() + ty()}; }
    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }
};

// One layer of a frame with its placement; a frame lists them back to front.
using MotionElement = std::pair<int, Matrix>;
using MotionFrame = std::vector<MotionElement>;

// A motion ("dance info"): frames of layer ids and placements, played at 24 frames per second.
// Never changes once read.
class MotionInfo : public ve::Ref {
public:
    MotionInfo() = default;
    static MotionInfo* create();  // autoreleased, no frames

    std::vector<MotionFrame> m_frames;

protected:
    ~MotionInfo() override = default;
};

// A motion file as it is stored, before the names are turned into layer ids.
// Layout (numbers little-endian, floats IEEE-754 single):
//   frames      zero or more frames, each one or more records and a closing 0 byte
//   record      1 byte n (1 .. 255: name-table index + 1), six floats a, b, c, d, tx, ty
//   end         one more 0 byte (an empty frame)
//   name table  up to the end: a length byte and that many bytes of layer name, repeated
struct MotionFileContents {
    std::vector<MotionFrame> frames;  // the int of each element is the name-table index (n - 1)
    std::vector<std::string> names;

    // Where the data left the format (truncation), or an empty text when all of it was read.
    // Frames and names are what came before that point.
    std::string problem;
    size_t problemOffset = 0;
};

constexpr size_t kMotionRecordSize = 25;

// Never reads outside [data, data + length). Data that ends inside a record or before the
// 0 byte closing a frame keeps the complete frames read before it (the incomplete frame is
// dropped and there is no name table); data that ends inside a name keeps the names before it.
MotionFileContents parseMotionFile(const unsigned char* data, size_t length);

// Parses a motion file into a new motion holding one reference (the caller's).
// `layerIdOfName` gives the layer id of a name, 0 when unknown; a record whose index has
// no name-table entry gets layer 0 as well.
MotionInfo* readDanceInfo(const unsigned char* data, size_t length,
                          const std::function<int(const std::string&)>& layerIdOfName);
