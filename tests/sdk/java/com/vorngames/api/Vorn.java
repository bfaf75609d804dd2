package com.vorngames.api;

/** Recording double of the SDK's entry class. */
public class Vorn {
    private static final Vorn INSTANCE = new Vorn();

    public static Vorn getInstance() {
        Recorder.record("Vorn.getInstance");
        return INSTANCE;
    }

    public boolean initSDKAndroid() {
        Recorder.record("Vorn.initSDKAndroid");
        return Boolean.parseBoolean(Recorder.result("initSDKAndroid", "true"));
    }

    public static native boolean initSDK();
    public static native void setTestMode();
    public static native void gameLaunched();
    public static native void addPushToken();
    public static native int getGameid();
    public static native String getLaunchInfo();
    public static native void setLaunchInfo(String url, String content);
    public static native void removeLaunchInfo();
    public static native int getLoggedInUid();
}
