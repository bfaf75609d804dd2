/*
 * Checks how a layer list turns text into numbered names, whether the text comes from a buffer, a
 * plain or gzip file, or a compressed buffer. A text load puts an empty name at entry 0, so real
 * names start at 1 and 0 can mean not found. The helpers build the compressed inputs with zlib,
 * and the tests compare names() and the lookups in both directions. A damaged compressed buffer
 * leaves the old list in place, while a damaged file keeps the lines it gave before the error.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "character/layer_list.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

const std::string kThreeLines = "  body/head  \r\n\n\teffect/shadow";
const std::vector<std::string> kThreeLinesNames = {"", "body/head", "effect/shadow"};

// Compresses the whole text in one deflate call. windowBits picks the wrapper as well as the
// window: 15 gives a zlib header and checksum, and 16 more gives the gzip ones.
std::vector<unsigned char> deflateText(const std::string& text, int windowBits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // One call with Z_FINISH returns Z_STREAM_END only if everything fits, so the buffer starts at
    // zlib's upper bound and is cut to total_out afterwards.
    std::vector<unsigned char> out(deflateBound(&s, text.size()) + 32);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}
std::vector<unsigned char> zlibStream(const std::string& text) { return deflateText(text, 15); }
std::vector<unsigned char> gzipStream(const std::string& text) { return deflateText(text, 15 + 16); }

// The name is joined straight onto dir.path(), with no separator added here. gzclose writes what
// zlib still buffers, so the path is handed out only after it.
std::string gzipFile(const TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir.path() + name;
    gzFile f = gzopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(f);
    return path;
}

VornCharacterLayerList fromBuffer(const std::string& text) {
    VornCharacterLayerList list;
    list.loadBuffer(text.data(), text.size());
    return list;
}

}  // namespace

TEST(LayerList, TrimsLinesAndSkipsEmptyOnes) {
    VornCharacterLayerList list = fromBuffer(kThreeLines);
    EXPECT_EQ(list.names(), kThreeLinesNames);
    EXPECT_EQ(list.getLayerIdFromName("body/head"), 1);
    EXPECT_EQ(list.getLayerIdFromName("effect/shadow"), 2);
    EXPECT_EQ(list.getLayerName(2), "effect/shadow");
}

TEST(LayerList, KeepsInnerSpacesAndEveryWhiteSpaceKindAtTheEnds) {
    // The last three bytes are one UTF-8 character, and trimming has to leave bytes above 0x7F
    // alone. The line of spaces before it yields no name.
    VornCharacterLayerList list = fromBuffer("\v\f a b \t\r\n   \r\n\xe4\xb8\x80\n");
    EXPECT_EQ(list.names(), (std::vector<std::string>{"", "a b", "\xe4\xb8\x80"}));
}

TEST(LayerList, LaterDuplicateWinsAndBothIndicesNameIt) {
    VornCharacterLayerList list = fromBuffer("arm\nleg\narm\n");
    EXPECT_EQ(list.getLayerCount(), 4);
    EXPECT_EQ(list.getLayerIdFromName("arm"), 3);
    EXPECT_EQ(list.getLayerName(1), "arm");
    EXPECT_EQ(list.getLayerName(3), "arm");
}

TEST(LayerList, UnknownEmptyAndOutOfRangeLookups) {
    VornCharacterLayerList list = fromBuffer("arm\n");
    EXPECT_EQ(list.getLayerIdFromName("leg"), 0);
    EXPECT_EQ(list.getLayerIdFromName(""), 0);
    EXPECT_EQ(list.getLayerName(-1), "");
    EXPECT_EQ(list.getLayerName(2), "");

    // Before any load there is not even an entry 0, unlike after loading empty text, where the
    // count is 1.
    VornCharacterLayerList empty;
    EXPECT_EQ(empty.getLayerCount(), 0);
    EXPECT_EQ(empty.getLayerIdFromName(""), 0);
    EXPECT_EQ(empty.getLayerName(0), "");
}

// Names passed as an array are neither trimmed nor preceded by an empty entry, so ids start at 0
// here. The answer 0 for an empty name still means not found, though it is also the index of the
// first name.
TEST(LayerList, NamesFromCodeAreTakenUnchanged) {
    const char* names[] = {" a ", "b", " a "};
    VornCharacterLayerList list(names, 3);
    EXPECT_EQ(list.names(), (std::vector<std::string>{" a ", "b", " a "}));
    EXPECT_EQ(list.getLayerIdFromName(" a "), 2);
    EXPECT_EQ(list.getLayerIdFromName(""), 0);
}

TEST(LayerList, NothingToReadGivesOnlyEntryZero) {
    TempDir dir;
    // Made before the four loads, so that it would catch a line from any of them; a missing file
    // has to stay as quiet as an empty one.
    LogCapture log;
    VornCharacterLayerList fromEmptyBuffer = fromBuffer("");
    VornCharacterLayerList fromBlankBuffer = fromBuffer(" \r\n\n\t");
    VornCharacterLayerList fromEmptyFile(dir.write("empty.txt", ""));
    VornCharacterLayerList fromMissingFile(dir.path() + "missing.txt");
    for (const VornCharacterLayerList* list : {&fromEmptyBuffer, &fromBlankBuffer, &fromEmptyFile, &fromMissingFile}) {
        EXPECT_EQ(list->getLayerCount(), 1);
        EXPECT_EQ(list->getLayerIdFromName(""), 0);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(LayerList, LoadReplacesThePreviousList) {
    VornCharacterLayerList list = fromBuffer("a\nb\nc\n");
    list.loadBuffer("d", 1);
    EXPECT_EQ(list.names(), (std::vector<std::string>{"", "d"}));
    EXPECT_EQ(list.getLayerIdFromName("a"), 0);
}

TEST(LayerList, PlainAndGzipFilesReadAlike) {
    TempDir dir;
    VornCharacterLayerList plain(dir.write("layers.txt", kThreeLines));
    VornCharacterLayerList gzip(gzipFile(dir, "layers.gz", kThreeLines));
    EXPECT_EQ(plain.names(), kThreeLinesNames);
    EXPECT_EQ(gzip.names(), kThreeLinesNames);
}

TEST(LayerList, LongLinesInAFileAreOneName) {
    TempDir dir;
    const std::string longName = std::string(300, 'x') + " middle " + std::string(200, 'y');
    // Lengths around the reader's 63-byte pieces as well.
    const std::string text = " " + longName + " \r\n" + std::string(62, 'a') + "\n" + std::string(63, 'b') + "\n" +
                             std::string(64, 'c') + "\n" + std::string(126, 'd');
    // Counted from a line's start, 62 bytes and the newline fill one piece, 63 leave the newline
    // for the next, 64 spill one letter over, and 126 fill two pieces and end the text without a
    // newline.
    const std::vector<std::string> expected = {
        "", longName, std::string(62, 'a'), std::string(63, 'b'), std::string(64, 'c'), std::string(126, 'd')};
    EXPECT_EQ(VornCharacterLayerList(dir.write("long.txt", text)).names(), expected);
    EXPECT_EQ(VornCharacterLayerList(gzipFile(dir, "long.gz", text)).names(), expected);
    EXPECT_EQ(fromBuffer(text).names(), expected);
}

TEST(LayerList, CompressedZlibAndGzipStreamsGiveTheSameList) {
    for (const auto& stream : {zlibStream(kThreeLines), gzipStream(kThreeLines)}) {
        VornCharacterLayerList list;
        EXPECT_TRUE(list.loadCompressedBuffer(stream.data(), stream.size()));
        EXPECT_EQ(list.names(), kThreeLinesNames);
    }
}

TEST(LayerList, CompressedTextLargerThanOneInflateWindow) {
    std::string text;
    std::vector<std::string> expected = {""};
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("layer/" + std::to_string(i) + "/with/a/longer/name");
        text += expected.back() + "\n";
    }
    // Each line has 26 bytes besides its number, and the numbers 0 to 2999 have 10,890 digits,
    // which gives 88,890 bytes against the 49,152 asked for.
    ASSERT_GT(text.size(), 3u * 16384);
    auto stream = gzipStream(text);
    VornCharacterLayerList list;
    EXPECT_TRUE(list.loadCompressedBuffer(stream.data(), stream.size()));
    EXPECT_EQ(list.names(), expected);
}

TEST(LayerList, BadCompressedBuffersLogAndKeepThePreviousList) {
    const auto good = gzipStream(kThreeLines);
    const auto zlib = zlibStream(kThreeLines);

    // A stream that asks for a preset dictionary.
    std::vector<unsigned char> withDictionary;
    {
        z_stream s{};
        ASSERT_EQ(deflateInit(&s, Z_DEFAULT_COMPRESSION), Z_OK);
        const Bytef dict[] = "body/head";
        // The dictionary has to be set before the first deflate call. The header then marks the
        // stream, and inflate stops to ask for the same bytes. The size leaves out the closing NUL
        // of the literal.
        deflateSetDictionary(&s, dict, sizeof dict - 1);
        withDictionary.resize(256);
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(kThreeLines.data()));
        s.avail_in = static_cast<uInt>(kThreeLines.size());
        s.next_out = withDictionary.data();
        s.avail_out = static_cast<uInt>(withDictionary.size());
        ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
        withDictionary.resize(s.total_out);
        deflateEnd(&s);
    }
    std::vector<unsigned char> corrupt = zlib;
    // A zlib stream with a 15-bit window starts with 0x78. Flipped, it is 0x87, whose low half
    // names method 7 where deflate is 8.
    corrupt[0] ^= 0xFF;

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // A zlib stream ends with a four-byte checksum. With two of those bytes gone the whole text
    // can still be inflated, so only insisting on the end of the stream rejects the second case.
    const Case cases[] = {
        {"cut short", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)},
        {"zlib stream cut before its checksum", std::vector<unsigned char>(zlib.begin(), zlib.end() - 2)},
        {"no bytes", {}},
        {"not a stream", corrupt},
        {"needs a dictionary", withDictionary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VornCharacterLayerList list = fromBuffer("kept\n");
        // Made after the good load, so that the comparison below sees only what the failing call
        // logs.
        LogCapture log;
        EXPECT_FALSE(list.loadCompressedBuffer(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(
            log.lines(),
            (std::vector<std::string>{"[CharacterSystem] layers zlib error: invalid or imcomplete deflate data"}));
        EXPECT_EQ(list.names(), (std::vector<std::string>{"", "kept"}));
        EXPECT_EQ(list.getLayerIdFromName("kept"), 1);
    }
}

TEST(LayerList, TruncatedGzipFileIsReportedAndKeepsTheLinesRead) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "layer" + std::to_string(i) + "\n";
    std::string full;
    {
        std::string path = gzipFile(dir, "full.gz", text);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) full.append(buf, n);
        std::fclose(f);
    }
    LogCapture log;
    VornCharacterLayerList list(dir.write("cut.gz", full.substr(0, full.size() / 2)));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("[CharacterSystem] layers read error: ", 0), 0u) << log.lines()[0];
    // A complete read would give 2001 entries, the 2000 names and entry 0, and a count of 1 would
    // mean that nothing was kept.
    EXPECT_GT(list.getLayerCount(), 1);
    EXPECT_LT(list.getLayerCount(), 2001);
    EXPECT_EQ(list.getLayerName(1), "layer0");
}
