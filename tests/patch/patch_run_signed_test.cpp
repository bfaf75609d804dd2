// Whole patch runs with a content key against vorn-devserver: the attacks a signed release stops,
// each with what is on disk afterwards, and the good release installing after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/patch/patch_test_site.h"
#include "tests/support/crc_forge.h"
#include "tests/support/log_capture.h"
#include "tests/support/signing_key.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// What a run installs in a writable directory, with the SHA-256 of its bytes: the content files of the patch
// directory and the stored release number. Not the run's own files (the format version, lists,
// temporary downloads).
std::map<std::string, std::string> Installed(const std::string& writable) {
    std::map<std::string, std::string> out;
    if (!fs::exists(writable)) return out;
    for (const auto& e : fs::recursive_directory_iterator(writable)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), writable).string();
        const std::string top = rel.substr(rel.find('/') + 1);
        const bool own = rel.rfind("patch/", 0) == 0 && top.find('/') == std::string::npos &&
                         (top == "VERSION" || top.rfind("crc_", 0) == 0 || top.rfind("vorn.download.", 0) == 0);
        if (!own) out[rel] = Sha256Hex(readText(e.path().string()));
    }
    return out;
}

// The lines of a release without its signature line, and that text signed again.
std::string BodyOf(const std::string& release) {
    return release.substr(0, release.rfind('\n', release.size() - 2) + 1);
}

// Public: the attack table's set-up functions reach in through a reference.
class SignedPatchRun : public ::testing::Test {
public:
    // The package holds list_1 (release 1); the server publishes list_2 (release 2): ui/btn.png
    // changed, ui/new.png is new. Both packs signed with the publisher's key.
    void SetUp() override {
        keyFile = site.Root() + "content.key";
        site.Write("../content.key", publisher.PrivatePem());
        site.Write("scripts/main.lua", "print('main')\n");
        site.Write("ui/btn.png", Bytes(3000, 1));
        site.Pack({"--sign-key", keyFile});
        site.MakePackage();
        fs::copy(site.Out(), site.Root() + "out-1", fs::copy_options::recursive);
        site.Write("ui/btn.png", Bytes(3000, 2));
        site.Write("ui/new.png", Bytes(70000, 3));
        site.Pack({"--sign-key", keyFile});
        fs::copy(site.Out(), site.Root() + "out-2", fs::copy_options::recursive);
        ASSERT_TRUE(site.Serve());
        vorn::SetContentPublicKey(publisher.PublicText());
    }
    void TearDown() override { vorn::SetContentPublicKey(""); }

    std::string Served(const std::string& rel) const { return site.Out() + rel; }
    std::string Release2() const { return readText(Served("files/crc_pvrflist_2.release")); }
    void Serve(const std::string& rel, const std::string& bytes) const { site.Write("../out/" + rel, bytes); }
    // The served folder as the good pack left it, and a fresh writable directory.
    void Reset() {
        fs::remove_all(site.Out() + "files");
        fs::copy(site.Root() + "out-2/files", site.Out() + "files", fs::copy_options::recursive);
        fs::copy_file(site.Root() + "out-2/version.txt", site.Out() + "version.txt",
                      fs::copy_options::overwrite_existing);
        site.ClearFaults();
        fs::remove_all(site.Writable());
        site.SetUpPatcher();
    }
    std::string Report() const { return readText(site.Root() + "reports/logreport.log"); }

    ContentSite site;
    TestSigningKey publisher;
    std::string keyFile;
};

TEST_F(SignedPatchRun, AGoodReleaseInstallsAndIsRemembered) {
    Reset();
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] release 2 of crc_pvrflist_2 verified"), 1u);
    std::string why;
    EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
    EXPECT_EQ(readText(site.Writable() + "content_release"), "2\n");
    EXPECT_EQ(site.ServerLogCount("GET /files/crc_pvrflist_2.release "), 1u);

    // The next run asks for the release again (it may have been signed again), not for the list;
    // a list on disk whose bytes are not the release's is fetched again.
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(site.ServerLogCount("GET /files/crc_pvrflist_2.release "), 2u);
    EXPECT_EQ(site.ServerLogCount("GET /files/crc_pvrflist_2 "), 1u);
    WriteGzip(site.PatchDir() + "crc_pvrflist_2", "ui/btn--2.png," + std::to_string(CrcOf(Bytes(3000, 2))) + "\n");
    log.clear();
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] list file crc_pvrflist_2 is not the release's: fetched again"), 1u);
    EXPECT_EQ(site.ServerLogCount("GET /files/crc_pvrflist_2 "), 2u);
    EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
}

struct Attack {
    const char* name;
    std::function<void(SignedPatchRun&)> setup;  // after Reset: what the attacker changes
    const char* logLine;                         // the engine's log names the check that failed
    const char* report;                          // what the report upload holds
};

TEST_F(SignedPatchRun, EveryAttackInstallsNothingAndTheGoodReleaseInstallsAfterwards) {
    const std::string release2 = "files/crc_pvrflist_2.release";
    auto forged = [](const std::string& prefix, uint32_t crc) { return ForgeCrc32(prefix, crc); };
    const Attack attacks[] = {
        {"a release signed by another key",
         [&](SignedPatchRun& t) {
             TestSigningKey other;
             t.Serve(release2, other.Sign(BodyOf(t.Release2())));
         },
         "[VornPatcher] release refused (signature)", ",signature: "},
        {"a changed byte in the release",
         [&](SignedPatchRun& t) {
             std::string text = t.Release2();
             text[text.find("release 2") + 8] = '9';
             t.Serve(release2, text);
         },
         "[VornPatcher] release refused (signature)", ",signature: "},
        {"a changed byte on the way",
         [&](SignedPatchRun& t) {
             t.site.SetFaults(R"({"rules": [{"path": "files/crc_pvrflist_2.release", "flip": [40]}]})");
         },
         "[VornPatcher] release refused (signature)", ",signature: "},
        {"the list swapped for an older one",
         [&](SignedPatchRun& t) {
             t.Serve("files/crc_pvrflist_2", readText(t.site.Root() + "out-1/files/crc_pvrflist_1"));
         },
         "[VornPatcher] release refused (list)", ",list: the list's SHA-256 is not the release's"},
        {"the older release under the new list's name",
         [&](SignedPatchRun& t) { t.Serve(release2, readText(t.site.Root() + "out-1/files/crc_pvrflist_1.release")); },
         "[VornPatcher] release refused (list)", ",list: it names the list crc_pvrflist_1"},
        {"files replaced by others with the same CRC-32",
         [&](SignedPatchRun& t) {
             t.Serve("files/ui/btn--2.png", forged(Bytes(2996, 66), CrcOf(Bytes(3000, 2))));
             t.Serve("files/ui/new--1.png", forged(Bytes(69996, 67), CrcOf(Bytes(70000, 3))));
         },
         "[VornPatcher] retry count limit exceeded", "tag: HASH ERROR\n"},
        {"a release older than the one installed",
         [&](SignedPatchRun& t) {
             ASSERT_EQ(t.site.RunPatch(), "ok");  // release 2 installed
             // The server goes back to list_1, whose release (1) is genuine but older.
             t.site.Write("../out/version.txt", readText(t.site.Root() + "out-1/version.txt"));
             for (const char* f : {"files/crc_pvrflist_1", "files/crc_pvrflist_1.release"})
                 t.Serve(f, readText(t.site.Root() + "out-1/" + f));
         },
         "[VornPatcher] release refused (rollback)", ",rollback: release 1 is older than release 2"},
        {"an expired release",
         [&](SignedPatchRun& t) {
             std::string body = BodyOf(t.Release2());
             const size_t at = body.find("expires ") + 8;
             body.replace(at, 20, "2020-01-01T00:00:00Z");
             t.Serve(release2, t.publisher.Sign(body));
         },
         "[VornPatcher] release refused (expiry)", ",expiry: release 2 expired at 2020-01-01T00:00:00Z"},
        {"no release", [&](SignedPatchRun& t) { fs::remove(t.site.Out() + release2); },
         "[VornPatcher] release refused (missing)", ",missing: HTTP status 404"},
        {"an endless release",
         [&](SignedPatchRun& t) {
             t.site.SetFaults(R"({"rules": [{"path": "files/crc_pvrflist_2.release", "endless": true}]})");
         },
         "[VornPatcher] release refused (missing)", ",missing: no Content-Length"},
        {"an endless release, ended by closing",
         [&](SignedPatchRun& t) {
             t.site.SetFaults(
                 R"({"rules": [{"path": "files/crc_pvrflist_2.release", "endless": true, "no_length": "close"}]})");
         },
         "[VornPatcher] release refused (missing)", ",missing: no Content-Length"},
        {"a release that announces a gigabyte",
         [&](SignedPatchRun& t) {
             t.site.SetFaults(
                 R"({"rules": [{"path": "files/crc_pvrflist_2.release", "announce_length": 1073741824}]})");
         },
         "[VornPatcher] release refused (missing)", ",missing: announces 1073741824 bytes"},
        {"a release that names no hash for a file",
         [&](SignedPatchRun& t) {
             std::string body = BodyOf(t.Release2());
             const std::string name = " ui/new--1.png\n";
             const size_t end = body.find(name) + name.size();
             const size_t begin = body.rfind('\n', body.find(name)) + 1;
             body.erase(begin, end - begin);
             t.Serve(release2, t.publisher.Sign(body));
         },
         "[VornPatcher] release refused (hash)", ",hash: the release gives no SHA-256 for ui/new--1.png"},
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        Reset();
        const size_t reportBefore = Report().size();
        a.setup(*this);
        const auto before = Installed(site.Writable());
        LogCapture log;
        EXPECT_EQ(site.RunPatch(), "download error");
        EXPECT_EQ(log.count(a.logLine), 1u);
        EXPECT_EQ(Installed(site.Writable()), before) << "nothing installed, nothing removed";
        EXPECT_NE(Report().find(a.report, reportBefore), std::string::npos) << Report().substr(reportBefore);
        // Once the attacker is gone, the good release installs.
        Reset();
        EXPECT_EQ(site.RunPatch(), "ok");
        std::string why;
        EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
    }
}

TEST_F(SignedPatchRun, CopiesInstalledWithoutAReleaseAreCheckedByTheFirstSignedRun) {
    // A build without the key installed the update, and a forged copy with the right CRC took
    // the place of one file.
    Reset();
    vorn::SetContentPublicKey("");
    ASSERT_EQ(site.RunPatch(), "ok");
    const std::string forged = ForgeCrc32(Bytes(2996, 66), CrcOf(Bytes(3000, 2)));
    site.Write("../w/patch/ui/btn--2.png", forged);
    LogCapture log;
    ASSERT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] remain: 0"), 1u) << "the CRC alone cannot tell";

    // The first run with the key reads back the patched copies and fetches what is not the release's.
    vorn::SetContentPublicKey(publisher.PublicText());
    log.clear();
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] first signed release here"), 1u);
    EXPECT_EQ(log.count("[VornPatcher] INVALID SHA-256, ui/btn--2.png"), 1u);
    EXPECT_EQ(log.count("INVALID SHA-256"), 1u) << "ui/new--1.png is intact";
    EXPECT_EQ(readText(site.PatchDir() + "ui/btn--2.png"), Bytes(3000, 2));
    log.clear();
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("first signed release here"), 0u) << "once a release is installed";
}

TEST_F(SignedPatchRun, AnOlderCopyTakenBackIsCheckedAgainstTheRelease) {
    // On disk: the current copy of ui/btn.png (version 2) and a forged older one (version 1),
    // which a list naming version 1 again would keep instead of fetching it.
    Reset();
    site.Write("../w/patch/VERSION", "1");
    site.Write("../w/patch/ui/btn--2.png", Bytes(3000, 2));
    site.Write("../w/patch/ui/btn--1.png", ForgeCrc32(Bytes(2996, 66), CrcOf(Bytes(3000, 1))));
    site.Write("../out/version.txt", readText(site.Root() + "out-1/version.txt"));
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] kept copy ui/btn--1.png is not the release's: fetched again"), 1u);
    EXPECT_EQ(readText(site.PatchDir() + "ui/btn--1.png"), Bytes(3000, 1));
    std::string why;
    EXPECT_TRUE(EveryListedFileIsComplete(ReadListLines(site.Out() + "files/crc_pvrflist_1"), &why)) << why;
}

TEST_F(SignedPatchRun, VornPatchChecksLikeTheGame) {
    TestSigningKey other;
    struct Case {
        const char* label;
        std::string key;
        int exitCode;
        const char* out;  // the status line, or nothing for bad arguments
        const char* err;  // a piece of its error output
    };
    const Case cases[] = {
        {"the publisher's key", publisher.PublicText(), 0, "ok\n", "release 2 of crc_pvrflist_2 verified"},
        {"another key", other.PublicText(), 1, "download error\n", "release refused (signature)"},
        {"not a key", "abc", 2, "", "--content-key needs 64 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(site.Writable());
        const ToolRun run = RunTool({BinaryPath("vorn-patch"), "--writable", site.Writable(), "--package",
                                     site.Package(), "--version-url", site.VersionUrl(), "--content-key", c.key});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

}  // namespace
