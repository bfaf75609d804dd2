package com.vorngames.api;

import java.io.IOException;
import java.io.Reader;
import java.io.Writer;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.security.GeneralSecurityException;
import java.time.Duration;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The SDK's Java side, desktop edition. Every answer goes back through {@link #CallNative} with
 * a callback id the native side registered; ids used once are dropped afterwards. Answers come
 * from Java threads, never from the caller's.
 */
public class NativeSupport {
    /** Runs a registered native callback with a text (queued; it runs at the game's next drain). */
    public static native void CallNative(int id, String json);

    public static native void UnregisterNativeCallback(int id);

    private static final ExecutorService WORKER = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "vorn-sdk-worker");
        t.setDaemon(true);
        return t;
    });

    /** Answers `id` once with `text` from the worker thread, then drops the ids. */
    static void answerLater(int id, String text, int... dropIds) {
        WORKER.execute(() -> {
            CallNative(id, text);
            for (int drop : dropIds) UnregisterNativeCallback(drop);
        });
    }

    public static String getPushToken() {
        return DeviceProfile.get("push.token", "");
    }

    static void log(String line) {
        System.err.println(line);
    }

    /** Registration answers with the profile's token as a new one, as a device does once it has it. */
    public static void registerRemoteNotification() {
        log("NativeSupport: registered for push notifications");
        if (!getPushToken().isEmpty()) WORKER.execute(Vorn::addPushToken);
    }

    public static void unregisterRemoteNotification() {
        log("NativeSupport: unregistered from push notifications");
    }

    public static void openWebView(String url) {
        log("NativeSupport: opened web view " + url);
    }

    public static void openWebBrowser(String url) {
        log("NativeSupport: opened web browser " + url);
    }

    /** Calls `id` back after a turn on the worker thread. */
    public static void runAsync(int id) {
        answerLater(id, "", id);
    }

    /** JSON posts to the publisher's API with the client key, a session cookie store and time limits. */
    public static class NativeHttpRequest {
        public static final String CLIENT_KEY_HEADER = "X-Vorn-Client-Key";
        /** HTTP-level failures (no connection, time-out, an error status without an error record). */
        public static final int HTTP_FAILURE = -1000;

        private static final Duration CONNECT_TIMEOUT = Duration.ofSeconds(10);
        private static final Duration REQUEST_TIMEOUT = Duration.ofSeconds(30);
        private static final HttpClient CLIENT = HttpClient.newBuilder().connectTimeout(CONNECT_TIMEOUT)
                .followRedirects(HttpClient.Redirect.NEVER).build();

        private static volatile String baseAddress;
        private static volatile String testAddress;
        private static volatile String clientKey = "";
        private static final Map<String, String> COOKIES = new LinkedHashMap<>();

        /** The production address; without it the profile's "api.url". */
        public static void setBaseAddress(String address) {
            baseAddress = address;
        }

        public static void setTestMode(String address) {
            testAddress = address;
        }

        public static void setClientKey(String key) {
            clientKey = key == null ? "" : key;
        }

        /** Restores the session cookies of an earlier run ("name=value; name2=value2"). */
        public static void setSessionCookie(String cookie) {
            synchronized (COOKIES) {
                COOKIES.clear();
                if (cookie == null) return;
                for (String part : cookie.split(";")) addCookie(part);
            }
        }

        public static void clearCookie() {
            synchronized (COOKIES) {
                COOKIES.clear();
            }
        }

        /** The session cookies as one Cookie header value; empty when there are none. */
        public static String sessionCookie() {
            synchronized (COOKIES) {
                StringBuilder header = new StringBuilder();
                for (Map.Entry<String, String> e : COOKIES.entrySet()) {
                    if (header.length() > 0) header.append("; ");
                    header.append(e.getKey()).append('=').append(e.getValue());
                }
                return header.toString();
            }
        }

        static String address() {
            String address = testAddress;
            if (address == null || address.isEmpty()) address = baseAddress;
            if (address == null || address.isEmpty()) address = DeviceProfile.get("api.url", "");
            while (address.endsWith("/")) address = address.substring(0, address.length() - 1);
            return address;
        }

        /** Where an answer of {@link #send} goes: success with the body, or failure with an error record. */
        interface Reply {
            void answer(boolean success, String text);
        }

        /**
         * POSTs `body` to the API address + `path`. With `sessionFlag` the session cookies go along;
         * cookies the server sets are kept either way. A 2xx answer goes to `successId` with its
         * body; an error status with a JSON body to `failureId` as it is (the native side reads it
         * as an error record); anything else to `failureId` as {"errorCode": -1000, "errorMsg",
         * "otherInfos"}. Both ids are dropped afterwards.
         */
        public static void postRequestJSON(String path, String body, boolean sessionFlag, int successId, int failureId) {
            send(path, body, sessionFlag, (success, text) -> {
                try {
                    CallNative(success ? successId : failureId, text);
                } finally {
                    UnregisterNativeCallback(successId);
                    UnregisterNativeCallback(failureId);
                }
            });
        }

        /** The request of {@link #postRequestJSON}, answered to Java code on an HTTP or worker thread. */
        static void send(String path, String body, boolean sessionFlag, Reply reply) {
            java.net.http.HttpRequest request;
            try {
                String address = address();
                if (address.isEmpty()) throw new IllegalArgumentException("no API address configured");
                URI uri = URI.create(address + path);
                String scheme = uri.getScheme();
                if (!"http".equals(scheme) && !"https".equals(scheme))
                    throw new IllegalArgumentException("not an http or https address: " + address);
                java.net.http.HttpRequest.Builder builder = java.net.http.HttpRequest.newBuilder(uri)
                        .timeout(REQUEST_TIMEOUT)
                        .header("Content-Type", "application/json; charset=utf-8")
                        .POST(java.net.http.HttpRequest.BodyPublishers.ofString(body == null ? "" : body,
                                StandardCharsets.UTF_8));
                // Plain http stays HTTP/1.1: the client's default would add "Upgrade: h2c" headers,
                // which proxies and some servers refuse. HTTPS still negotiates HTTP/2.
                if ("http".equals(scheme)) builder.version(HttpClient.Version.HTTP_1_1);
                if (!clientKey.isEmpty()) builder.header(CLIENT_KEY_HEADER, clientKey);
                String cookie = sessionCookie();
                if (sessionFlag && !cookie.isEmpty()) builder.header("Cookie", cookie);
                request = builder.build();
            } catch (IllegalArgumentException e) {
                String record = failure(e.getMessage(), Json.object());
                WORKER.execute(() -> reply.answer(false, record));
                return;
            }
            CLIENT.sendAsync(request, HttpResponse.BodyHandlers.ofString(StandardCharsets.UTF_8))
                    .whenComplete((response, error) -> {
                        if (error != null) {
                            Throwable cause = error.getCause() != null ? error.getCause() : error;
                            reply.answer(false, failure("request failed: " + cause, Json.object()));
                        } else {
                            answer(response, reply);
                        }
                    });
        }

        private static void answer(HttpResponse<String> response, Reply reply) {
            keepCookies(response);
            int status = response.statusCode();
            String body = response.body() == null ? "" : response.body();
            if (status >= 200 && status < 300) reply.answer(true, body);
            else if (Json.isJson(body)) reply.answer(false, body);
            else reply.answer(false, failure("HTTP " + status, Json.object("httpStatus", (long) status)));
        }

        private static String failure(String message, Map<String, Object> otherInfos) {
            return Json.write(Json.object("errorCode", (long) HTTP_FAILURE, "errorMsg", message, "otherInfos", otherInfos));
        }

        private static void addCookie(String pair) {
            int eq = pair.indexOf('=');
            if (eq <= 0) return;
            String name = pair.substring(0, eq).trim();
            String value = pair.substring(eq + 1).trim();
            if (name.isEmpty()) return;
            if (value.isEmpty()) COOKIES.remove(name);
            else COOKIES.put(name, value);
        }

        /** Set-Cookie answers update the store, and the session is remembered for the next run. */
        private static void keepCookies(HttpResponse<String> response) {
            List<String> setCookies = response.headers().allValues("Set-Cookie");
            if (setCookies.isEmpty()) return;
            String header;
            synchronized (COOKIES) {
                for (String setCookie : setCookies) {
                    String[] parts = setCookie.split(";");
                    boolean expired = false;
                    for (int i = 1; i < parts.length; i++)
                        if (parts[i].trim().equalsIgnoreCase("Max-Age=0")) expired = true;
                    if (expired) {
                        int eq = parts[0].indexOf('=');
                        if (eq > 0) COOKIES.remove(parts[0].substring(0, eq).trim());
                    } else {
                        addCookie(parts[0]);
                    }
                }
                header = sessionCookie();
            }
            NativeSharedPreferences.rememberSession(header);
        }
    }

    /**
     * The SDK's preference store: a properties file in the writable directory, replaced atomically
     * on save. Names stay readable; values are sealed ({@link PreferenceCipher}), so the tokens and
     * the session cookie among them are not kept in the clear.
     */
    public static class NativeSharedPreferences {
        public static final String FILE_NAME = "vornsdk_preferences.properties";
        private static final Properties VALUES = new Properties();
        private static boolean loaded;

        static Path file() {
            return DeviceProfile.writableDirectory().resolve(FILE_NAME);
        }

        public static synchronized void load() {
            VALUES.clear();
            Path file = file();
            if (Files.exists(file)) {
                Properties stored = new Properties();
                try (Reader in = Files.newBufferedReader(file, StandardCharsets.UTF_8)) {
                    stored.load(in);
                    PreferenceCipher cipher = PreferenceCipher.forDirectory(file.getParent());
                    int unreadable = 0;
                    for (String name : stored.stringPropertyNames()) {
                        try {
                            VALUES.setProperty(name, cipher.open(name, stored.getProperty(name)));
                        } catch (GeneralSecurityException e) {
                            ++unreadable;
                        }
                    }
                    if (unreadable > 0)
                        log("NativeSharedPreferences: " + unreadable + " values of " + file
                                + " do not open with its key and were dropped");
                } catch (IOException | IllegalArgumentException e) {
                    log("NativeSharedPreferences: cannot read " + file + ": " + e.getMessage());
                    VALUES.clear();
                }
            }
            loaded = true;
        }

        /** Writes a temporary file beside the store and renames it over the store. */
        public static synchronized boolean save() {
            Path file = file();
            Path temp = null;
            try {
                Files.createDirectories(file.getParent());
                PreferenceCipher cipher = PreferenceCipher.forDirectory(file.getParent());
                Properties sealed = new Properties();
                for (String name : VALUES.stringPropertyNames())
                    sealed.setProperty(name, cipher.seal(name, VALUES.getProperty(name)));
                temp = Files.createTempFile(file.getParent(), FILE_NAME, ".tmp");
                try (Writer out = Files.newBufferedWriter(temp, StandardCharsets.UTF_8)) {
                    sealed.store(out, "VornSDK preferences (values sealed with " + PreferenceCipher.KEY_FILE_NAME + ")");
                }
                Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
                return true;
            } catch (IOException | GeneralSecurityException e) {
                log("NativeSharedPreferences: cannot save " + file + ": " + e.getMessage());
                if (temp != null) {
                    try {
                        Files.deleteIfExists(temp);
                    } catch (IOException ignored) {
                        // Nothing more to do: the store itself is untouched.
                    }
                }
                return false;
            }
        }

        public static synchronized boolean contain(String key) {
            return key != null && VALUES.containsKey(key);
        }

        public static synchronized String get(String key, String fallback) {
            if (key == null) return fallback;
            return VALUES.getProperty(key, fallback);
        }

        public static synchronized void set(String key, String value) {
            if (key != null) VALUES.setProperty(key, value == null ? "" : value);
        }

        public static synchronized void remove(String key) {
            if (key != null) VALUES.remove(key);
        }

        /** "LastSessionStr" follows the server's cookies, once the store is loaded. */
        static synchronized void rememberSession(String cookieHeader) {
            if (!loaded) return;
            if (cookieHeader.isEmpty()) VALUES.remove("LastSessionStr");
            else VALUES.setProperty("LastSessionStr", cookieHeader);
            save();
        }
    }

    /**
     * Store purchases, simulated from the profile: "store.available" (default true) and
     * "store.purchase" = "complete" (default), "fail" or "cancel"; "store.price.PRODUCTID" adds a
     * price to a listed product.
     */
    public static class NativePayment {
        private static final AtomicInteger ORDERS = new AtomicInteger();
        private static int resultSuccessId = -1;
        private static int resultFailureId = -1;

        public static synchronized void setPurchaseResultCallback(int successId, int failureId) {
            if (resultSuccessId >= 0 && resultSuccessId != successId) UnregisterNativeCallback(resultSuccessId);
            if (resultFailureId >= 0 && resultFailureId != failureId) UnregisterNativeCallback(resultFailureId);
            resultSuccessId = successId;
            resultFailureId = failureId;
        }

        /** Completes the server's product list with the store's prices. */
        @SuppressWarnings("unchecked")
        public static void retrieveCashProducts(String products, int successId, int failureId) {
            if (!DeviceProfile.flag("store.available", true)) {
                answerLater(failureId, storeError("3", "store unavailable"), successId, failureId);
                return;
            }
            Map<String, Object> list = Json.parseObject(products);
            if (list == null) {
                answerLater(failureId, storeError("5", "product list is not a JSON object"), successId, failureId);
                return;
            }
            Object items = list.get("products");
            if (items instanceof List) {
                for (Object item : (List<Object>) items) {
                    if (!(item instanceof Map)) continue;
                    Map<String, Object> product = (Map<String, Object>) item;
                    String price = DeviceProfile.get("store.price." + product.get("productid"), null);
                    if (price != null) product.put("price", price);
                }
            }
            list.put("store", "desktop");
            answerLater(successId, Json.write(list), successId, failureId);
        }

        /**
         * Starts a purchase; its outcome goes to the purchase result callback: "complete" has the
         * server credit it ("/c/GAMEID/payment/verify", as a device hands the store's receipt to the
         * publisher) and answers with the server's balance, "cancel" and "fail" answer the result
         * failure id. `failureId` hears only of a purchase that cannot start.
         */
        public static void purchaseCashProduct(String productId, String serial, int failureId) {
            int success;
            int failure;
            synchronized (NativePayment.class) {
                success = resultSuccessId;
                failure = resultFailureId;
            }
            if (!DeviceProfile.flag("store.available", true)) {
                answerLater(failureId, storeError("3", "store unavailable"), failureId);
                return;
            }
            if (success < 0) {
                answerLater(failureId, storeError("4", "no purchase result callback"), failureId);
                return;
            }
            UnregisterNativeCallback(failureId);
            String outcome = DeviceProfile.get("store.purchase", "complete");
            Map<String, Object> result = Json.object("productid", productId, "sn", serial);
            if (!outcome.equals("complete")) {
                boolean cancelled = outcome.equals("cancel");
                result.put("code", cancelled ? "1" : "6");
                result.put("msg", cancelled ? "purchase cancelled" : "purchase declined");
                log("NativePayment: purchase " + productId + " " + (cancelled ? "cancelled" : "declined"));
                answerLater(failure, Json.write(result));
                return;
            }
            String order = "desktop-" + ORDERS.incrementAndGet();
            result.put("orderid", order);
            String receipt = Json.write(Json.object("sn", serial, "productid", productId, "orderid", order,
                    "market", Utility.getMarketName()));
            NativeHttpRequest.send("/c/" + Vorn.getGameid() + "/payment/verify", receipt, true, (verified, text) -> {
                Map<String, Object> answer = Json.parseObject(text);
                if (verified) {
                    if (answer != null) result.putAll(answer);
                    log("NativePayment: purchase " + productId + " completed (order " + order + ")");
                    CallNative(success, Json.write(result));
                } else {
                    Object code = answer == null ? null : answer.get("errorCode");
                    Object message = answer == null ? null : answer.get("errorMsg");
                    result.put("code", code == null ? "-999" : String.valueOf(code));
                    result.put("msg", message == null ? "unknown error" : String.valueOf(message));
                    log("NativePayment: purchase " + productId + " not credited: " + result.get("msg"));
                    CallNative(failure, Json.write(result));
                }
            });
        }

        private static String storeError(String code, String message) {
            return Json.write(Json.object("code", code, "msg", message));
        }
    }

    /**
     * Facebook, simulated from the profile: "facebook.id" (no id: logins fail), "facebook.token",
     * "facebook.friends" as "id:name:app;id:name" (":app" marks a friend who uses the app,
     * ":app:UID" one whose game account is already known) and "facebook.dialogs" = "cancel" to
     * make the dialogs fail.
     */
    public static class NativeFacebook {
        private static final AtomicInteger POSTS = new AtomicInteger();
        private static volatile boolean loggedIn;

        public static void login(int successId, int failureId) {
            String id = DeviceProfile.get("facebook.id", "");
            if (id.isEmpty()) {
                answerLater(failureId, "no Facebook account on this device", successId, failureId);
                return;
            }
            loggedIn = true;
            String token = DeviceProfile.get("facebook.token", "desktop-facebook-token");
            answerLater(successId, Json.write(Json.object("fbid", id, "fbaccess", token)), successId, failureId);
        }

        public static void logout() {
            loggedIn = false;
        }

        public static void unregister() {
            loggedIn = false;
        }

        public static void getFriends(int successId, int failureId) {
            if (!loggedIn) {
                answerLater(failureId, Json.write(Json.object("error", "not logged in to Facebook")), successId, failureId);
                return;
            }
            List<Object> appIds = new ArrayList<>();
            Map<String, Object> app = new LinkedHashMap<>();
            Map<String, Object> others = new LinkedHashMap<>();
            for (String entry : DeviceProfile.get("facebook.friends", "").split(";")) {
                String[] f = entry.trim().split(":");
                if (f.length < 2 || f[0].isEmpty()) continue;
                Map<String, Object> info = Json.object("id", f[0], "name", f[1]);
                if (f.length > 3) {
                    try {
                        info.put("game_user_id", Long.parseLong(f[3].trim()));
                    } catch (NumberFormatException e) {
                        log("NativeFacebook: friend " + f[0] + " has no number as its game user id");
                    }
                }
                if (f.length > 2 && f[2].equals("app")) {
                    appIds.add(f[0]);
                    app.put(f[0], info);
                } else {
                    others.put(f[0], info);
                }
            }
            String answer = Json.write(Json.object("app_fids", appIds, "app_finfos", app, "nonapp_finfos", others));
            answerLater(successId, answer, successId, failureId);
        }

        public static void feedWithFeedDialog(String params, int successId, int failureId) {
            dialog("feed", Json.object("post_id", DeviceProfile.get("facebook.id", "") + "_" + POSTS.incrementAndGet()),
                    successId, failureId);
        }

        /** `message` is the request's text, `to` the recipients' ids separated by commas. */
        public static void requestWithRequestDialog(String params, String message, String to, int successId, int failureId) {
            List<Object> recipients = new ArrayList<>();
            if (to != null)
                for (String id : to.split(","))
                    if (!id.trim().isEmpty()) recipients.add(id.trim());
            dialog("request", Json.object("request", "request-" + POSTS.incrementAndGet(), "to", recipients), successId,
                    failureId);
        }

        private static void dialog(String name, Map<String, Object> result, int successId, int failureId) {
            if (!loggedIn) {
                answerLater(failureId, "not logged in to Facebook", successId, failureId);
            } else if (DeviceProfile.get("facebook.dialogs", "").equals("cancel")) {
                log("NativeFacebook: " + name + " dialog cancelled");
                answerLater(failureId, "dialog cancelled", successId, failureId);
            } else {
                log("NativeFacebook: " + name + " dialog sent " + Json.write(result));
                answerLater(successId, Json.write(result), successId, failureId);
            }
        }
    }

    /** Kakao is not offered on the desktop; the class exists because the SDK caches it. */
    public static class NativeKakao {}
}
