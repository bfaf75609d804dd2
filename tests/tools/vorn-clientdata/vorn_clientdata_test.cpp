/*
 * Runs vorn-clientdata as a child process and checks its encrypted text from both sides. One test
 * decrypts the output with the SDK's own functions, so the tool and the SDK have to agree on key,
 * padding and Base64. Another feeds the output back into the tool through standard input, with the
 * built-in key and with one given by --key. The last holds bad input to a single line on standard
 * error and the right exit status.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/crypto.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using vorn::test::ToolRun;

// Non-empty input goes through a file that becomes the child's standard input, for use with the
// "-" argument. An empty string means that no such file is made.
ToolRun runTool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), vorn::test::BinaryPath("vorn-clientdata"));
    // The folder lives until the function returns, which is after the child has finished reading
    // from it.
    vorn::test::TempDir dir;
    return vorn::test::RunTool(args, 60, input.empty() ? "" : dir.write("stdin", input));
}

// What the SDK makes of the text at start-up: Base64, decryption, text up to the first zero.
std::string asTheSdkReadsIt(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    VornSDK::ByteVector cipher = VornSDK::base64_decode(text);
    VornSDK::ByteVector plain = VornSDK::decryptData(cipher.data(), static_cast<unsigned>(cipher.size()));
    std::string result(plain.begin(), plain.end());
    // Drops the first zero byte and what follows it. c_str() ends in a zero itself, so text
    // without one keeps its full length.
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
        ASSERT_EQ(run.exitCode, 0) << json;
        // The first character outside the Base64 alphabet must be the last one, the closing
        // newline; a line break further in would be found earlier and fail.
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
    ASSERT_EQ(encoded.exitCode, 0);
    ToolRun decoded = runTool({"--decode", "-"}, encoded.out);
    ASSERT_EQ(decoded.exitCode, 0);
    // Decoding gives compact JSON with the names in sorted order, so "clientkey" comes first
    // although the input started with "gameid".
    EXPECT_EQ(decoded.out, "{\"clientkey\":\"ck\",\"gameid\":\"3\"}\n");

    // 48 hex digits, the length --key asks for, make a key of 24 bytes.
    const std::string otherKey = "000102030405060708090a0b0c0d0e0f1011121314151617";
    ToolRun foreign = runTool({"--key", otherKey, "-"}, json);
    ASSERT_EQ(foreign.exitCode, 0);
    EXPECT_NE(foreign.out, encoded.out);
    EXPECT_EQ(runTool({"--decode", "-"}, foreign.out).exitCode, 1) << "the build's key cannot read it";
    // The right key brings back the same text, so the failure above comes from the key and not
    // from damaged data.
    EXPECT_EQ(runTool({"--key", otherKey, "--decode", "-"}, foreign.out).out, decoded.out);
}

TEST(VornClientDataTool, RejectsBadInputInOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;  // the line on standard error
    };
    // The message is the start of the line, without the tool's name. In the case with trailing
    // text the object takes 33 characters and a blank follows, so the fault is at column 35.
    const Case cases[] = {
        {{"-"}, "{not json", 1, "standard input: not JSON at line 1, column 2: Missing '}' or object member name"},
        {{"-"}, "[1, 2]", 1, "the client data must be a JSON object"},
        {{"-"}, R"({"gameid": 12, "clientkey": "k"})", 1, "\"gameid\" must be a string"},
        {{"-"}, R"({"gameid": "12"})", 1, "\"gameid\" and \"clientkey\" are needed"},
        {{"-"},
         R"({"gameid": "1", "clientkey": "k"} trailing)",
         1,
         "standard input: not JSON at line 1, column 35: Extra non-whitespace after JSON value"},
        {{"--key", "abcd", "-"}, R"({"gameid": "1", "clientkey": "k"})", 1, "--key needs 48 hex digits"},
        {{"/no/such/file.json"}, "", 1, "/no/such/file.json: cannot read (No such file or directory)"},
        {{}, "", 2, "usage: vorn-clientdata"},
        {{"--unknown", "-"}, "{}", 2, "usage: vorn-clientdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run = runTool(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.status);
        // Usage texts, with status 2, start the line directly; errors with status 1 have the
        // tool's name in front.
        EXPECT_EQ(run.err.rfind(c.status == 2 ? c.message : "vorn-clientdata: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}
