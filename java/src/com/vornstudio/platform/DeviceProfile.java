package com.vornstudio.platform;

import java.io.IOException;
import java.io.Reader;
import java.io.UncheckedIOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.SecureRandom;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Properties;

/**
 * What the desktop tells the game about "its" device: a properties file (UTF-8) whose defaults
 * make the desktop the Google Play edition of an Android phone.
 *
 * <p>The runner names the file with the system property {@value #FILE_PROPERTY} and the game's
 * writable directory with {@value #WRITABLE_PROPERTY}. A missing file is written with the
 * defaults on first use (so the device id stays the same from run to run); keys missing from an
 * existing file take their defaults. Without {@value #FILE_PROPERTY} the defaults are used as
 * they are and nothing is written.
 */
public final class DeviceProfile {
    public static final String FILE_PROPERTY = "vorn.device";
    public static final String WRITABLE_PROPERTY = "vorn.writable";

    /** One key of the file: its default and the comment written above it. */
    private static final class Key {
        final String name;
        final String fallback;
        final String comment;

        Key(String name, String fallback, String comment) {
            this.name = name;
            this.fallback = fallback;
            this.comment = comment;
        }
    }

    private static DeviceProfile shared;

    private final Map<String, String> values;

    private DeviceProfile(Map<String, String> values) {
        this.values = values;
    }

    /** The profile of this process, read (or written with the defaults) on first use. */
    public static synchronized DeviceProfile get() {
        if (shared == null) shared = load(System.getProperty(FILE_PROPERTY));
        return shared;
    }

    public String text(String key) {
        String v = values.get(key);
        return v == null ? "" : v;
    }

    public boolean flag(String key) {
        return "true".equalsIgnoreCase(text(key).trim());
    }

    public long number(String key) {
        try {
            return Long.parseLong(text(key).trim());
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    private static Key[] keys(String writable) {
        String packageName = "com.vornstudio.game";
        return new Key[] {
            new Key("packageName", packageName,
                    "Its ending picks the store edition: 4kakao, XKLNMARBLE (LINE), 360, gsp; 4china anywhere: China"),
            new Key("osVersion", "Android 4.4.2", "\"Android ...\" or \"iOS ...\""),
            new Key("deviceModel", "Nexus 5", null),
            new Key("deviceId", newDeviceId(), "Made once, when this file is written"),
            new Key("currentAppVersion", "1.0.0", "The app's version name"),
            new Key("emailAddress", "player@example.com", null),
            new Key("phoneNumber", "", null),
            new Key("simCountry", "kr", null),
            new Key("networkOperatorName", "olleh", null),
            new Key("networkOperator", "45008", "Mobile country and network code"),
            new Key("simOperatorName", "olleh", null),
            new Key("simOperator", "45008", null),
            new Key("contactList", "", "The text getContactList answers"),
            new Key("updateURL", "market://details?id=" + packageName, "Where the store page of a newer version is"),
            new Key("externalStoragePath", writable, "Shared storage: the game's writable directory"),
            new Key("launchInfo", "", "What the app was launched with (cleared by removeLaunchInfo)"),
            new Key("location", "37.5665,126.9780", "latitude,longitude; empty: no location fix"),
            new Key("installedApplications", "", "Package names, comma separated, that count as installed"),
            new Key("smsAvailable", "true", null),
            new Key("sendSMSResult", "true", "Answer of sendSMS (nativeOnSendSMSResult)"),
            new Key("sendMMSResult", "true", "Answer of sendMMS (nativeOnSendMMSResult)"),
            new Key("photoResult", "false", "Answer of selectPhoto/takePhoto: true a photo was picked, false cancelled"),
            new Key("addImageToAlbumResult", "true", null),
            new Key("sendKakaoLinkResult", "false", "No KakaoTalk on the Google Play edition"),
            new Key("nicknameValidity", "", "The text checkNicknameValidity answers"),
            new Key("autoLogin", "false", "Answer of isEnableVornAutoLogin"),
            new Key("googlePlayServicesSignIn", "true", "Answer to a sign-in the player starts"),
            new Key("googlePlayServicesSignInText", "Player", "The text sent with that answer"),
            new Key("adbrixReferralKey", "0", "ADBrix referral key (a Java long)"),
        };
    }

    private static String newDeviceId() {
        byte[] bytes = new byte[8];
        new SecureRandom().nextBytes(bytes);
        StringBuilder id = new StringBuilder();
        for (byte b : bytes) id.append(String.format("%02x", b & 0xff));
        return id.toString();
    }

    private static DeviceProfile load(String file) {
        String writable = System.getProperty(WRITABLE_PROPERTY, System.getProperty("user.dir"));
        Key[] keys = keys(Paths.get(writable).toAbsolutePath().toString());
        Map<String, String> values = new LinkedHashMap<>();
        for (Key k : keys) values.put(k.name, k.fallback);
        if (file == null || file.isEmpty()) return new DeviceProfile(values);

        Path path = Paths.get(file);
        try {
            if (Files.exists(path)) {
                Properties read = new Properties();
                try (Reader in = Files.newBufferedReader(path, StandardCharsets.UTF_8)) {
                    read.load(in);
                }
                for (String name : read.stringPropertyNames()) values.put(name, read.getProperty(name));
            } else {
                write(path, keys);
            }
        } catch (IOException e) {
            throw new UncheckedIOException("device profile " + path, e);
        }
        return new DeviceProfile(values);
    }

    private static void write(Path path, Key[] keys) throws IOException {
        Path parent = path.toAbsolutePath().getParent();
        if (parent != null) Files.createDirectories(parent);
        try (Writer out = Files.newBufferedWriter(path, StandardCharsets.UTF_8)) {
            out.write("# Device profile of the desktop edition (vorn-host --device FILE picks another).\n");
            out.write("# Edit to play another device or store edition; a removed key takes its default again.\n");
            for (Key k : keys) {
                out.write("\n");
                if (k.comment != null) out.write("# " + k.comment + "\n");
                out.write(k.name + "=" + escape(k.fallback) + "\n");
            }
        }
    }

    /** A value as Properties.load reads it back. */
    private static String escape(String value) {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < value.length(); ++i) {
            char c = value.charAt(i);
            switch (c) {
                case '\\': s.append("\\\\"); break;
                case '\n': s.append("\\n"); break;
                case '\r': s.append("\\r"); break;
                case '\t': s.append("\\t"); break;
                case ' ': s.append(i == 0 ? "\\ " : " "); break;
                default: s.append(c);
            }
        }
        return s.toString();
    }
}
