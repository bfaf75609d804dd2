// main() of the SDK's JVM tests: one VM per process, on the class path the build names.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sdk/jvm_fixture.h"

// Under AddressSanitizer: the VM keeps native memory for its life (and zlib streams of its class
// loaders); full stacks let the suppressions name the VM's own libraries and nothing of ours.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libjava.so\nleak:libjli.so\nleak:Java_java_util_zip_Inflater_init\n";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no VM.
    if (!GTEST_FLAG_GET(list_tests) && !vorn::test::startSdkJvm(VORN_TEST_CLASS_PATH)) {
        std::fprintf(stderr, "cannot start the JVM with %s\n", VORN_TEST_CLASS_PATH);
        return 1;
    }
    return RUN_ALL_TESTS();
}
