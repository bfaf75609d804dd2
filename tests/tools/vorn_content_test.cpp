// vorn-content run as a child process on trees made here.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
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
