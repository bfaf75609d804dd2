package com.vornstudio.platform;

/**
 * The game's native callback object as Java sees it: made by the game with the object's
 * address, which every native callback carries back. The natives run the game's scripts and
 * must be called on the GL thread (post them through {@link GLThreadQueue} from anywhere else).
 */
public final class VornFriendsInterfaceForCpp {
    private static volatile VornFriendsInterfaceForCpp current;

    private final long callback;

    public VornFriendsInterfaceForCpp(long callback) {
        this.callback = callback;
        current = this;
    }

    /** The object the game made last; null before the game started. */
    public static VornFriendsInterfaceForCpp current() {
        return current;
    }

    public long callback() {
        return callback;
    }

    public void selectPhotoResult(boolean ok) {
        nativeOnSelectPhotoResult(callback, ok);
    }

    public void sendSMSResult(boolean ok) {
        nativeOnSendSMSResult(callback, ok);
    }

    public void sendMMSResult(boolean ok) {
        nativeOnSendMMSResult(callback, ok);
    }

    public void googlePlayServicesSignedIn(boolean signedIn, String text) {
        nativeOnGooglePlayServicesSignedIn(callback, signedIn, text);
    }

    /** A remote notification for the game (GL thread); dropped while the game has not started. */
    public static void remoteNotificationReceived(String text) {
        VornFriendsInterfaceForCpp game = current;
        if (game != null) game.nativeOnRemoteNotificationReceived(game.callback, text);
    }

    native void nativeOnSelectPhotoResult(long callback, boolean ok);
    native void nativeOnSendSMSResult(long callback, boolean ok);
    native void nativeOnSendMMSResult(long callback, boolean ok);
    native void nativeOnRemoteNotificationReceived(long callback, String text);
    native void nativeOnGooglePlayServicesSignedIn(long callback, boolean signedIn, String text);
}
