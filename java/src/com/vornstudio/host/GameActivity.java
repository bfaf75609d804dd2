package com.vornstudio.host;

import com.vornstudio.platform.VornFriendsInterfaceForCpp;

/**
 * The activity side of the desktop host: loads the game library the way the app does on a
 * device (so the VM runs its JNI_OnLoad) and forwards what the platform reports outside the
 * renderer.
 */
public final class GameActivity {
    private GameActivity() {}

    /** Loads the game library from an absolute path; its natives bind to this class loader. */
    public static void loadGameLibrary(String absolutePath) {
        System.load(absolutePath);
    }

    /** A remote notification arrived (called on the GL thread); the platform bridge hands it to the game. */
    public static void onNotification(String text) {
        VornFriendsInterfaceForCpp.remoteNotificationReceived(text);
    }
}
