// The deployment path: `vorn-content pack` output served by Debian's nginx through the tree's
// configuration (tools/deploy/nginx-content.conf), and whole patch runs against it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/patch/patch_test_site.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/signing_key.h"

using namespace vorn::test;

namespace {

// An operator's own http settings that must not change what the patcher gets: compression of
// everything, for every client that asks.
const char kGlobalGzip[] = "    gzip on;\n    gzip_types *;\n    gzip_min_length 1;\n    gzip_proxied any;\n";

struct Answer {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
};

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
    const std::string line(data, size * n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
    }
    return size * n;
}

// A GET that says it takes gzip, as browsers and CDNs do; the body is kept as it came.
Answer Fetch(const std::string& url) {
    Answer a;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &a.headers);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return a;
}

std::string Header(const Answer& a, const std::string& name) {
    const auto it = a.headers.find(name);
    return it == a.headers.end() ? "(none)" : it->second;
}

class PatchRunNginx : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(nginx.Start(site.Out(), &error, kGlobalGzip)) << error;
    }
    // The pack for nginx: it serves version.txt as it is, so the base URL is a real one.
    void Pack(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--base-url", nginx.Url() + "files/"});
        site.Pack(extra);
    }
    std::string RunPatch() {
        site.SetUpPatcher();
        vorn::SetVersionServerUrl(nginx.Url() + "version.php");
        return site.RunPatch();
    }

    ContentSite site;
    NginxServer nginx;
};

TEST_F(PatchRunNginx, AWholeRunAgainstNginx) {
    site.Write("scripts/main.lua", "print('main')\n");
    site.Write("ui/btn.png", std::string(70000, 'b'));
    Pack();
    site.MakePackage();
    site.Write("ui/btn.png", std::string(70000, 'c'));
    site.Write("ui/new.png", std::string(3000, 'n'));
    Pack();
    LogCapture log;
    EXPECT_EQ(RunPatch(), "ok") << nginx.Log();
    EXPECT_EQ(log.count("remain: 2"), 1u);
    std::string why;
    EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;

    // The next update: only the changed file is fetched.
    site.Write("ui/btn.png", std::string(70000, 'd'));
    Pack();
    log.clear();
    EXPECT_EQ(RunPatch(), "ok") << nginx.Log();
    EXPECT_EQ(log.count("remain: 1"), 1u);
    EXPECT_EQ(readText(site.PatchDir() + "ui/btn--3.png"), std::string(70000, 'd'));
    EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
}

TEST_F(PatchRunNginx, ASignedRunAgainstNginx) {
    TestSigningKey publisher;
    site.Write("../content.key", publisher.PrivatePem());
    const std::vector<std::string> sign = {"--sign-key", site.Root() + "content.key"};
    site.Write("scripts/main.lua", "print('main')\n");
    site.Write("ui/btn.png", std::string(70000, 'b'));
    Pack(sign);
    site.MakePackage();
    site.Write("ui/btn.png", std::string(70000, 'c'));
    Pack(sign);
    vorn::SetContentPublicKey(publisher.PublicText());
    LogCapture log;
    const std::string status = RunPatch();
    vorn::SetContentPublicKey("");
    EXPECT_EQ(status, "ok") << nginx.Log();
    EXPECT_EQ(log.count("[VornPatcher] release 2 of crc_pvrflist_2 verified"), 1u);
    std::string why;
    EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
    EXPECT_EQ(readText(site.Writable() + "content_release"), "2\n");
}

TEST_F(PatchRunNginx, WhatNginxAnswers) {
    site.Write("a.txt", std::string(5000, 'a'));  // compressible, were anything compressed
    TempDir keys;
    ASSERT_EQ(RunTool({BinaryPath("vorn-content"), "keygen", keys.path() + "k"}).exitCode, 0);
    Pack({"--sign-key", keys.path() + "k/content.key"});
    const std::string version = readText(site.Out() + "version.txt");
    const std::string list = readText(site.Out() + "files/crc_pvrflist_1");
    ASSERT_EQ(list.substr(0, 2), "\x1f\x8b") << "the pack's list is gzip";

    struct Case {
        const char* path;
        long status;
        std::string body;          // empty: not compared
        const char* cacheControl;  // "(none)": no such header
        const char* contentType;
    };
    const char* kNever = "no-store";
    const char* kForEver = "public, max-age=31536000, immutable";
    const Case cases[] = {
        // The version answer is static, whatever the query.
        {"version.php?mkt=GOOG&ver=68932", 200, version, kNever, "text/plain"},
        {"version.php?mkt=GOOG&ver=68932&kakao=1", 200, version, kNever, "text/plain"},
        {"version.php", 200, version, kNever, "text/plain"},
        // The list as it lies on disk: gzip once, no Content-Encoding (below).
        {"files/crc_pvrflist_1", 200, list, kForEver, "application/octet-stream"},
        {"files/a--1.txt", 200, std::string(5000, 'a'), kForEver, "application/octet-stream"},
        {"files/crc_pvrflist_1.release", 200, readText(site.Out() + "files/crc_pvrflist_1.release"), kNever,
         "application/octet-stream"},
        // Nothing is cached for ever that may yet appear, and nothing else in the folder is served.
        {"files/b--1.txt", 404, "", "(none)", nullptr},
        {"manifest.json", 404, "", "(none)", nullptr},
        {"version.txt", 404, "", "(none)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer a = Fetch(nginx.Url() + c.path);
        EXPECT_EQ(a.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(a.body, c.body);
            EXPECT_EQ(Header(a, "content-length"), std::to_string(c.body.size()));
        }
        EXPECT_EQ(Header(a, "content-encoding"), "(none)");
        EXPECT_EQ(Header(a, "cache-control"), c.cacheControl);
        if (c.contentType) {
            EXPECT_EQ(Header(a, "content-type"), c.contentType);
        }
    }
}

}  // namespace
