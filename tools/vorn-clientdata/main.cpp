// vorn-clientdata: makes the client data text the SDK reads at start-up, and reads it back.
//
//   vorn-clientdata [--key HEX48] IN.json|-          JSON object -> Base64 client data (standard output)
//   vorn-clientdata [--key HEX48] --decode IN|-      client data -> its JSON text
//
// The JSON object carries "gameid" (decimal text), "clientkey" and optionally "devurl". It is
// written compactly, padded with n bytes of value n to whole 8-byte blocks (what the SDK's
// decryptData drops), enciphered with Triple DES ECB under the client-data key (the build's
// setting unless --key is given) and written as one line of standard Base64.
// Bad input is explained in one line on standard error and the exit status is 1; a usage
// error exits with 2.

#include <json/json.h>

#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "sdk/crypto.h"
#include "tools/common/tool_support.h"

namespace {

int usage() {
    return vorn::tools::reportUsage(
        "vorn-clientdata [--key HEX48] IN.json|- | vorn-clientdata [--key HEX48] --decode IN|-");
}

int fail(const std::string& message) { return vorn::tools::reportBadInput("vorn-clientdata", message); }

// "-" is standard input.
bool readInput(const std::string& name, std::string& text, std::string& error) {
    if (name != "-") return vorn::tools::readWholeFile(name, text, error);
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) error = "standard input: cannot read";
    return !std::cin.bad();
}

std::string sourceName(const std::string& input) { return input == "-" ? "standard input" : input; }

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

int encode(const std::string& input, const std::string& source, const VornSDK::ByteVector& key) {
    Json::Value data;
    std::string error;
    if (!vorn::tools::parseStrictJson(input, source, data, error)) return fail(error);
    if (!data.isObject()) return fail("the client data must be a JSON object");
    for (const char* name : {"gameid", "clientkey", "devurl"}) {
        if (data.isMember(name) && !data[name].isString())
            return fail(std::string("\"") + name + "\" must be a string");
    }
    if (!data.isMember("gameid") || !data.isMember("clientkey")) return fail("\"gameid\" and \"clientkey\" are needed");

    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::string plain = Json::writeString(writer, data);
    VornSDK::ByteVector cipher = VornSDK::encryptData(plain.data(), static_cast<unsigned>(plain.size()), key);
    if (cipher.empty()) return fail("encryption failed");
    std::cout << VornSDK::base64_encode(cipher) << "\n";
    return 0;
}

int decode(const std::string& input, const VornSDK::ByteVector& key) {
    VornSDK::ByteVector cipher = VornSDK::base64_decode(trimmed(input));
    VornSDK::ByteVector plain = VornSDK::decryptData(cipher.data(), static_cast<unsigned>(cipher.size()), key);
    std::string text(plain.begin(), plain.end());
    text.resize(std::strlen(text.c_str()));
    Json::Value data;
    std::string notJson;
    if (!vorn::tools::parseStrictJson(text, "", data, notJson)) return fail("not client data for this key");
    std::cout << text << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    VornSDK::ByteVector key = VornSDK::clientDataKey();
    bool decoding = false;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--key") {
            if (++i >= argc) return usage();
            key = VornSDK::hexToBytes(argv[i]);
            if (key.size() != 24) return fail("--key needs 48 hex digits");
        } else if (arg == "--decode") {
            decoding = true;
        } else if (input.empty() && (arg == "-" || arg.rfind("--", 0) != 0)) {
            input = arg;
        } else {
            return usage();
        }
    }
    if (input.empty()) return usage();
    std::string text, error;
    if (!readInput(input, text, error)) return fail(error);
    return decoding ? decode(text, key) : encode(text, sourceName(input), key);
}
