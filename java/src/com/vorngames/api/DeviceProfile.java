package com.vorngames.api;

import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Device facts and simulator settings of the desktop edition, from the desktop's one device
 * profile ({@link com.vornstudio.platform.DeviceProfile}: the file vorn-host names, which the
 * platform bridge reads too). A system property "vorn.KEY" wins over KEY in the file, which wins
 * over the key's default, which wins over the caller's.
 */
final class DeviceProfile {
    private DeviceProfile() {}

    static String get(String key, String fallback) {
        String value = com.vornstudio.platform.DeviceProfile.get().value(key);
        return value != null ? value : fallback;
    }

    static boolean flag(String key, boolean fallback) {
        String value = get(key, null);
        return value == null ? fallback : Boolean.parseBoolean(value.trim());
    }

    /** The writable directory of the desktop edition ("vorn.writable"; else a folder in the temp directory). */
    static Path writableDirectory() {
        String dir = get("writable", null);
        if (dir == null || dir.isEmpty()) dir = Paths.get(System.getProperty("java.io.tmpdir"), "vorn").toString();
        return Paths.get(dir);
    }
}
