package com.adbrix;

/** An edition whose ADBrix singleton is not there: getInstance answers null. */
public final class ADBrix {
    public static ADBrix getInstance() { return null; }

    public long getReferralKey() { return 7; }
}
