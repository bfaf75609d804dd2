// The bridge's identity store and the functions that need no Java side.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <string>

#include "bridge/vorn_friends.h"

namespace {

double Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// The store is set once per process, so one test walks through its whole life.
TEST(IdentityStore, IsSetOnceWithTextsCutToTheirFields) {
    EXPECT_FALSE(VornFriendsInit(0, "GOOG", "68932")) << "game id 0 is no id";
    EXPECT_STREQ(VornGetMarketName(), "");

    EXPECT_TRUE(VornFriendsInit(1, "MARKET-OF-20-CHARS!!", "1234567890123456789"));
    EXPECT_STREQ(VornGetMarketName(), "MARKET-OF-20-CH");
    EXPECT_STREQ(VornGetAppRevision(), "123456789012345");

    EXPECT_FALSE(VornFriendsInit(1, "GOOG", "68932")) << "a second set-up is refused";
    EXPECT_FALSE(VornFriendsInit(2, "GOOG", "68932"));
    EXPECT_STREQ(VornGetMarketName(), "MARKET-OF-20-CH");

    EXPECT_STREQ(VornGetPlatformId(), "");
    VornSetPlatformId("player-1");
    VornSetPlatformId(nullptr);
    EXPECT_STREQ(VornGetPlatformId(), "player-1");
    VornSetPlatformId(std::string(40, 'p').c_str());
    EXPECT_EQ(std::string(VornGetPlatformId()), std::string(31, 'p'));
}

TEST(TimeOfDay, IsTheWallClockWithMicroseconds) {
    double before = Now();
    double t = VornGetTimeOfDay();
    double after = Now();
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST(NoJavaCall, PaymentIsPossibleAndTheRestChangesNothing) {
    EXPECT_TRUE(VornCanMakePayment());
    VornExcludePathFromBackup("/x");
    VornGuestLoginKakao();
    VornGuestLogoutKakao();
}

}  // namespace
