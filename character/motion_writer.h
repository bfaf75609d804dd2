#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "character/motion.h"

// A motion as authored: layers by name. The binary form (see parseMotionFile) is made from
// it and read back into it, so tools can compile and inspect motion files.
struct MotionRecordDescription {
    std::string layer;
    Matrix placement;  // the affine form: a, b, c, d, tx, ty
};
using MotionFrameDescription = std::vector<MotionRecordDescription>;

struct MotionDescription {
    std::vector<MotionFrameDescription> frames;
};

// Builds the motion file. The name table lists the layers in order of first use. Fails,
// with the place as "frames[i][j].layer: why", when a frame is empty, a name is empty or
// longer than 255 bytes, or the motion names more than 255 distinct layers.
bool encodeMotionFile(const MotionDescription& motion, std::vector<unsigned char>& out, std::string& error);

// Reads a motion file back. Unlike readDanceInfo it accepts only well-formed files: data
// that is cut short or a record whose index has no name fails, with "byte N: why".
bool decodeMotionFile(const unsigned char* data, size_t length, MotionDescription& out, std::string& error);
