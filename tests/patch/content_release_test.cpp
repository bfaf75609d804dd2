// The release file's reader: what it accepts, what it refuses and why, and the signature check
// that comes before any of it.
#include "patch/content_release.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/signing_key.h"

using namespace vorn::patch;
using vorn::test::Sha256Hex;
using vorn::test::TestSigningKey;

namespace {

// 64 hex digits, the text form of a 32-byte SHA-256. Two distinct values let the tests notice
// hashes assigned to the wrong names.
const std::string kA = std::string(64, 'a');
const std::string kB = std::string(64, 'b');

// A well-formed body: four header lines in fixed order, then the file lines. Cases below cut it at
// byte offsets, so changing the first two lines moves those offsets.
std::string Body(const std::string& files = "file " + kB + " ui/btn--3.png\n") {
    return "vorn-release 1\nrelease 7\nexpires 2030-01-02T03:04:05Z\nlist " + kA + " crc_pvrflist_4\n" + files;
}

TEST(ContentRelease, ABodyReadsAsWritten) {
    ContentRelease r;
    std::string why;
    // The names are given in ascending order, as the reader demands. With one permitted order, a
    // release has one text, which is what lets it be written back byte for byte.
    ASSERT_TRUE(ParseReleaseBody(Body("file " + kB + " a b--1.txt\nfile " + kA + " ui/btn--3.png\n"), &r, &why)) << why;
    EXPECT_EQ(r.number, 7);
    EXPECT_EQ(r.expires, 1893553445);  // date -u -d 2030-01-02T03:04:05Z +%s
    EXPECT_EQ(r.listFile, "crc_pvrflist_4");
    EXPECT_EQ(HexOf(r.listSha256), kA);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(HexOf(r.files.at("a b--1.txt")), kB) << "a name runs to the end of its line, spaces included";
    EXPECT_EQ(HexOf(r.files.at("ui/btn--3.png")), kA);
    // And written back, byte for byte.
    EXPECT_EQ(ReleaseBody(r), Body("file " + kB + " a b--1.txt\nfile " + kA + " ui/btn--3.png\n"));
}

TEST(ContentRelease, MalformedBodiesAreRefusedWithTheirReason) {
    struct Case {
        const char* label;
        std::string body;
        // Matched as a substring, so the rest of the message can be reworded without touching the
        // cases.
        const char* why;  // a piece of the reason
    };
    // Three valid lines, which makes the list line number 4 and the first file line number 5, the
    // numbers the reasons quote.
    const std::string head = "vorn-release 1\nrelease 7\nexpires 2030-01-02T03:04:05Z\n";
    const std::string list = "list " + kA + " crc_pvrflist_4\n";
    const Case cases[] = {
        {"empty", "", "newline"},
        {"no final newline", Body().substr(0, Body().size() - 1), "newline"},
        {"another format", "vorn-release 2\n" + Body().substr(15), "known format"},
        {"release zero", "vorn-release 1\nrelease 0\n" + Body().substr(25), "release N"},
        {"release leading zero", "vorn-release 1\nrelease 07\n" + Body().substr(25), "release N"},
        {"release negative", "vorn-release 1\nrelease -7\n" + Body().substr(25), "release N"},
        {"release of 19 digits", "vorn-release 1\nrelease 1000000000000000000\n" + Body().substr(25), "release N"},
        {"no expiry", "vorn-release 1\nrelease 7\n" + list, "expires"},
        {"expiry without zone", "vorn-release 1\nrelease 7\nexpires 2030-01-02T03:04:05\n" + list, "expires"},
        {"a day that does not exist", "vorn-release 1\nrelease 7\nexpires 2030-02-30T03:04:05Z\n" + list, "expires"},
        {"before 1970", "vorn-release 1\nrelease 7\nexpires 1969-12-31T23:59:59Z\n" + list, "expires"},
        {"no list", head, "line 4"},
        {"short hash", head + "list " + kA.substr(1) + " crc_pvrflist_4\n", "line 4"},
        {"hash not hex", head + "list " + std::string(64, 'g') + " crc_pvrflist_4\n", "line 4"},
        {"list in a folder", head + "list " + kA + " a/crc_pvrflist_4\n", "folder"},
        {"list name unsafe", head + "list " + kA + " ..\n", "line 4"},
        {"unknown line", Body("note hello\n"), "line 5"},
        {"file name escapes", Body("file " + kB + " ../x--1.txt\n"), "line 5"},
        {"file name absolute", Body("file " + kB + " /etc/x--1\n"), "line 5"},
        {"file name with a control byte", Body("file " + kB + " a\rb--1\n"), "line 5"},
        {"file without a name", Body("file " + kB + " \n"), "line 5"},
        {"a name twice", Body("file " + kB + " a--1\nfile " + kA + " a--1\n"), "sorted and unique"},
        {"names out of order", Body("file " + kB + " b--1\nfile " + kA + " a--1\n"), "sorted and unique"},
        {"a carriage return", Body("file " + kB + " a--1\r\n"), "line 5"},
    };
    // A fresh release and reason for each case, so a reason left by the previous one cannot
    // satisfy the search.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ContentRelease r;
        std::string why;
        EXPECT_FALSE(ParseReleaseBody(c.body, &r, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(ContentRelease, UtcTimes) {
    EXPECT_EQ(FormatUtcTime(0), "1970-01-01T00:00:00Z");
    // 2000 is divisible by 400 and so has a 29 February, unlike 1900. The same value is then read
    // back the other way.
    EXPECT_EQ(FormatUtcTime(951782400), "2000-02-29T00:00:00Z");
    int64_t t = 0;
    EXPECT_TRUE(ParseUtcTime("2000-02-29T00:00:00Z", &t));
    EXPECT_EQ(t, 951782400);
    // The first three have the right shape but name a day, month or hour that does not exist. The
    // others break the fixed layout: lower-case letters, a one-digit month, and a leading sign or
    // space that a lenient number parser would let through.
    for (const char* bad :
         {"2001-02-29T00:00:00Z", "2000-13-01T00:00:00Z", "2000-01-01T24:00:00Z", "2000-01-01t00:00:00Z",
          "2000-01-01T00:00:00z", "2000-1-01T00:00:00Z", "+000-01-01T00:00:00Z", " 2000-01-01T00:00:00Z", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseUtcTime(bad, &t));
    }
}

TEST(ContentRelease, TheSignatureIsCheckedBeforeTheBodyIsRead) {
    TestSigningKey signer, other;
    ContentKey key;
    // The reader below is given only the public half; the signer keeps the part that makes
    // signatures.
    ASSERT_TRUE(key.Parse(signer.PublicText()));
    const std::string good = signer.Sign(Body());
    struct Case {
        const char* label;
        std::string text;
        ReleaseReadResult result;
    };
    // Eight bytes past the start of "release 7" is the digit itself. The body still reads as a
    // valid release 9, so only the signature can give the change away.
    std::string changed = good;
    changed[good.find("release 7") + 8] = '9';
    // Its last hex digit replaced by another one (a flipped bit can leave hex: 'a' ^ 1 is '`').
    std::string flippedSignature = good;
    // The text ends in a newline, so the last hex digit is the second byte from the end.
    char& lastDigit = flippedSignature[flippedSignature.size() - 2];
    // The replacement is a hex digit too: the signature line keeps its form and must fail as a
    // wrong signature, not as a missing one.
    lastDigit = lastDigit == '0' ? '1' : '0';
    // The results follow the order of the checks: a text without a well-formed signature line at
    // its very end has no signature, one that does not verify is bad, and only a verified body can
    // be called malformed. That is why "hello" alone would not get that far, but signed it does.
    const Case cases[] = {
        {"signed by the key", good, ReleaseReadResult::kOk},
        {"signed by another key", other.Sign(Body()), ReleaseReadResult::kBadSignature},
        {"a changed byte in the body", changed, ReleaseReadResult::kBadSignature},
        {"a changed signature", flippedSignature, ReleaseReadResult::kBadSignature},
        {"the body alone", Body(), ReleaseReadResult::kNoSignature},
        {"bytes after the signature", good + "file x\n", ReleaseReadResult::kNoSignature},
        {"no newline after the signature", good.substr(0, good.size() - 1), ReleaseReadResult::kNoSignature},
        {"a short signature", Body() + "signature " + std::string(126, '0') + "\n", ReleaseReadResult::kNoSignature},
        {"nothing", "", ReleaseReadResult::kNoSignature},
        {"signed, but not a release", signer.Sign("hello\n"), ReleaseReadResult::kMalformed},
        {"signed, but empty", signer.Sign(""), ReleaseReadResult::kMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ContentRelease r;
        std::string why;
        EXPECT_EQ(ReadSignedRelease(c.text, key, &r, &why), c.result) << why;
    }
    ContentRelease r;
    // The reason is optional and left out here. The number shows that a verified body really
    // reaches the release.
    ASSERT_EQ(ReadSignedRelease(good, key, &r), ReleaseReadResult::kOk);
    EXPECT_EQ(r.number, 7);
}

TEST(ContentRelease, KeyTexts) {
    TestSigningKey signer;
    ContentKey key;
    EXPECT_TRUE(key.Parse(signer.PublicText()));
    // The key is set at this point, so the first bad text below also shows that a failed Parse
    // clears an earlier key instead of leaving it in use.
    EXPECT_TRUE(key.IsSet());
    // Nothing, two digits short, two digits long, the right length with a space in front, and
    // characters that are not hex.
    for (const std::string& bad : {std::string(), signer.PublicText().substr(2), signer.PublicText() + "00",
                                   " " + signer.PublicText().substr(1), std::string(64, 'x')}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(key.Parse(bad));
        EXPECT_FALSE(key.IsSet());
    }
}

TEST(ContentRelease, StreamedSha256) {
    Sha256 sha;
    // Split input must give the digest of the joined text, since a caller may feed a body piece by
    // piece.
    sha.Update("hello ", 6);
    sha.Update("world", 5);
    // sha256sum of "hello world".
    EXPECT_EQ(HexOf(sha.Final()), "b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9");
    // No Update came in between, so this is the digest of empty input: nothing of "hello world" is
    // left in the object.
    EXPECT_EQ(HexOf(sha.Final()), Sha256Hex("")) << "Final starts over";
}

}  // namespace
