// main() of the SDK's JVM tests: one VM per process, on the class path the build names.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sdk/jvm_fixture.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no VM.
    if (!GTEST_FLAG_GET(list_tests) && !vorn::test::startTestJvm(VORN_TEST_CLASS_PATH)) {
        std::fprintf(stderr, "cannot start the JVM with %s\n", VORN_TEST_CLASS_PATH);
        return 1;
    }
    return RUN_ALL_TESTS();
}
