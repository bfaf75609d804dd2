// The content list reader as a stream: lines across its read steps, the line limit, the
// inflated cap, damaged input; and which list names may become files.
#include "patch/content_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

using namespace vorn::patch;

namespace {

// Compresses in a single call. Window bits of 15 + 16 ask zlib for a gzip header and trailer in
// place of its own wrapper.
std::string Gzip(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this stream, so one deflate with Z_FINISH has room to
    // complete; the spare bytes are cut off afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The bytes as a file descriptor the reader can take.
int FdOf(const std::string& bytes) {
    const int fd = memfd_create("list", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Writing left the offset at the end, where a reader would find an empty list.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// The outcome together with the lines handed over before it, which may be present even when the
// list is refused.
struct Read {
    ContentListResult result;
    std::vector<std::string> lines;
};

Read ReadAll(const std::string& bytes, long long maxBytes = 1 << 30, size_t stopAfter = SIZE_MAX) {
    Read r;
    r.result = ReadContentList(FdOf(bytes), maxBytes, [&](const std::string& line) {
        r.lines.push_back(line);
        // The line is stored before the count is compared, so the line that stops the reading is
        // kept: with stopAfter 3, three lines arrive. The default of SIZE_MAX is not reached.
        return r.lines.size() < stopAfter;
    });
    return r;
}

TEST(ContentList, ReadsLinesAcrossItsReadSteps) {
    // The reader inflates 64 KiB at a time: these lines straddle the step boundaries.
    const std::string filler = std::string(65530, 'f');  // skipped whole: longer than 511 bytes
    // The filler and its newline take 65531 bytes, so the 64 KiB boundary falls after "acros" and
    // the line must be joined from two steps.
    const std::string across = "across--1.txt,7";
    const std::string longAcross = std::string(600, 'L');
    std::string text = filler + "\n" + across + "\n";
    // The text is 65547 bytes long here, so 65520 g's bring it to 131067. After the newline, four
    // L's come before the second boundary at 131072 and the other 596 after it.
    text += std::string(65536 * 2 - text.size() - 5, 'g') + "\n" + longAcross + "\nafter--1.txt,8\n";
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "gzip" : "plain");
        // A fresh capture for each form keeps the counts of the plain and the gzip run apart.
        vorn::test::LogCapture log;
        const Read r = ReadAll(compressed ? Gzip(text) : text);
        EXPECT_EQ(r.result, ContentListResult::kOk);
        EXPECT_EQ(r.lines, (std::vector<std::string>{across, "after--1.txt,8"}));
        // One message for each skipped line, even where the line is spread over several steps.
        EXPECT_EQ(log.count("skipping list line longer than 511 bytes"), 3u) << "the filler, the g line, the L line";
        // The message quotes the first 60 bytes of the line and then dots; of the skipped lines
        // only one begins with L.
        EXPECT_EQ(log.count("skipping list line longer than 511 bytes: " + std::string(60, 'L') + "..."), 1u);
    }
}

TEST(ContentList, EdgesOfLinesAndOfTheStream) {
    struct Case {
        const char* what;
        std::string bytes;
        long long maxBytes;
        ContentListResult result;
        std::vector<std::string> lines;
    };
    // Two lines of 11 bytes, newlines included, so caps of 22 and 21 sit on either side of the
    // limit.
    const std::string ab = "a--1.txt,1\nb--1.txt,2\n";  // 22 bytes
    // The cap counts inflated bytes. The cut stream keeps 20 bytes, 10 of them gzip header, so it
    // ends before its trailer and must be reported as damaged, not as a shorter list.
    const Case cases[] = {
        {"a carriage return stays part of its line", "a,1\r\nb,2", 100, ContentListResult::kOk, {"a,1\r", "b,2"}},
        {"empty lines are lines; no line after the last newline",
         "\n\nc,3\n",
         100,
         ContentListResult::kOk,
         {"", "", "c,3"}},
        {"an empty list", "", 100, ContentListResult::kOk, {}},
        {"exactly the cap", ab, 22, ContentListResult::kOk, {"a--1.txt,1", "b--1.txt,2"}},
        {"one byte past the cap", ab, 21, ContentListResult::kTooLarge, {}},
        {"two gzip members read as one list",
         Gzip("a--1.txt,1\n") + Gzip("b--1.txt,2\n"),
         100,
         ContentListResult::kOk,
         {"a--1.txt,1", "b--1.txt,2"}},
        {"a gzip stream cut in half", Gzip(ab + ab + ab).substr(0, 20), 100, ContentListResult::kDamaged, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadAll(c.bytes, c.maxBytes);
        EXPECT_EQ(r.result, c.result);
        // A refused list may already have handed over some lines before the fault was met, so the
        // lines are compared only for a list read to its end.
        if (c.result == ContentListResult::kOk) {
            EXPECT_EQ(r.lines, c.lines);
        }
    }
    // Whoever takes the lines can stop the reading.
    const Read stopped = ReadAll(ab + ab, 100, 3);
    // The list has four lines and 44 bytes, under the cap of 100, so only the callback's false can
    // end it.
    EXPECT_EQ(stopped.result, ContentListResult::kStopped);
    EXPECT_EQ(stopped.lines.size(), 3u);
}

TEST(ContentList, ParsesNameCrcAndMetadata) {
    struct Case {
        const char* text;
        const char* name;
        uint32_t crc;
        const char* metadata;
    };
    // The first comma ends the name and the second the CRC; later commas stay in the metadata. A
    // missing CRC reads as 0, and the first case has the largest value 32 bits can hold.
    const Case cases[] = {
        {"ui/a--1.png,4294967295,w=1,h=2", "ui/a--1.png", 4294967295u, "w=1,h=2"},
        {"b--1.txt,12", "b--1.txt", 12, ""},
        {"c--1.txt", "c--1.txt", 0, ""},
        {"d--1.txt,12\r", "d--1.txt", 12, ""},  // strtoul stops at the carriage return
        {",5,m", "", 5, "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ContentListLine line = ParseContentListLine(c.text);
        EXPECT_EQ(line.name, c.name);
        EXPECT_EQ(line.crc, c.crc);
        EXPECT_EQ(line.metadata, c.metadata);
    }
}

TEST(ContentList, NamesThatMayBecomeFiles) {
    struct Case {
        std::string name;
        bool usable;
    };
    // The limit applies to each segment between slashes, not to the whole path: 255 + 1 + 255
    // bytes pass, while one segment of 256 fails wherever it stands.
    const Case cases[] = {
        {"ui/btn--1.png", true},
        {std::string(255, 's') + "/" + std::string(255, 't'), true},  // every segment at the limit
        {"d/" + std::string(256, 's'), false},                        // one byte past it
        {std::string(256, 's') + "/x--1.txt", false},                 // also in a folder's name
        {"../x--1.txt", false},
        {"VERSION", false},
        {"vorn.download.0", false},
        {".run-in-progress/x", false},
        {"sub/VERSION", true},  // only the patcher's own top-level files are reserved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        EXPECT_EQ(IsUsableListName(c.name, 255), c.usable);
    }
}

}  // namespace
