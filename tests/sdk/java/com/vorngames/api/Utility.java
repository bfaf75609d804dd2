package com.vorngames.api;

/** Recording double of the device facts; results come from Recorder.setResult. */
public class Utility {
    private static String fact(String name, String fallback) {
        Recorder.record("Utility." + name);
        return Recorder.result(name, fallback);
    }

    public static String getClientData() { return fact("getClientData", ""); }
    public static String getPackageName() { return fact("getPackageName", "com.vorngames.test"); }
    public static String getPackageVersion() { return fact("getPackageVersion", "1.2.3"); }
    public static String getMarketName() { return fact("getMarketName", "GOOG"); }
    public static String getCountryCode() { return fact("getCountryCode", "KR"); }
    public static String getPhoneNumber() { return fact("getPhoneNumber", "010-0000-0000"); }
    public static String getMarketAccount() { return fact("getMarketAccount", "player@example.com"); }
    public static String getDeviceModel() { return fact("getDeviceModel", "TestPhone"); }
    public static String getOSVersion() { return fact("getOSVersion", "4.4"); }
    public static String getDeviceIdOrMac() { return fact("getDeviceIdOrMac", "device-1"); }

    public static native void sendReferrer(String event, int gameId);
}
