package com.vornstudio.host;

import com.vornstudio.platform.GLThreadQueue;

/**
 * Recording double of the runner's renderer glue: writes one line per call on standard error
 * ("java: Renderer.NAME ARGS"), then forwards to the game library like the real class.
 * With VORN_TEST_EXIT_AT_FRAME=N:STATUS in the environment, frame N ends the process with STATUS.
 */
public final class Renderer {
    private static int frames = 0;

    private Renderer() {}

    static void record(String call) {
        System.err.println("java: " + call);
    }

    public static void onSurfaceCreated() {
        record("Renderer.onSurfaceCreated");
        nativeOnSurfaceCreated();
    }

    public static void onSurfaceChanged(int width, int height) {
        record("Renderer.onSurfaceChanged " + width + " " + height);
        nativeOnSurfaceChanged(width, height);
    }

    public static void onDrawFrame(float dt) {
        record("Renderer.onDrawFrame " + dt);
        GLThreadQueue.runPending();
        nativeOnDrawFrame(dt);
        ++frames;
        String exitAt = System.getenv("VORN_TEST_EXIT_AT_FRAME");
        if (exitAt != null) {
            String[] parts = exitAt.split(":");
            if (Integer.parseInt(parts[0]) == frames) System.exit(Integer.parseInt(parts[1]));
        }
    }

    public static void onPause() {
        record("Renderer.onPause");
        nativeOnPause();
    }

    public static void onResume() {
        record("Renderer.onResume");
        nativeOnResume();
    }

    public static void onTouch(int phase, int id, float x, float y) {
        record("Renderer.onTouch " + phase + " " + id + " " + x + " " + y);
        nativeOnTouch(phase, id, x, y);
    }

    public static void onKey(int keyCode) {
        record("Renderer.onKey " + keyCode);
        nativeOnKey(keyCode);
    }

    public static void onAccelerometer(float x, float y, float z) {
        record("Renderer.onAccelerometer " + x + " " + y + " " + z);
        nativeOnAccelerometer(x, y, z);
    }

    public static void onText(String text) {
        record("Renderer.onText [" + text.replace("\n", "\\n") + "]");
        nativeOnText(text);
    }

    public static void onConnectivityChanged() {
        record("Renderer.onConnectivityChanged");
        nativeOnConnectivityChanged();
    }

    private static native void nativeOnSurfaceCreated();
    private static native void nativeOnSurfaceChanged(int width, int height);
    private static native void nativeOnDrawFrame(float dt);
    private static native void nativeOnPause();
    private static native void nativeOnResume();
    private static native void nativeOnTouch(int phase, int id, float x, float y);
    private static native void nativeOnKey(int keyCode);
    private static native void nativeOnAccelerometer(float x, float y, float z);
    private static native void nativeOnText(String text);
    private static native void nativeOnConnectivityChanged();
}
