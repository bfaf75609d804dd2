package com.vornstudio.host;

import com.vornstudio.platform.VornFriendsInterfaceForCpp;

/** Recording double of the runner's activity glue (see Renderer). */
public final class GameActivity {
    private GameActivity() {}

    public static void loadGameLibrary(String absolutePath) {
        Renderer.record("GameActivity.loadGameLibrary");
        System.load(absolutePath);
    }

    public static void onNotification(String text) {
        Renderer.record("GameActivity.onNotification [" + text.replace("\n", "\\n") + "]");
        VornFriendsInterfaceForCpp.remoteNotificationReceived(text);
    }
}
