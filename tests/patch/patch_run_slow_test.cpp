// Patch runs that take seconds on purpose: a run killed in the middle, a slow transfer watched
// for busy waiting, a report upload to a server that never answers, a release at one byte a second.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/patch/patch_test_site.h"
#include "tests/support/log_capture.h"
#include "tests/support/signing_key.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

using Clock = std::chrono::steady_clock;

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string Bytes(size_t n, char seed) {
    std::string s(n, seed);
    for (size_t i = 0; i < n; i += 7) s[i] = static_cast<char>(i * 31 + seed);
    return s;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// vorn-patch is killed while the last file trickles in; files renamed into place before that
// lose their data, as after a power cut. The next run finds the mark and checks every copy.
TEST(PatchRunSlow, AKilledRunIsRepairedByTheNextOne) {
    ContentSite site;
    for (int i = 0; i < 24; ++i)
        site.Write("small/f" + std::to_string(100 + i) + ".bin", Bytes(3000, static_cast<char>(i)));
    site.Write("zz/big.bin", Bytes(200000, 'z'));
    site.Pack();
    ASSERT_TRUE(site.Serve({"--fault", "files/zz/*:trickle_bps=20000"}));

    BackgroundProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(
        {BinaryPath("vorn-patch"), "--writable", site.Writable(), "--version-url", site.VersionUrl()}, &error))
        << error;
    // Wait, bounded, until every small file is in place and the big one is on its way.
    const std::string last = site.PatchDir() + "small/f123--1.bin";
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!(Exists(last) && site.ServerLogCount("fault: body faults for files/zz/big--1.bin") > 0) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Exists(last)) << child.Err();
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(10), -1);
    ASSERT_TRUE(Exists(site.PatchDir() + VornPatcher::kRunMarkerName)) << "the run marked itself before renaming";
    ASSERT_FALSE(Exists(site.PatchDir() + "zz/big--1.bin"));
    // What a power cut may leave of files that were renamed but not yet on the disk.
    fs::resize_file(site.PatchDir() + "small/f105--1.bin", 0);
    fs::resize_file(site.PatchDir() + "small/f117--1.bin", 1000);

    site.ClearFaults();
    site.SetUpPatcher({}, false);
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("an earlier run was interrupted"), 1u);
    EXPECT_EQ(log.count("INVALID CRC"), 2u);
    std::string why;
    EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
    EXPECT_FALSE(Exists(site.PatchDir() + VornPatcher::kRunMarkerName));
    EXPECT_EQ(site.ServerLogCount("GET /files/small/f105--1.bin "), 2u);
    EXPECT_EQ(site.ServerLogCount("GET /files/small/f110--1.bin "), 1u) << "an intact copy is not fetched again";
}

// While a transfer trickles, the run sleeps in the multi handle instead of spinning.
TEST(PatchRunSlow, TheTransferLoopWaitsInsteadOfSpinning) {
    ContentSite site;
    site.Write("slow.bin", Bytes(60000, 's'));
    site.Pack();
    ASSERT_TRUE(site.Serve({"--fault", "files/slow--1.bin:trickle_bps=30000"}));
    site.SetUpPatcher({}, false);
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    EXPECT_EQ(site.RunPatch(), "ok");
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    const double cpu = CpuSeconds() - cpuBefore;
    EXPECT_GT(wall, 1.0) << "the fault did not slow the transfer";
    EXPECT_LT(cpu, wall * 0.25) << "cpu " << cpu << " s over " << wall << " s";
}

// A report server that accepts the connection and never answers cannot hold the caller.
TEST(PatchRunSlow, ReportUploadsAreBoundedInTime) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    vorn::SetVersionServerUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/version.php");
    auto upload = std::async(std::launch::async, [] { VornPatcher::LogReport("tag", "text"); });
    EXPECT_EQ(upload.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    close(listener);
}

// A release that trickles in at one byte a second holds the run no longer than any transfer (its
// time limit, 60 s), and nothing is installed.
TEST(PatchRunSlow, AReleaseAtOneBytePerSecondIsBoundedAndInstallsNothing) {
    ContentSite site;
    TestSigningKey publisher;
    site.Write("../content.key", publisher.PrivatePem());
    site.Write("a.txt", "a");
    site.Pack({"--sign-key", site.Root() + "content.key"});
    ASSERT_TRUE(site.Serve({"--fault", "files/crc_pvrflist_1.release:trickle_bps=1"}));
    site.SetUpPatcher({}, false);
    vorn::SetContentPublicKey(publisher.PublicText());
    LogCapture log;
    const auto started = Clock::now();
    const std::string status = site.RunPatch();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    vorn::SetContentPublicKey("");
    EXPECT_EQ(status, "download error");
    EXPECT_EQ(log.count("[VornPatcher] release refused (missing): Timeout was reached"), 1u);
    EXPECT_LT(seconds, 75.0) << "the transfer's 60 s and a report";
    EXPECT_FALSE(Exists(site.PatchDir() + "a--1.txt"));
    EXPECT_FALSE(Exists(site.PatchDir() + "crc_pvrflist_1")) << "not even the list";
    EXPECT_FALSE(Exists(site.Writable() + "content_release"));
}

}  // namespace
