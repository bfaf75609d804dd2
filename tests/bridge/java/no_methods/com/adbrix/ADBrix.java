package com.adbrix;

/** An ADBrix edition without getReferralKey ()J. */
public final class ADBrix {
    private static final ADBrix instance = new ADBrix();

    public static ADBrix getInstance() { return instance; }

    public int getReferralKey() { return 7; }
}
