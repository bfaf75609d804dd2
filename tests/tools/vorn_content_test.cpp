// vorn-content run as a child process on trees made here.
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/crc_forge.h"
#include "tests/support/signing_key.h"
#include "tests/tools/tool_test_files.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t nl = text.find('\n', begin);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(begin, nl - begin));
        begin = nl + 1;
    }
    return out;
}

std::string Line(const std::string& name, const std::string& content, const std::string& meta = "") {
    return name + "," + std::to_string(ZlibCrc(content)) + (meta.empty() ? "" : "," + meta);
}

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", read with the C library.
long long UtcSeconds(const std::string& text) {
    std::tm tm{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return -1;
    return static_cast<long long>(timegm(&tm));
}

// Public: the bad-input table's set-up functions reach in through a reference.
class ContentToolTest : public ::testing::Test {
public:
    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), BinaryPath("vorn-content"));
        return RunTool(args);
    }
    ToolRun Pack(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"pack", src.string(), out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }
    void Put(const std::string& name, const std::string& bytes) { WriteFile(src / name, bytes); }
    std::vector<std::string> Answer() const { return Lines(ReadFile(out / "version.txt")); }
    fs::path ListPath() const { return out / "files" / ("crc_pvrf" + Answer().at(2)); }
    std::vector<std::string> ListLines() const { return ReadGzipLines(ListPath()); }
    Json::Value Manifest() const {
        Json::Value root;
        std::string errors;
        Json::CharReaderBuilder b;
        const std::string text = ReadFile(out / "manifest.json");
        std::unique_ptr<Json::CharReader> r(b.newCharReader());
        r->parse(text.data(), text.data() + text.size(), &root, &errors);
        return root;
    }

    // keygen into dir/keys; the public key text.
    std::string Keygen() {
        const ToolRun run = Run({"keygen", (dir / "keys").string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Lines(ReadFile(dir / "keys/content.pub")).at(0);
    }
    std::string KeyFile() const { return (dir / "keys/content.key").string(); }
    fs::path ReleasePath() const { return fs::path(ListPath().string() + ".release"); }
    // The release's lines, its signature line last.
    std::vector<std::string> ReleaseLines() const { return Lines(ReadFile(ReleasePath())); }

    TempDir dir;
    fs::path src = dir / "src";
    fs::path out = dir / "out";
};

#define EXPECT_RUN_OK(run) EXPECT_EQ((run).exitCode, 0) << (run).err

TEST_F(ContentToolTest, PackVersionsOnlyWhatChanged) {
    Put("ui/btn.png", "PNG one");
    Put("scripts/main", "print(1)");
    Put("a/b.c/file", "dotted folder");
    ToolRun run = Pack();
    EXPECT_RUN_OK(run);
    EXPECT_EQ(ReadFile(out / "version.txt"), "ok\n{base}\nlist_1\n1\n");
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{Line("a/b--1.c/file", "dotted folder"), Line("scripts/main--1", "print(1)"),
                                        Line("ui/btn--1.png", "PNG one")}));
    EXPECT_EQ(ReadFile(out / "files/ui/btn--1.png"), "PNG one");
    EXPECT_EQ(ReadFile(out / "files/a/b--1.c/file"), "dotted folder");

    // One change, one new file: only those get versions.
    Put("ui/btn.png", "PNG two");
    Put("ui/new.png", "new");
    EXPECT_RUN_OK(Pack());
    EXPECT_EQ(Answer().at(2), "list_2");
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{Line("a/b--1.c/file", "dotted folder"), Line("scripts/main--1", "print(1)"),
                                        Line("ui/btn--2.png", "PNG two"), Line("ui/new--1.png", "new")}));

    // Nothing changed: same list, same bytes.
    const std::string listBytes = ReadFile(ListPath());
    run = Pack();
    EXPECT_RUN_OK(run);
    EXPECT_NE(run.out.find("nothing changed"), std::string::npos) << run.out;
    EXPECT_EQ(Answer().at(2), "list_2");
    EXPECT_EQ(ReadFile(ListPath()), listBytes);

    // A change and a removal: the previous list's files stay served, older ones go.
    Put("ui/btn.png", "PNG three");
    fs::remove(src / "scripts/main");
    EXPECT_RUN_OK(Pack());
    EXPECT_EQ(Answer().at(2), "list_3");
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{Line("a/b--1.c/file", "dotted folder"), Line("ui/btn--3.png", "PNG three"),
                                        Line("ui/new--1.png", "new")}));
    EXPECT_EQ(ListFiles(out / "files"),
              (std::vector<std::string>{"a/b--1.c/file", "crc_pvrflist_2", "crc_pvrflist_3", "scripts/main--1",
                                        "ui/btn--2.png", "ui/btn--3.png", "ui/new--1.png"}));

    // A file that comes back counts on from its last version.
    Put("scripts/main", "print(2)");
    EXPECT_RUN_OK(Pack());
    EXPECT_EQ(ListLines().at(1), Line("scripts/main--2", "print(2)"));
    const Json::Value m = Manifest();
    EXPECT_EQ(m["files"]["ui/btn.png"]["version"].asInt(), 3);
    EXPECT_EQ(m["files"]["ui/btn.png"]["crc"].asUInt(), ZlibCrc("PNG three"));
    EXPECT_EQ(m["files"]["ui/btn.png"]["size"].asUInt64(), 9u);
    EXPECT_EQ(m["files"]["scripts/main"]["version"].asInt(), 2);
}

TEST_F(ContentToolTest, MetadataMayHoldCommas) {
    Put("ui/btn.png", "png");
    Put("sound/a.ogg", "ogg");
    const std::string meta = "w=10,h=20,label=a, b";
    WriteFile(dir / "meta.json", "{\"ui/btn.png\": \"" + meta + "\"}");
    EXPECT_RUN_OK(Pack({"--metadata", (dir / "meta.json").string()}));
    const auto lines = ListLines();
    ASSERT_EQ(lines, (std::vector<std::string>{Line("sound/a--1.ogg", "ogg"), Line("ui/btn--1.png", "png", meta)}));
    // Read back the way the patcher splits a line: name, CRC, then everything else.
    const std::string& line = lines[1];
    const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
    EXPECT_EQ(line.substr(0, c1), "ui/btn--1.png");
    EXPECT_EQ(std::strtoul(line.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr, 10), ZlibCrc("png"));
    EXPECT_EQ(line.substr(c2 + 1), meta);

    // Metadata alone changing makes a new list, not a new version.
    WriteFile(dir / "meta.json", "{\"ui/btn.png\": \"w=11\"}");
    EXPECT_RUN_OK(Pack({"--metadata", (dir / "meta.json").string()}));
    EXPECT_EQ(Answer().at(2), "list_2");
    EXPECT_EQ(ListLines().at(1), Line("ui/btn--1.png", "png", "w=11"));

    // Without --metadata the remembered metadata stays.
    const ToolRun run = Pack();
    EXPECT_NE(run.out.find("nothing changed"), std::string::npos) << run.out;
    EXPECT_EQ(ListLines().at(1), Line("ui/btn--1.png", "png", "w=11"));
}

TEST_F(ContentToolTest, AnswerOptionsAreRemembered) {
    Put("a.txt", "a");
    EXPECT_RUN_OK(
        Pack({"--base-url", "https://cdn.example/game/", "--version-info", "1.0.3", "--list-name", "list_alpha"}));
    EXPECT_EQ(ReadFile(out / "version.txt"), "ok\nhttps://cdn.example/game/\nlist_alpha\n1.0.3\n");
    // The patcher's data version is the list file name without its first 13 characters.
    EXPECT_TRUE(fs::exists(out / "files/crc_pvrflist_alpha"));
    EXPECT_EQ(std::string("crc_pvrflist_alpha").substr(13), "alpha");

    Put("a.txt", "b");
    EXPECT_RUN_OK(Pack());
    EXPECT_EQ(ReadFile(out / "version.txt"), "ok\nhttps://cdn.example/game/\nlist_2\n1.0.3\n");

    // A changed pack cannot reuse a recent list name: clients holding it would not fetch again.
    Put("a.txt", "c");
    const ToolRun run = Pack({"--list-name", "list_2"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("list_2"), std::string::npos) << run.err;
    EXPECT_EQ(Answer().at(2), "list_2");
}

TEST_F(ContentToolTest, KeygenWritesAnOwnerOnlyKeyAndThePublicKeyText) {
    const ToolRun run = Run({"keygen", (dir / "keys").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the private key is its owner's alone";
    ASSERT_EQ(stat((dir / "keys").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder keygen made";
    const std::string publicText = ReadFile(dir / "keys/content.pub");
    ASSERT_EQ(publicText.size(), 65u) << publicText;
    EXPECT_EQ(publicText.find_first_not_of("0123456789abcdef"), 64u);
    EXPECT_EQ(publicText.back(), '\n');
    EXPECT_NE(run.out.find("-DVORN_CONTENT_PUBLIC_KEY=" + publicText.substr(0, 64)), std::string::npos) << run.out;

    // The public text is the raw public key of the private key, as OpenSSL reads the PEM file.
    FILE* f = std::fopen(KeyFile().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_id(key), EVP_PKEY_ED25519);
    unsigned char raw[32];
    size_t length = sizeof raw;
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(key, raw, &length), 1);
    EVP_PKEY_free(key);
    EXPECT_EQ(HexBytes(raw, length), publicText.substr(0, 64));

    // Never a second key over the first.
    const std::string pem = ReadFile(KeyFile());
    const ToolRun again = Run({"keygen", (dir / "keys").string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile(KeyFile()), pem);
}

TEST_F(ContentToolTest, SignedPackWritesAReleaseBesideTheList) {
    const std::string publicKey = Keygen();
    Put("ui/btn.png", "PNG one");
    Put("scripts/main", "print(1)");
    const long long before = static_cast<long long>(std::time(nullptr));
    const ToolRun run = Pack({"--sign-key", KeyFile(), "--expires", "2h"});
    const long long after = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("release 1"), std::string::npos) << run.out;

    const std::vector<std::string> lines = ReleaseLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "vorn-release 1");
    EXPECT_EQ(lines[1], "release 1");
    ASSERT_EQ(lines[2].rfind("expires ", 0), 0u) << lines[2];
    const long long expires = UtcSeconds(lines[2].substr(8));
    EXPECT_GE(expires, before + 7200);
    EXPECT_LE(expires, after + 7200);
    EXPECT_EQ(lines[3], "list " + Sha256Hex(ReadFile(ListPath())) + " crc_pvrflist_1");
    EXPECT_EQ(lines[4], "file " + Sha256Hex("print(1)") + " scripts/main--1");
    EXPECT_EQ(lines[5], "file " + Sha256Hex("PNG one") + " ui/btn--1.png");
    ASSERT_EQ(lines[6].rfind("signature ", 0), 0u) << lines[6];
    // The signature covers every byte before its own line.
    const std::string text = ReadFile(ReleasePath());
    const std::string body = text.substr(0, text.size() - lines[6].size() - 1);
    EXPECT_TRUE(Ed25519Verifies(publicKey, body, lines[6].substr(10)));
    EXPECT_FALSE(Ed25519Verifies(publicKey, body + "file x y\n", lines[6].substr(10)));
}

TEST_F(ContentToolTest, ReleaseNumbersOnlyGrow) {
    Keygen();
    Put("a.txt", "1");
    EXPECT_RUN_OK(Pack({"--sign-key", KeyFile()}));
    EXPECT_EQ(ReleaseLines().at(1), "release 1");
    struct Step {
        const char* label;
        std::string content;  // written to a.txt first
        std::vector<std::string> args;
        int exitCode;
        const char* list;     // the current list afterwards
        const char* release;  // its release line afterwards
    };
    const Step steps[] = {
        {"nothing changed: the same release, signed again", "1", {"pack"}, 0, "list_1", "release 1"},
        {"a new list: the next number", "2", {"pack"}, 0, "list_2", "release 2"},
        {"a number asked for", "3", {"pack", "--release", "7"}, 0, "list_3", "release 7"},
        {"the same number for another list", "4", {"pack", "--release", "7"}, 2, "list_3", "release 7"},
        {"a lower number", "4", {"pack", "--release", "3"}, 2, "list_3", "release 7"},
        {"sign again, same list", "4", {"sign"}, 0, "list_3", "release 7"},
        {"sign with a higher number", "4", {"sign", "--release", "8"}, 0, "list_3", "release 8"},
        {"then a new list counts on", "5", {"pack"}, 0, "list_4", "release 9"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        Put("a.txt", step.content);
        std::vector<std::string> args = {step.args[0]};
        if (args[0] == "pack") args.push_back(src.string());
        args.push_back(out.string());
        args.insert(args.end(), step.args.begin() + 1, step.args.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, step.exitCode) << run.err;
        EXPECT_EQ(Answer().at(2), step.list);
        EXPECT_EQ(ReleaseLines().at(1), step.release);
    }
    // The releases of the current and the previous list stay served; older ones go with their lists.
    EXPECT_EQ(ListFiles(out / "files"),
              (std::vector<std::string>{"a--3.txt", "a--4.txt", "crc_pvrflist_3", "crc_pvrflist_3.release",
                                        "crc_pvrflist_4", "crc_pvrflist_4.release"}));

    // --no-sign: the next list has no release.
    Put("a.txt", "6");
    EXPECT_RUN_OK(Pack({"--no-sign"}));
    EXPECT_EQ(Answer().at(2), "list_5");
    EXPECT_FALSE(fs::exists(ReleasePath()));
}

TEST_F(ContentToolTest, SignRefusesAListTheManifestDoesNotDescribe) {
    Keygen();
    Put("a.txt", "a");
    EXPECT_RUN_OK(Pack({"--sign-key", KeyFile()}));
    const std::string release = ReadFile(ReleasePath());
    // (A plain list reads as a gzip one does.)
    WriteFile(ListPath(), "a--1.txt," + std::to_string(ZlibCrc("evil")) + "\n");
    const ToolRun run = Run({"sign", out.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not the list"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(ReleasePath()), release);
}

TEST_F(ContentToolTest, AFileWithTheSameCrcButOtherBytesIsAChange) {
    const std::string original = "local version = 1 -- the real script";
    Put("main.lua", original);
    EXPECT_RUN_OK(Pack());
    const std::string forged = ForgeCrc32("local version = 2 -- forged one ", ZlibCrc(original));
    ASSERT_EQ(forged.size(), original.size());
    ASSERT_EQ(ZlibCrc(forged), ZlibCrc(original));
    Put("main.lua", forged);
    EXPECT_RUN_OK(Pack());
    EXPECT_EQ(ListLines(), (std::vector<std::string>{Line("main--2.lua", forged)}));
    // Nor does a package take it for the version the manifest knows.
    Put("main.lua", original);
    const ToolRun run =
        Run({"package", src.string(), (dir / "pkg").string(), "--manifest", (out / "manifest.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("main.lua: differs from version 2"), std::string::npos) << run.err;
}

struct BadInput {
    const char* label;
    std::function<void(ContentToolTest&)> setup;  // may be empty
    std::vector<std::string> args;                // {SRC} {OUT} {DIR} are replaced
    int exitCode;
    const char* message;  // a piece of the one line on stderr
};

TEST_F(ContentToolTest, BadInputIsExplainedInOneLine) {
    auto put = [](const std::string& name, const std::string& bytes = "x") {
        return [=](ContentToolTest& t) { t.Put(name, bytes); };
    };
    auto meta = [](const std::string& json) {
        return [=](ContentToolTest& t) { WriteFile(t.dir / "meta.json", json); };
    };
    const std::string metaArg = "{DIR}/meta.json";
    const BadInput cases[] = {
        {"no command", nullptr, {}, 2, "no command"},
        {"unknown command", nullptr, {"frob"}, 2, "unknown command frob"},
        {"one path", nullptr, {"pack", "{SRC}"}, 2, "takes SRC and OUT"},
        {"unknown option", nullptr, {"pack", "{SRC}", "{OUT}", "--frob"}, 2, "unknown option --frob"},
        {"option without value", nullptr, {"pack", "{SRC}", "{OUT}", "--list-name"}, 2, "--list-name needs a value"},
        {"missing folder", nullptr, {"pack", "{DIR}/nothere", "{OUT}"}, 1, "nothere: no such folder"},
        {"folder is a file", put("../file"), {"pack", "{DIR}/file", "{OUT}"}, 1, "not a folder"},
        {"output inside", nullptr, {"pack", "{SRC}", "{SRC}/out"}, 2, "inside the content folder"},
        {"list name", nullptr, {"pack", "{SRC}", "{OUT}", "--list-name", "v2"}, 2, "\"list_\""},
        {"list name path", nullptr, {"pack", "{SRC}", "{OUT}", "--list-name", "list_a/b"}, 2, "not usable"},
        {"base url scheme", nullptr, {"pack", "{SRC}", "{OUT}", "--base-url", "ftp://x/"}, 2, "--base-url"},
        {"base url slash", nullptr, {"pack", "{SRC}", "{OUT}", "--base-url", "http://x/files"}, 2, "ending in"},
        {"version info", nullptr, {"pack", "{SRC}", "{OUT}", "--version-info", "a\nb"}, 2, "one line"},
        {"metadata missing", nullptr, {"pack", "{SRC}", "{OUT}", "--metadata", metaArg}, 1, "cannot read"},
        {"metadata folder", nullptr, {"pack", "{SRC}", "{OUT}", "--metadata", "{DIR}"}, 1, "cannot read"},
        {"metadata not JSON", meta("{"), {"pack", "{SRC}", "{OUT}", "--metadata", metaArg}, 1, "JSON"},
        {"metadata not text",
         meta("{\"a.txt\": 3}"),
         {"pack", "{SRC}", "{OUT}", "--metadata", metaArg},
         1,
         "must be a text"},
        {"metadata stranger",
         meta("{\"b.txt\": \"m\"}"),
         {"pack", "{SRC}", "{OUT}", "--metadata", metaArg},
         1,
         "not in the content folder"},
        {"metadata newline",
         meta("{\"a.txt\": \"m\\nx\"}"),
         {"pack", "{SRC}", "{OUT}", "--metadata", metaArg},
         1,
         "line break"},
        {"overlong line",
         meta("{\"a.txt\": \"" + std::string(600, 'm') + "\"}"),
         {"pack", "{SRC}", "{OUT}", "--metadata", metaArg},
         1,
         "511"},
        {"comma in name", put("a,b.png"), {"pack", "{SRC}", "{OUT}"}, 1, "comma"},
        {"newline in name", put("bad\nname"), {"pack", "{SRC}", "{OUT}"}, 1, "bad\\x0aname"},
        {"backslash in name", put("bad\\name"), {"pack", "{SRC}", "{OUT}"}, 1, "backslash"},
        {"pvr beside png",
         [](ContentToolTest& t) {
             t.Put("bg.png", "p");
             t.Put("bg.pvr", "v");
         },
         {"pack", "{SRC}", "{OUT}"},
         1,
         "keys it as bg.png"},
        {"list-like name", put("list_extra.txt"), {"pack", "{SRC}", "{OUT}"}, 1, "list_"},
        {"broken manifest",
         [](ContentToolTest& t) { WriteFile(t.out / "manifest.json", "[1]"); },
         {"pack", "{SRC}", "{OUT}"},
         1,
         "not a vorn-content manifest"},
        {"package over existing",
         [](ContentToolTest& t) { WriteFile(t.dir / "pkg/x", "x"); },
         {"package", "{SRC}", "{DIR}/pkg"},
         1,
         "already exists"},
        {"package missing manifest",
         nullptr,
         {"package", "{SRC}", "{DIR}/pkg", "--manifest", "{DIR}/m.json"},
         1,
         "no such manifest"},
        {"package nothing",
         [](ContentToolTest& t) { fs::remove(t.src / "a.txt"); },
         {"package", "{SRC}", "{DIR}/pkg"},
         1,
         "no files"},
        {"release zero",
         nullptr,
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k", "--release", "0"},
         2,
         "--release 0"},
        {"release text",
         nullptr,
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k", "--release", "x1"},
         2,
         "--release x1"},
        {"expires unit",
         nullptr,
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k", "--expires", "3y"},
         2,
         "--expires 3y"},
        {"expires zero",
         nullptr,
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k", "--expires", "0d"},
         2,
         "--expires 0d"},
        {"expires centuries",
         nullptr,
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k", "--expires", "99999w"},
         2,
         "100 years"},
        {"release without key", nullptr, {"pack", "{SRC}", "{OUT}", "--release", "3"}, 2, "--sign-key"},
        {"no-sign with key", nullptr, {"pack", "{SRC}", "{OUT}", "--no-sign", "--sign-key", "{DIR}/k"}, 2, "--no-sign"},
        {"key missing", nullptr, {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k"}, 1, "k: cannot read"},
        {"key not a key",
         [](ContentToolTest& t) { WriteFile(t.dir / "k", "-----BEGIN PRIVATE KEY-----\nAAAA\n"); },
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k"},
         1,
         "not a PEM private key"},
        {"key of another kind",
         [](ContentToolTest& t) {
             EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
             FILE* f = std::fopen((t.dir / "k").c_str(), "wb");
             PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
             std::fclose(f);
             EVP_PKEY_free(key);
         },
         {"pack", "{SRC}", "{OUT}", "--sign-key", "{DIR}/k"},
         1,
         "not an Ed25519 key"},
        {"keygen two folders", nullptr, {"keygen", "{DIR}/a", "{DIR}/b"}, 2, "takes one folder"},
        {"sign without a pack", nullptr, {"sign", "{OUT}", "--sign-key", "{DIR}/k"}, 1, "no pack here"},
        {"sign without a key",
         [](ContentToolTest& t) { EXPECT_EQ(t.Pack().exitCode, 0); },
         {"sign", "{OUT}"},
         2,
         "no signing key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ContentToolTest& t = *this;
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        t.Put("a.txt", "a");
        if (c.setup) c.setup(t);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            for (auto [key, value] : {std::pair<std::string, std::string>{"{SRC}", src.string()},
                                      {"{OUT}", out.string()},
                                      {"{DIR}", dir.path()}}) {
                const auto at = a.find(key);
                if (at != std::string::npos) a.replace(at, key.size(), value);
            }
            args.push_back(a);
        }
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("vorn-content: ", 0), 0u) << run.err;
        // A refused pack writes nothing.
        if (!c.args.empty() && c.args[0] == "pack") {
            EXPECT_FALSE(fs::exists(out / "version.txt"));
        }
    }
}

TEST_F(ContentToolTest, UnreadableFileFailsThePack) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Put("a.txt", "a");
    fs::permissions(src / "a.txt", fs::perms::none);
    const ToolRun run = Pack();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("a.txt: cannot read"), std::string::npos) << run.err;
}

std::map<std::string, std::string> ReadZip(const fs::path& path) {
    std::map<std::string, std::string> files;
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) return files;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        files[st.name] = bytes;
    }
    zip_close(za);
    return files;
}

TEST_F(ContentToolTest, PackageAsFolderAndZip) {
    Put("ui/btn.png", "one");
    Put("scripts/main", "main");
    EXPECT_RUN_OK(Pack());
    Put("ui/btn.png", "two");
    EXPECT_RUN_OK(Pack());
    const std::string manifest = (out / "manifest.json").string();

    EXPECT_RUN_OK(Run({"package", src.string(), (dir / "pkg").string(), "--manifest", manifest}));
    EXPECT_EQ(ListFiles(dir / "pkg"), (std::vector<std::string>{"scripts/main--1", "ui/btn--2.png"}));
    EXPECT_EQ(ReadFile(dir / "pkg/ui/btn--2.png"), "two");

    EXPECT_RUN_OK(Run({"package", src.string(), (dir / "app.zip").string(), "--manifest", manifest}));
    EXPECT_EQ(ReadZip(dir / "app.zip"),
              (std::map<std::string, std::string>{{"scripts/main--1", "main"}, {"ui/btn--2.png", "two"}}));

    // Without a manifest every file is version 1; --force replaces the whole old package.
    WriteFile(dir / "pkg/stale--1.txt", "old");
    EXPECT_RUN_OK(Run({"package", src.string(), (dir / "pkg").string(), "--force"}));
    EXPECT_EQ(ListFiles(dir / "pkg"), (std::vector<std::string>{"scripts/main--1", "ui/btn--1.png"}));

    // A package must match the manifest it takes versions from.
    Put("ui/btn.png", "three");
    ToolRun run = Run({"package", src.string(), (dir / "pkg2").string(), "--manifest", manifest});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ui/btn.png: differs from version 2"), std::string::npos) << run.err;
    Put("ui/btn.png", "two");
    Put("new.txt", "n");
    run = Run({"package", src.string(), (dir / "pkg2").string(), "--manifest", manifest});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("new.txt: not in"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "pkg2"));
}

}  // namespace
