/*
 * Checks that encodeMotionFile and decodeMotionFile undo each other for motions the format can
 * hold, and that each refuses the tested exceptions with a message saying where the trouble is.
 * Descriptions name layers by string; the encoder collects those strings into the name table, and
 * parseMotionFile and readDanceInfo read the same bytes as a cross-check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/layer_list.h"
#include "character/motion_writer.h"

namespace {

MotionRecordDescription rec(const std::string& layer, Matrix m = Matrix()) { return {layer, m}; }

// Frame and record counts are compared before indexing. Placements must match exactly, which a
// round trip can demand because the file carries the floats' bits.
bool sameDescription(const MotionDescription& x, const MotionDescription& y) {
    if (x.frames.size() != y.frames.size()) return false;
    for (size_t f = 0; f < x.frames.size(); ++f) {
        if (x.frames[f].size() != y.frames[f].size()) return false;
        for (size_t r = 0; r < x.frames[f].size(); ++r)
            if (x.frames[f][r].layer != y.frames[f][r].layer || x.frames[f][r].placement != y.frames[f][r].placement)
                return false;
    }
    return true;
}

}  // namespace

TEST(MotionWriter, RoundTripsAndNamesLayersInOrderOfFirstUse) {
    MotionDescription motion;
    motion.frames = {
        {rec("torso", Matrix::affine(0.5f, -0.25f, 0.25f, 0.5f, 10, -3.75f)), rec("arm")},
        {rec("arm"), rec("body/head"), rec("torso")},
    };
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(encodeMotionFile(motion, bytes, error)) << error;
    // Five records, two closing bytes, the empty frame, then three names with a length byte each:
    // 148 bytes. A layer used twice is stored once.
    EXPECT_EQ(bytes.size(), 5 * 25 + 2 + 1 + (1 + 5) + (1 + 3) + (1 + 9));
    MotionFileContents contents = parseMotionFile(bytes.data(), bytes.size());
    EXPECT_EQ(contents.names, (std::vector<std::string>{"torso", "arm", "body/head"}));

    MotionDescription back;
    ASSERT_TRUE(decodeMotionFile(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_TRUE(sameDescription(motion, back));

    const char* names[] = {"", "body/head", "torso", "arm"};
    VornCharacterLayerList layers(names, 4);
    auto info = ve::RefPtr<MotionInfo>::adopt(
        readDanceInfo(bytes.data(), bytes.size(), [&](const std::string& n) { return layers.getLayerIdFromName(n); }));
    ASSERT_EQ(info->m_frames.size(), 2u);
    EXPECT_EQ(info->m_frames[0][0].first, 2);
    EXPECT_EQ(info->m_frames[0][0].second, Matrix::affine(0.5f, -0.25f, 0.25f, 0.5f, 10, -3.75f));
    // Record 1 of the second frame is body/head: third in the file's name table but id 1 in the
    // layer list.
    EXPECT_EQ(info->m_frames[1][1].first, 1);
}

TEST(MotionWriter, NoFramesIsTheEmptyFrameAlone) {
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(encodeMotionFile(MotionDescription(), bytes, error));
    EXPECT_EQ(bytes, std::vector<unsigned char>{0});
}

TEST(MotionWriter, LimitsOfTheFormat) {
    MotionFrameDescription manyLayers;
    for (int i = 0; i < 255; ++i) manyLayers.push_back(rec("layer" + std::to_string(i)));
    MotionFrameDescription tooManyLayers = manyLayers;
    // The 256th distinct name, at index 255 of its frame; layer0, already used in the frame
    // before, is not counted again.
    tooManyLayers.push_back(rec("one more"));

    struct Case {
        const char* what;
        MotionDescription motion;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"255 distinct layers", {{manyLayers, manyLayers}}, ""},
        {"256 distinct layers",
         {{{rec("layer0")}, tooManyLayers}},
         "frames[1][255].layer: a motion can name at most 255 distinct layers"},
        {"a 255-byte name", {{{rec(std::string(255, 'n'))}}}, ""},
        {"a 256-byte name",
         {{{rec("a")}, {rec("b"), rec(std::string(256, 'n'))}}},
         "frames[1][1].layer: the layer name is longer than 255 bytes"},
        {"an empty name", {{{rec("")}}}, "frames[0][0].layer: the layer name is empty"},
        {"an empty frame", {{{rec("a")}, {}}}, "frames[1]: a frame needs at least one record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker that a refused motion must leave untouched; an accepted one has to replace it,
        // or the decoded motion below would not match.
        std::vector<unsigned char> bytes = {42};
        std::string error;
        bool ok = encodeMotionFile(c.motion, bytes, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ok, error.empty());
        if (!ok) {
            EXPECT_EQ(bytes, std::vector<unsigned char>{42});
            continue;
        }
        MotionDescription back;
        EXPECT_TRUE(decodeMotionFile(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_TRUE(sameDescription(c.motion, back));
    }
}

TEST(MotionWriter, DecodingRefusesWhatIsNotWellFormed) {
    MotionDescription motion;
    motion.frames = {{rec("a"), rec("b")}, {rec("b")}};
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(encodeMotionFile(motion, bytes, error));

    std::vector<unsigned char> unnamed = bytes;
    // Two records and a closing byte come before it, so this is offset 51. readDanceInfo maps such
    // a number to layer 0, while decodeMotionFile must refuse the file.
    unnamed[2 * 25 + 1] = 3;  // the second frame's record refers to a third name

    struct Case {
        std::vector<unsigned char> bytes;
        const char* error;
    };
    // The first cut falls in the record that starts at byte 25. The whole file is 82 bytes, so
    // dropping the last one leaves the name at byte 80 with its length but no character.
    const Case cases[] = {
        {std::vector<unsigned char>(bytes.begin(), bytes.begin() + 30), "byte 25: data ends inside a record"},
        {std::vector<unsigned char>(bytes.begin(), bytes.end() - 1), "byte 80: data ends inside a name"},
        {unnamed, "byte 51: the record refers to name 3 but the name table holds 2"},
    };
    for (const Case& c : cases) {
        MotionDescription back;
        EXPECT_FALSE(decodeMotionFile(c.bytes.data(), c.bytes.size(), back, error));
        EXPECT_EQ(error, c.error);
    }
}
