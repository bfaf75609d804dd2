package com.adbrix;

/** The game's analytics callback object as Java sees it; ADBrix has no results for the game. */
public final class ADBrixInterfaceForCpp {
    private static volatile ADBrixInterfaceForCpp current;

    private final long callback;

    public ADBrixInterfaceForCpp(long callback) {
        this.callback = callback;
        current = this;
    }

    /** The object the game made last; null before the game started. */
    public static ADBrixInterfaceForCpp current() {
        return current;
    }

    public long callback() {
        return callback;
    }
}
