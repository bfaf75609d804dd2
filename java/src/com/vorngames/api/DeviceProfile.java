package com.vorngames.api;

import java.io.IOException;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Properties;

/**
 * Device facts and simulator settings of the desktop edition. A system property "vorn.KEY" wins
 * over KEY in the profile (a properties file named by the system property "vorn.profile"),
 * which wins over the caller's default.
 */
final class DeviceProfile {
    private static Properties profile;

    private DeviceProfile() {}

    static String get(String key, String fallback) {
        String value = System.getProperty("vorn." + key);
        if (value != null) return value;
        value = profile().getProperty(key);
        return value != null ? value : fallback;
    }

    static boolean flag(String key, boolean fallback) {
        String value = get(key, null);
        return value == null ? fallback : Boolean.parseBoolean(value.trim());
    }

    private static synchronized Properties profile() {
        if (profile != null) return profile;
        profile = new Properties();
        String path = System.getProperty("vorn.profile");
        if (path != null && !path.isEmpty()) {
            try (Reader in = Files.newBufferedReader(Paths.get(path), StandardCharsets.UTF_8)) {
                profile.load(in);
            } catch (IOException e) {
                System.err.println("DeviceProfile: cannot read " + path + ": " + e.getMessage());
            }
        }
        return profile;
    }

    /** The writable directory of the desktop edition ("vorn.writable"; else a folder in the temp directory). */
    static Path writableDirectory() {
        String dir = get("writable", null);
        if (dir == null || dir.isEmpty()) dir = Paths.get(System.getProperty("java.io.tmpdir"), "vorn").toString();
        return Paths.get(dir);
    }
}
