package com.vornstudio.platform;

/**
 * An edition that has the singleton but none of the bridge's methods; the few it has carry
 * other signatures, so only an exact match would reach them.
 */
public final class VornFriends {
    private static final VornFriends instance = new VornFriends();

    public static VornFriends getInstance() { return instance; }

    public int getPackageName() { return 1; }
    public void selectPhoto(long a, long b) { throw new IllegalStateException("wrong signature reached"); }
    public String sendMMS(String a, String b, String c, String d) { return "wrong signature reached"; }
}
