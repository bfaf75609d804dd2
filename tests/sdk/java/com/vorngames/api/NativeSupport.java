package com.vorngames.api;

import java.util.HashMap;
import java.util.Map;

/** Recording double of the SDK's Java side: records every call, answers nothing by itself. */
public class NativeSupport {
    public static native void CallNative(int id, String json);
    public static native void UnregisterNativeCallback(int id);

    public static String getPushToken() {
        Recorder.record("NativeSupport.getPushToken");
        return Recorder.result("getPushToken", "");
    }

    public static void registerRemoteNotification() { Recorder.record("NativeSupport.registerRemoteNotification"); }
    public static void unregisterRemoteNotification() { Recorder.record("NativeSupport.unregisterRemoteNotification"); }
    public static void openWebView(String url) { Recorder.record("NativeSupport.openWebView", url); }
    public static void openWebBrowser(String url) { Recorder.record("NativeSupport.openWebBrowser", url); }
    public static void runAsync(int id) { Recorder.record("NativeSupport.runAsync", id); }

    public static class NativeHttpRequest {
        public static void setClientKey(String key) { Recorder.record("NativeHttpRequest.setClientKey", key); }
        public static void setSessionCookie(String cookie) { Recorder.record("NativeHttpRequest.setSessionCookie", cookie); }
        public static void setTestMode(String address) { Recorder.record("NativeHttpRequest.setTestMode", address); }
        public static void clearCookie() { Recorder.record("NativeHttpRequest.clearCookie"); }
        public static void postRequestJSON(String path, String body, boolean sessionFlag, int successId, int failureId) {
            Recorder.record("NativeHttpRequest.postRequestJSON", path, body, sessionFlag, successId, failureId);
        }
    }

    /** An in-memory store. */
    public static class NativeSharedPreferences {
        private static final Map<String, String> VALUES = new HashMap<>();

        public static synchronized void load() { Recorder.record("NativeSharedPreferences.load"); }
        public static synchronized boolean save() {
            Recorder.record("NativeSharedPreferences.save");
            return true;
        }
        public static synchronized boolean contain(String key) {
            Recorder.record("NativeSharedPreferences.contain", key);
            return VALUES.containsKey(key);
        }
        public static synchronized String get(String key, String fallback) {
            Recorder.record("NativeSharedPreferences.get", key, fallback);
            return VALUES.getOrDefault(key, fallback);
        }
        public static synchronized void set(String key, String value) {
            Recorder.record("NativeSharedPreferences.set", key, value);
            VALUES.put(key, value);
        }
        public static synchronized void remove(String key) {
            Recorder.record("NativeSharedPreferences.remove", key);
            VALUES.remove(key);
        }
        /** For tests: the stored text, or null. */
        public static synchronized String stored(String key) { return VALUES.get(key); }
        public static synchronized void clearAll() { VALUES.clear(); }
    }

    public static class NativePayment {
        public static void purchaseCashProduct(String productId, String serial, int failureId) {
            Recorder.record("NativePayment.purchaseCashProduct", productId, serial, failureId);
        }
        public static void retrieveCashProducts(String products, int successId, int failureId) {
            Recorder.record("NativePayment.retrieveCashProducts", products, successId, failureId);
        }
        public static void setPurchaseResultCallback(int successId, int failureId) {
            Recorder.record("NativePayment.setPurchaseResultCallback", successId, failureId);
        }
    }

    public static class NativeFacebook {
        public static void login(int successId, int failureId) { Recorder.record("NativeFacebook.login", successId, failureId); }
        public static void logout() { Recorder.record("NativeFacebook.logout"); }
        public static void unregister() { Recorder.record("NativeFacebook.unregister"); }
        public static void getFriends(int successId, int failureId) {
            Recorder.record("NativeFacebook.getFriends", successId, failureId);
        }
        public static void feedWithFeedDialog(String params, int successId, int failureId) {
            Recorder.record("NativeFacebook.feedWithFeedDialog", params, successId, failureId);
        }
        public static void requestWithRequestDialog(String params, String a, String b, int successId, int failureId) {
            Recorder.record("NativeFacebook.requestWithRequestDialog", params, a, b, successId, failureId);
        }
    }

    public static class NativeKakao {}
}
