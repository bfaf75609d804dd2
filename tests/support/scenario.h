#pragma once
// A scenario of a table: steps run against a fixture, then the fixture's event log is compared
// with the expected one. Tables instantiate a parameterised test over an array of these.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::test {

using Log = std::vector<std::string>;

template <class Fixture>
struct Scenario {
    const char* name;
    std::function<void(Fixture&)> run;
    Log expected;
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
};

}  // namespace vorn::test
