#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/crypto.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kTool = VORN_BINARY_DIR "/bin/vorn-clientdata";

struct ToolRun {
    int status = -1;
    std::string out;  // standard output
};

// Arguments are quoted for the shell; standard error goes to the test's log.
ToolRun runTool(const std::vector<std::string>& args, const std::string& input = "") {
    std::string command = "'" + kTool + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    vorn::test::TempDir dir;
    if (!input.empty()) command += " < '" + dir.write("stdin", input) + "'";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// What the SDK makes of the text at start-up: Base64, decryption, text up to the first zero.
std::string asTheSdkReadsIt(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    VornSDK::ByteVector cipher = VornSDK::base64_decode(text);
    VornSDK::ByteVector plain = VornSDK::decryptData(cipher.data(), static_cast<unsigned>(cipher.size()));
    std::string result(plain.begin(), plain.end());
    result.resize(std::strlen(result.c_str()));
    return result;
}

}  // namespace

TEST(VornClientDataTool, OutputIsWhatTheSdkDecrypts) {
    vorn::test::TempDir dir;
    // Lengths around the block size, so every padding length 1..8 occurs.
    for (std::string key : {"k", "kk", "kkk", "kkkk", "kkkkk", "kkkkkk", "kkkkkkk", "kkkkkkkk"}) {
        std::string json = R"({"gameid": "12", "clientkey": ")" + key + R"(", "devurl": "http://dev/api"})";
        ToolRun run = runTool({dir.write("in.json", json)});
        ASSERT_EQ(run.status, 0) << json;
        EXPECT_EQ(run.out.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  run.out.size() - 1)
            << "one line of Base64";
        Json::Value data;
        ASSERT_TRUE(Json::Reader().parse(asTheSdkReadsIt(run.out), data)) << run.out;
        EXPECT_EQ(data["gameid"], "12");
        EXPECT_EQ(data["clientkey"], key);
        EXPECT_EQ(data["devurl"], "http://dev/api");
    }
}

TEST(VornClientDataTool, DecodeAndOtherKeys) {
    const std::string json = R"({"gameid": "3", "clientkey": "ck"})";
    ToolRun encoded = runTool({"-"}, json);
    ASSERT_EQ(encoded.status, 0);
    ToolRun decoded = runTool({"--decode", "-"}, encoded.out);
    ASSERT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.out, "{\"clientkey\":\"ck\",\"gameid\":\"3\"}\n");

    const std::string otherKey = "000102030405060708090a0b0c0d0e0f1011121314151617";
    ToolRun foreign = runTool({"--key", otherKey, "-"}, json);
    ASSERT_EQ(foreign.status, 0);
    EXPECT_NE(foreign.out, encoded.out);
    EXPECT_EQ(runTool({"--decode", "-"}, foreign.out).status, 1) << "the build's key cannot read it";
    EXPECT_EQ(runTool({"--key", otherKey, "--decode", "-"}, foreign.out).out, decoded.out);
}

TEST(VornClientDataTool, RejectsBadInput) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
    };
    const Case cases[] = {
        {{"-"}, "{not json", 1},
        {{"-"}, "[1, 2]", 1},
        {{"-"}, R"({"gameid": 12, "clientkey": "k"})", 1},
        {{"-"}, R"({"gameid": "12"})", 1},
        {{"-"}, R"({"gameid": "1", "clientkey": "k"} trailing)", 1},
        {{"--key", "abcd", "-"}, R"({"gameid": "1", "clientkey": "k"})", 1},
        {{"/no/such/file.json"}, "", 1},
        {{}, "", 2},
        {{"--unknown", "-"}, "{}", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(runTool(c.args, c.input).status, c.status) << c.input;
}
