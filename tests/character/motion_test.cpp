/*
 * Builds motion files byte by byte and checks what readDanceInfo and parseMotionFile make of them.
 * A file is a run of 25-byte records with a 0 byte closing each frame, one more 0 for the empty
 * frame that ends the frames, then a table of length-prefixed names that records refer to by
 * number from 1. MotionBytes produces such bytes, read() parses them with layer ids from kLayers,
 * and layerIds() reduces the result to lists that are easy to compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "character/layer_list.h"
#include "character/motion.h"

namespace {

// Motion file bytes, written out by hand.
struct MotionBytes {
    std::vector<unsigned char> bytes;

    // Keeps the low eight bits and returns the same object, so calls chain even on a temporary;
    // bytes taken from such a chain must be copied or used within the same statement.
    MotionBytes& byte(unsigned b) {
        bytes.push_back(static_cast<unsigned char>(b));
        return *this;
    }
    // Appends 25 bytes: the name number, then six floats of four bytes each, lowest byte first
    // whatever the host's order, so 0.5f (0x3F000000) becomes 00 00 00 3f. The number n counts
    // from 1, because a 0 in that place closes the frame.
    MotionBytes& record(unsigned n, float a, float b, float c, float d, float tx, float ty) {
        byte(n);
        for (float v : {a, b, c, d, tx, ty}) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int i = 0; i < 4; ++i) byte((bits >> (8 * i)) & 0xFF);
        }
        return *this;
    }
    MotionBytes& identity(unsigned n) { return record(n, 1, 0, 0, 1, 0, 0); }
    // One length byte comes first, so the name must be at most 255 bytes.
    MotionBytes& name(const std::string& s) {
        byte(static_cast<unsigned>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
};

// A layer's id is its position here, so torso is 2 and arm is 3; id 0 is also what a name that
// cannot be resolved yields.
const char* const kLayerNames[] = {"", "body/head", "torso", "arm"};
const VornCharacterLayerList kLayers(kLayerNames, 4);

// Owns the parsed motion.
ve::RefPtr<MotionInfo> read(const std::vector<unsigned char>& bytes) {
    // An exact-size copy, so a read past the end is a heap overflow the sanitizers see.
    std::vector<unsigned char> exact(bytes);
    exact.shrink_to_fit();
    return ve::RefPtr<MotionInfo>::adopt(readDanceInfo(
        exact.data(), exact.size(), [](const std::string& name) { return kLayers.getLayerIdFromName(name); }));
}

std::vector<std::vector<int>> layerIds(const MotionInfo& motion) {
    std::vector<std::vector<int>> out;
    for (const MotionFrame& frame : motion.m_frames) {
        // Added before the records are visited, so a frame without records would show up as an
        // empty list rather than vanish.
        out.emplace_back();
        for (const MotionElement& e : frame) out.back().push_back(e.first);
    }
    return out;
}

using Ids = std::vector<std::vector<int>>;

}  // namespace

TEST(Motion, OneRecordFile) {
    // Written out byte by byte: the floats are little-endian (1.0f = 00 00 80 3f).
    const std::vector<unsigned char> bytes = {1, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   0x80, 0x3f,
                                              0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 5, 't', 'o', 'r', 's', 'o'};
    auto motion = read(bytes);
    EXPECT_EQ(motion->referenceCount(), 1u);
    ASSERT_EQ(motion->m_frames.size(), 1u);
    ASSERT_EQ(motion->m_frames[0].size(), 1u);
    EXPECT_EQ(motion->m_frames[0][0].first, 2);
    EXPECT_EQ(motion->m_frames[0][0].second, Matrix());
}

TEST(Motion, FloatsAreLittleEndianInTheirMatrixPlaces) {
    // The first 0 closes the frame and the second is the empty frame after which the names begin.
    auto motion = read(MotionBytes().record(1, 0.5f, -2, 1e-3f, 100.25f, -7, 3.5f).byte(0).byte(0).name("arm").bytes);
    ASSERT_EQ(motion->m_frames.size(), 1u);
    const Matrix& m = motion->m_frames[0][0].second;
    // The six floats fill the first two columns of three rows and the third column is fixed at 0,
    // 0, 1, so tx and ty land in places 6 and 7.
    const float expected[9] = {0.5f, -2, 0, 1e-3f, 100.25f, 0, -7, 3.5f, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
}

TEST(Motion, MatrixPlacesAPointAsARowVector) {
    const Matrix m = Matrix::affine(2, 3, 5, 7, 11, 13);
    // Gives (63, 86). With the 3 and the 5 exchanged x would be 1 * 2 + 10 * 3 + 11 = 43, so a
    // transposed matrix fails.
    EXPECT_EQ(m.apply({1, 10}), ve::Vec2(1 * 2 + 10 * 5 + 11, 1 * 3 + 10 * 7 + 13));
    EXPECT_EQ(Matrix().apply({20, -20}), ve::Vec2(20, -20));
}

TEST(Motion, LeadingZeroMeansNoFramesAndTheRestIsTheNameTable) {
    auto bytes = MotionBytes().byte(0).name("torso").name("arm").bytes;
    EXPECT_TRUE(read(bytes)->m_frames.empty());
    MotionFileContents contents = parseMotionFile(bytes.data(), bytes.size());
    EXPECT_EQ(contents.names, (std::vector<std::string>{"torso", "arm"}));
    EXPECT_TRUE(contents.problem.empty());

    EXPECT_TRUE(read({})->m_frames.empty());
}

TEST(Motion, FramesKeepTheirStackingOrder) {
    auto bytes = MotionBytes()
                     .identity(1)
                     .identity(2)
                     .identity(3)
                     .byte(0)
                     .identity(3)
                     .identity(1)
                     .identity(2)
                     .byte(0)
                     .byte(0)
                     .name("arm")
                     .name("body/head")
                     .name("torso")
                     .bytes;
    // Names 1, 2 and 3 are arm, body/head and torso with ids 3, 1 and 2, so the first frame's
    // records 1, 2, 3 read as 3, 1, 2.
    EXPECT_EQ(layerIds(*read(bytes)), (Ids{{3, 1, 2}, {2, 3, 1}}));
}

TEST(Motion, NamesTheLayerListLacksAndIndicesWithoutANameAreLayerZero) {
    auto bytes = MotionBytes()
                     .identity(1)
                     .identity(2)
                     .identity(3)
                     .identity(200)
                     .byte(0)
                     .byte(0)
                     .name("torso")
                     .name("wing")
                     .bytes;
    // Record 1 finds torso (2), record 2 finds wing, which kLayers lacks, and 3 and 200 lie past
    // the two names.
    EXPECT_EQ(layerIds(*read(bytes)), (Ids{{2, 0, 0, 0}}));
}

// A valid file cut at every length: complete frames are kept, an incomplete one is dropped,
// names resolve only once they are whole, and nothing is read past the cut.
TEST(Motion, EveryCutOfAValidFile) {
    MotionBytes file;
    file.record(1, 1, 2, 3, 4, 5, 6).record(2, 1, 0, 0, 1, 0, 0).byte(0);
    // Two records and the closing byte make 51; a cut at 50 has both records whole and still loses
    // the frame.
    const size_t firstFrameEnd = file.bytes.size();
    file.identity(2).identity(1).byte(0);
    const size_t secondFrameEnd = file.bytes.size();
    file.byte(0).name("torso");
    const size_t firstNameEnd = file.bytes.size();
    file.name("arm");
    const size_t secondNameEnd = file.bytes.size();

    for (size_t cut = 0; cut <= file.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto motion = read(std::vector<unsigned char>(file.bytes.begin(), file.bytes.begin() + cut));
        // Until a name is complete its layer is 0, so a cut at 103 keeps both frames with every id
        // 0.
        int torso = cut >= firstNameEnd ? 2 : 0;
        int arm = cut >= secondNameEnd ? 3 : 0;
        Ids expected;
        if (cut >= firstFrameEnd) expected.push_back({torso, arm});
        if (cut >= secondFrameEnd) expected.push_back({arm, torso});
        EXPECT_EQ(layerIds(*motion), expected);
        if (!motion->m_frames.empty()) {
            EXPECT_EQ(motion->m_frames[0][0].second, Matrix::affine(1, 2, 3, 4, 5, 6));
        }
    }
}

TEST(Motion, WhereTheDataLeavesTheFormat) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* problem;
        // Where the unfinished item starts, or the end of the data when a frame's closing byte is
        // absent; 0 when nothing is wrong.
        size_t offset;
    };
    const Case cases[] = {
        {"inside the second record", MotionBytes().identity(1).byte(2).byte(0).byte(0).bytes,
         "data ends inside a record", 25},
        {"after a record", MotionBytes().identity(1).bytes, "data ends before the 0 byte that closes the frame", 25},
        {"without the empty frame", MotionBytes().identity(1).byte(0).bytes,
         "data ends before the 0 byte that closes the frame", 26},
        {"inside a name", MotionBytes().byte(0).name("arm").byte(9).byte('x').bytes, "data ends inside a name", 5},
        {"whole", MotionBytes().identity(1).byte(0).byte(0).name("arm").bytes, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionFileContents contents = parseMotionFile(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(contents.problem, c.problem);
        EXPECT_EQ(contents.problemOffset, c.offset);
    }
}

TEST(Motion, HostileBytes) {
    // Every byte 0xFF: forty records of index 255 and no closing byte.
    EXPECT_TRUE(read(std::vector<unsigned char>(1000, 0xFF))->m_frames.empty());
    // A name length larger than what is left.
    EXPECT_EQ(layerIds(*read(MotionBytes().identity(1).byte(0).byte(0).byte(255).byte('a').bytes)), (Ids{{0}}));

    // Pseudo-random data: never more than the input can hold, no empty frame, ids from the list.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        std::vector<unsigned char> bytes(next() % 160);
        bool sparse = i % 2 == 0;  // many zero bytes, so frames close often
        // In sparse rounds about two bytes in three are limited to 0 to 3. The high byte of a draw
        // is used because the low bits of such a generator repeat quickly.
        for (auto& b : bytes) b = static_cast<unsigned char>(sparse && next() % 3 ? (next() >> 24) % 4 : next() >> 24);
        auto motion = read(bytes);
        size_t records = 0;
        for (const MotionFrame& frame : motion->m_frames) {
            EXPECT_FALSE(frame.empty());
            records += frame.size();
            for (const MotionElement& e : frame) EXPECT_TRUE(e.first >= 0 && e.first < kLayers.getLayerCount());
        }
        // Each record costs 25 bytes and each kept frame a closing byte, so the longest input, 159
        // bytes, can hold at most six records.
        EXPECT_LE(records * 25 + motion->m_frames.size(), bytes.size());
    }
}
