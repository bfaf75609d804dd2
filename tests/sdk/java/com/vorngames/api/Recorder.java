package com.vorngames.api;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The recording doubles' log: every static call of Vorn, Utility and NativeSupport lands here
 * with its arguments, and the results they give are set by the test.
 */
public final class Recorder {
    public static final String NULL = "<null>";
    private static final List<String[]> CALLS = new ArrayList<>();
    private static final Map<String, String> RESULTS = new HashMap<>();

    private Recorder() {}

    static synchronized void record(String name, Object... args) {
        String[] call = new String[args.length + 1];
        call[0] = name;
        for (int i = 0; i < args.length; i++) call[i + 1] = args[i] == null ? NULL : String.valueOf(args[i]);
        CALLS.add(call);
    }

    /** Every call since the last clear: fields separated by U+001F, calls by U+001E. */
    public static synchronized String calls() {
        StringBuilder out = new StringBuilder();
        for (String[] call : CALLS) {
            out.append(String.join("\u001f", call)).append('\u001e');
        }
        return out.toString();
    }

    public static synchronized void clear() {
        CALLS.clear();
    }

    /** What `name` returns from now on (null: a null string). */
    public static synchronized void setResult(String name, String value) {
        RESULTS.put(name, value);
    }

    public static synchronized void clearResults() {
        RESULTS.clear();
    }

    static synchronized String result(String name, String fallback) {
        return RESULTS.containsKey(name) ? RESULTS.get(name) : fallback;
    }

    /** Answers a native callback id from a Java thread of its own, as the real layer does. */
    public static void callNative(int id, String json) throws InterruptedException {
        Thread t = new Thread(() -> NativeSupport.CallNative(id, json), "recorder-answer");
        t.start();
        t.join();
    }

    public static void unregister(int id) {
        NativeSupport.UnregisterNativeCallback(id);
    }
}
