package com.vorngames.api;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

/** Device facts, read from the desktop device profile (defaults are the profile's). */
public class Utility {
    /**
     * The client data text (Base64, made by vorn-clientdata): the profile's "clientdata", or else
     * the contents of the file named by "clientdata.file".
     */
    public static String getClientData() {
        String text = DeviceProfile.get("clientdata", "");
        if (text.isEmpty()) {
            String file = DeviceProfile.get("clientdata.file", "");
            if (file.isEmpty()) return "";
            try {
                text = new String(Files.readAllBytes(Paths.get(file)), StandardCharsets.US_ASCII);
            } catch (IOException e) {
                System.err.println("Utility: cannot read the client data file " + file + ": " + e.getMessage());
                return "";
            }
        }
        return text.trim();
    }

    public static String getPackageName() {
        return DeviceProfile.get("packageName", "");
    }

    public static String getPackageVersion() {
        return DeviceProfile.get("currentAppVersion", "");
    }

    public static String getMarketName() {
        return DeviceProfile.get("market", "");
    }

    public static String getCountryCode() {
        return DeviceProfile.get("simCountry", "");
    }

    public static String getPhoneNumber() {
        return DeviceProfile.get("phoneNumber", "");
    }

    public static String getMarketAccount() {
        return DeviceProfile.get("emailAddress", "");
    }

    public static String getDeviceModel() {
        return DeviceProfile.get("deviceModel", "");
    }

    public static String getOSVersion() {
        return DeviceProfile.get("osVersion", "");
    }

    public static String getDeviceIdOrMac() {
        return DeviceProfile.get("deviceId", "");
    }

    /** Reports the stored install referrer for an event. */
    public static native void sendReferrer(String event, int gameId);
}
