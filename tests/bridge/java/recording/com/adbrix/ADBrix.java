package com.adbrix;

/** Recording double of the ADBrix singleton: answers the referral key the test scripted. */
public final class ADBrix {
    private static final ADBrix instance = new ADBrix();
    private static volatile long referralKey = (1L << 32) + 5;

    public static ADBrix getInstance() { return instance; }

    public static void answer(long key) { referralKey = key; }

    public long getReferralKey() { return referralKey; }
}
