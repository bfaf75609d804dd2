package com.vornstudio.platform;

/** An edition whose singleton is not there: getInstance answers null. */
public final class VornFriends {
    public static VornFriends getInstance() { return null; }

    public String getPackageName() { throw new IllegalStateException("never reached without an instance"); }
}
