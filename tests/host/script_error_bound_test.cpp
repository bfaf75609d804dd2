/*
 * Checks when ScriptErrorBound ends a run. Each case feeds a bound the game time and the error
 * count after every frame, until afterFrame returns true or the frames run out, then compares the
 * stopping frame and the reason. Under kRestart five errors within ten seconds stop the run; under
 * kStop the first one does.
 */
#include "host/script_error_bound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vorn::host::ScriptErrorBound;
using vorn::host::ScriptErrorPolicy;

namespace {

struct Frame {
    double time;  // game time at the end of the frame
    // A running total, not the errors of this frame: {1, 0} then {2, 5} means five new errors in
    // the second frame.
    int errors;   // the library's count so far
};

struct BoundCase {
    const char* name;
    ScriptErrorPolicy policy;
    std::vector<Frame> frames;
    // Counted from 0, so 4 is the fifth frame.
    int stopsAfter;  // index of the frame after which the run stops, -1: never
    const char* reason;
};

TEST(ScriptErrorBound, StopsWhenFiveErrorsFallWithinTenSecondsOrAtTheFirstWithStop) {
    // The window leaves out its far end. Errors at 1 and 10.9 are 9.9 s apart and count together;
    // at 11 the one from 1 is exactly 10 s old and drops out, leaving four.
    const BoundCase cases[] = {
        {"an error every frame: the fifth stops it",
         ScriptErrorPolicy::kRestart,
         {{0.1, 1}, {0.2, 2}, {0.3, 3}, {0.4, 4}, {0.5, 5}, {0.6, 6}},
         4,
         "5 script errors within 10 s of game time"},
        {"five in one frame",
         ScriptErrorPolicy::kRestart,
         {{1, 0}, {2, 5}},
         1,
         "5 script errors within 10 s of game time"},
        {"one every three seconds never makes five in ten",
         ScriptErrorPolicy::kRestart,
         {{3, 1}, {6, 2}, {9, 3}, {12, 4}, {15, 5}, {18, 6}, {21, 7}},
         -1,
         ""},
        {"the fifth just inside the window",
         ScriptErrorPolicy::kRestart,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {10.9, 5}},
         4,
         "5 script errors within 10 s of game time"},
        {"the first falls out exactly ten seconds later",
         ScriptErrorPolicy::kRestart,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {11, 5}},
         -1,
         ""},
        {"no errors", ScriptErrorPolicy::kStop, {{1, 0}, {2, 0}}, -1, ""},
        {"stop: the first error",
         ScriptErrorPolicy::kStop,
         {{1, 0}, {2, 1}},
         1,
         "a script error (--on-script-error stop)"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A bound remembers earlier errors, so each case needs its own.
        ScriptErrorBound bound(c.policy);
        int stoppedAfter = -1;
        // Ends at the first stop, so frames listed after it, like the sixth of the first case, are
        // not fed in.
        for (size_t i = 0; i < c.frames.size() && stoppedAfter < 0; ++i)
            if (bound.afterFrame(c.frames[i].time, c.frames[i].errors)) stoppedAfter = static_cast<int>(i);
        EXPECT_EQ(stoppedAfter, c.stopsAfter);
        EXPECT_EQ(bound.reason(), c.reason);
    }
}

TEST(ScriptErrorBound, CountsEveryErrorItWasTold) {
    ScriptErrorBound bound(ScriptErrorPolicy::kRestart);
    EXPECT_FALSE(bound.afterFrame(1, 2));
    EXPECT_FALSE(bound.afterFrame(20, 3));
    // The total is not trimmed by the window: the errors at 1 and 20 are 19 s apart, yet all three
    // are counted.
    EXPECT_EQ(bound.errors(), 3);
    EXPECT_EQ(ScriptErrorBound::kExitStatus, 3);
}

}  // namespace
