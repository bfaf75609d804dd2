#pragma once
// One row per bridge call: what the native function is called with, the Java method it must
// reach with its JNI signature, what the recording double records and answers, and what the
// function returns with the double and without any Java side. Results are written as text:
// "-" for none, true/false, quoted texts, and "ok (a, b)" for the location.
#include <functional>
#include <string>
#include <vector>

namespace vorn::test {

// What the recording double answers for the row's method.
struct Answer {
    enum Kind { kDefault, kText, kNull } kind = kDefault;
    std::string text;
};

struct BridgeCall {
    std::string call;
    std::string method;  // "" when the function calls no Java method
    std::string signature;
    std::function<std::string()> run;
    Answer answer;
    std::string recorded;  // "" when nothing reaches Java
    std::string result;    // with the recording double
    std::string fallback;  // with the class, the singleton or the method missing
};

const std::vector<BridgeCall>& BridgeCalls();

}  // namespace vorn::test
