package com.vorngames.api;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.GeneralSecurityException;
import java.security.SecureRandom;
import java.util.Arrays;
import java.util.Base64;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * Keeps the SDK's preference values out of the clear: guest tokens, the session cookie and the
 * push token live there. Each value is sealed with AES-256-GCM under a key of its own directory
 * (a key file beside the store, readable by its owner only), with the preference's name as
 * associated data, so a value moved to another name does not open. Stored form:
 * "v1:" + Base64(12-byte nonce + ciphertext + tag). Values without the prefix (a store written
 * before values were sealed) are taken as they are and sealed at the next save.
 */
final class PreferenceCipher {
    static final String KEY_FILE_NAME = "vornsdk_preferences.key";
    private static final String PREFIX = "v1:";
    private static final int KEY_BYTES = 32;
    private static final int NONCE_BYTES = 12;
    private static final int TAG_BITS = 128;
    private static final SecureRandom RANDOM = new SecureRandom();

    private final SecretKeySpec key;

    private PreferenceCipher(byte[] key) {
        this.key = new SecretKeySpec(key, "AES");
    }

    /** The cipher of the store in `directory`; its key is made on first use. */
    static PreferenceCipher forDirectory(Path directory) throws IOException {
        Path file = directory.resolve(KEY_FILE_NAME);
        byte[] key = readKey(file);
        if (key == null) key = writeKey(directory, file);
        return new PreferenceCipher(key);
    }

    String seal(String name, String value) throws GeneralSecurityException {
        byte[] nonce = new byte[NONCE_BYTES];
        RANDOM.nextBytes(nonce);
        Cipher cipher = Cipher.getInstance("AES/GCM/NoPadding");
        cipher.init(Cipher.ENCRYPT_MODE, key, new GCMParameterSpec(TAG_BITS, nonce));
        cipher.updateAAD(name.getBytes(StandardCharsets.UTF_8));
        byte[] sealed = cipher.doFinal(value.getBytes(StandardCharsets.UTF_8));
        byte[] out = Arrays.copyOf(nonce, NONCE_BYTES + sealed.length);
        System.arraycopy(sealed, 0, out, NONCE_BYTES, sealed.length);
        return PREFIX + Base64.getEncoder().encodeToString(out);
    }

    /** @throws GeneralSecurityException when the value was sealed under another key or name, or altered. */
    String open(String name, String stored) throws GeneralSecurityException {
        if (!stored.startsWith(PREFIX)) return stored;
        byte[] bytes;
        try {
            bytes = Base64.getDecoder().decode(stored.substring(PREFIX.length()));
        } catch (IllegalArgumentException e) {
            throw new GeneralSecurityException("not Base64");
        }
        if (bytes.length < NONCE_BYTES) throw new GeneralSecurityException("too short");
        Cipher cipher = Cipher.getInstance("AES/GCM/NoPadding");
        cipher.init(Cipher.DECRYPT_MODE, key, new GCMParameterSpec(TAG_BITS, bytes, 0, NONCE_BYTES));
        cipher.updateAAD(name.getBytes(StandardCharsets.UTF_8));
        return new String(cipher.doFinal(bytes, NONCE_BYTES, bytes.length - NONCE_BYTES), StandardCharsets.UTF_8);
    }

    /** The key in `file`, or null when there is none or it is not a key. */
    private static byte[] readKey(Path file) throws IOException {
        if (!Files.exists(file)) return null;
        try {
            byte[] key = Base64.getDecoder().decode(new String(Files.readAllBytes(file), StandardCharsets.US_ASCII).trim());
            return key.length == KEY_BYTES ? key : null;
        } catch (IllegalArgumentException e) {
            return null;
        }
    }

    /** A new key, written beside the store as a file only its owner may read. */
    private static byte[] writeKey(Path directory, Path file) throws IOException {
        byte[] key = new byte[KEY_BYTES];
        RANDOM.nextBytes(key);
        Files.createDirectories(directory);
        Path temp;
        try {
            temp = Files.createTempFile(directory, KEY_FILE_NAME, ".tmp",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
        } catch (UnsupportedOperationException e) {
            temp = Files.createTempFile(directory, KEY_FILE_NAME, ".tmp");
        }
        try {
            Files.write(temp, Base64.getEncoder().encode(key));
            Files.move(temp, file);
        } catch (FileAlreadyExistsException e) {
            // Another process made one meanwhile: values sealed under it must stay readable.
            byte[] existing = readKey(file);
            if (existing != null) return existing;
            Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
        } finally {
            Files.deleteIfExists(temp);
        }
        return key;
    }
}
