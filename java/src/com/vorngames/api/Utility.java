package com.vorngames.api;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Locale;

/** Device facts, read from the desktop device profile. */
public class Utility {
    /**
     * The client data text (Base64, made by vorn-clientdata): the profile's "clientdata", or the
     * contents of the file named by "clientdata.file".
     */
    public static String getClientData() {
        String text = DeviceProfile.get("clientdata", null);
        if (text == null) {
            String file = DeviceProfile.get("clientdata.file", null);
            if (file == null) return "";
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
        return DeviceProfile.get("package.name", "com.vorngames.game");
    }

    public static String getPackageVersion() {
        return DeviceProfile.get("package.version", "1.0.0");
    }

    public static String getMarketName() {
        return DeviceProfile.get("market", "GOOG");
    }

    public static String getCountryCode() {
        String country = Locale.getDefault().getCountry();
        return DeviceProfile.get("country", country.isEmpty() ? "US" : country);
    }

    public static String getPhoneNumber() {
        return DeviceProfile.get("phone", "");
    }

    public static String getMarketAccount() {
        return DeviceProfile.get("market.account", "");
    }

    public static String getDeviceModel() {
        return DeviceProfile.get("device.model", "desktop");
    }

    public static String getOSVersion() {
        return DeviceProfile.get("os.version", System.getProperty("os.version", ""));
    }

    public static String getDeviceIdOrMac() {
        return DeviceProfile.get("device.id",
                "desktop-" + Integer.toHexString(System.getProperty("user.home", "").hashCode()));
    }

    /** Reports the stored install referrer for an event. */
    public static native void sendReferrer(String event, int gameId);
}
