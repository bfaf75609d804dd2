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
 * make the desktop the Google Play edition of an Android phone. It is the one profile of the
 * desktop edition: the platform bridge's classes read it here, and so does the publishing SDK's
 * Java layer (com.vorngames.api), whose settings (client data, API address, store and Facebook
 * simulators) are keys of the same file.
 *
 * <p>The runner names the file with the system property {@value #FILE_PROPERTY} and the game's
 * writable directory with {@value #WRITABLE_PROPERTY}. A missing file is written with the
 * defaults on first use (so the device id stays the same from run to run); keys missing from an
 * existing file take their defaults. Without {@value #FILE_PROPERTY} the defaults are used as
 * they are and nothing is written. A system property "vorn.KEY" wins over KEY in the file, at
 * every look-up.
 */
public final class DeviceProfile {
    public static final String FILE_PROPERTY = "vorn.device";
    public static final String WRITABLE_PROPERTY = "vorn.writable";
    /** "vorn." + KEY as a system property overrides KEY. */
    public static final String OVERRIDE_PREFIX = "vorn.";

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

    /** A heading in the written file. */
    private static Key section(String title) {
        return new Key(null, null, title);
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

    /**
     * Older names of device facts (the SDK's desktop edition had its own before the profile was
     * shared); still honoured as system properties, after the key's own name.
     */
    private static final Map<String, String> OLDER_NAMES = Map.of(
            "packageName", "package.name",
            "currentAppVersion", "package.version",
            "simCountry", "country",
            "phoneNumber", "phone",
            "emailAddress", "market.account",
            "deviceModel", "device.model",
            "osVersion", "os.version",
            "deviceId", "device.id");

    /** The system property "vorn.KEY", else the file's KEY, else its default; null when none has it. */
    public String value(String key) {
        String v = System.getProperty(OVERRIDE_PREFIX + key);
        String older = OLDER_NAMES.get(key);
        if (v == null && older != null) v = System.getProperty(OVERRIDE_PREFIX + older);
        return v != null ? v : values.get(key);
    }

    public String text(String key) {
        String v = value(key);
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
            section("The device and the platform bridge (the SDK reads the device facts too)"),
            new Key("packageName", packageName,
                    "Its ending picks the store edition: 4kakao, XKLNMARBLE (LINE), 360, gsp; 4china anywhere: China"),
            new Key("osVersion", "Android 4.4.2", "\"Android ...\" or \"iOS ...\""),
            new Key("deviceModel", "Vorn Devphone 1", null),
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
            section("The publishing SDK (com.vorngames.api)"),
            new Key("clientdata", "", "Client data made by vorn-clientdata (game id, client key, test API address); empty: clientdata.file"),
            new Key("clientdata.file", "", "A file holding the client data"),
            new Key("api.url", "", "The publisher API outside test mode (test mode uses the client data's devurl)"),
            new Key("market", "GOOG", "The store the SDK reports"),
            new Key("push.token", "", "The push token; empty: none"),
            new Key("launch.url", "", "The link the app was opened with (the SDK's launch information); empty: none"),
            new Key("launch.notification", "", "The notification the app was opened from; empty: none"),
            new Key("sdk.init", "true", "false: the SDK's Java side fails to start"),
            new Key("store.available", "true", "Store simulator; store.price.PRODUCTID=TEXT adds a price to a listed product"),
            new Key("store.purchase", "complete", "How purchases end: complete (the server credits them), fail or cancel"),
            new Key("facebook.id", "", "Facebook simulator: the account's id; empty: Facebook logins fail"),
            new Key("facebook.token", "desktop-facebook-token", null),
            new Key("facebook.friends", "", "id:name:app;id:name (\":app\": the friend uses the app; \":app:UID\": with a known game account)"),
            new Key("facebook.dialogs", "", "cancel: the dialogs fail"),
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
        for (Key k : keys)
            if (k.name != null) values.put(k.name, k.fallback);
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
            out.write("# A system property -Dvorn.KEY=VALUE (vorn-host --java-option) wins over KEY here.\n");
            for (Key k : keys) {
                out.write("\n");
                if (k.name == null) {
                    out.write("# ---- " + k.comment + "\n");
                    continue;
                }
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
