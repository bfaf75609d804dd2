package com.vornstudio.host;

import com.vornstudio.platform.GLThreadQueue;

/**
 * The renderer side of the desktop host: what the device's GL surface view reports, in the
 * order it does. The host calls every method on its GL thread; each goes straight to the
 * game library. Before a frame, the answers the Java layer posted for the GL thread are run.
 */
public final class Renderer {
    /** Touch phases as the native side numbers them. */
    public static final int TOUCH_BEGAN = 0;
    public static final int TOUCH_MOVED = 1;
    public static final int TOUCH_ENDED = 2;
    public static final int TOUCH_CANCELLED = 3;

    /** Key codes of android.view.KeyEvent. */
    public static final int KEYCODE_BACK = 4;
    public static final int KEYCODE_MENU = 82;

    private Renderer() {}

    public static void onSurfaceCreated() { nativeOnSurfaceCreated(); }
    public static void onSurfaceChanged(int width, int height) { nativeOnSurfaceChanged(width, height); }
    public static void onDrawFrame(float dt) {
        GLThreadQueue.runPending();
        nativeOnDrawFrame(dt);
    }
    public static void onPause() { nativeOnPause(); }
    public static void onResume() { nativeOnResume(); }
    /** Position in view pixels, y down. */
    public static void onTouch(int phase, int id, float x, float y) { nativeOnTouch(phase, id, x, y); }
    public static void onKey(int keyCode) { nativeOnKey(keyCode); }
    public static void onAccelerometer(float x, float y, float z) { nativeOnAccelerometer(x, y, z); }
    /** Text the on-screen keyboard committed. */
    public static void onText(String text) { nativeOnText(text); }
    public static void onConnectivityChanged() { nativeOnConnectivityChanged(); }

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
