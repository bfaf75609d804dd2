package com.vorngames.api;

/** The SDK's entry class: the platform side's start-up and the native calls the app makes. */
public class Vorn {
    private static final Vorn INSTANCE = new Vorn();

    public static Vorn getInstance() {
        return INSTANCE;
    }

    /**
     * Starts the platform side. On the desktop nothing needs starting unless the profile says it
     * fails; the app was "opened" by the profile's "launch.url" or "launch.notification" when it
     * has them.
     */
    public boolean initSDKAndroid() {
        if (!DeviceProfile.flag("sdk.init", true)) return false;
        String url = DeviceProfile.get("launch.url", "");
        String notification = DeviceProfile.get("launch.notification", "");
        if (!url.isEmpty() || !notification.isEmpty()) setLaunchInfo(url, notification);
        return true;
    }

    /** Caches the SDK's Java classes and starts the SDK. */
    public static native boolean initSDK();
    public static native void setTestMode();
    public static native void gameLaunched();
    /** A new push token is available. */
    public static native void addPushToken();
    public static native int getGameid();
    public static native String getLaunchInfo();
    public static native void setLaunchInfo(String url, String content);
    public static native void removeLaunchInfo();
    public static native int getLoggedInUid();
}
