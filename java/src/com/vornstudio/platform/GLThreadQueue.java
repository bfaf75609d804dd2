package com.vornstudio.platform;

import java.util.concurrent.ConcurrentLinkedQueue;

/**
 * Work for the GL thread. The game's native callbacks run its scripts, so the Java layer never
 * calls them from where it happens to be: it posts them here, and the renderer runs them before
 * it draws the next frame.
 */
public final class GLThreadQueue {
    private static final ConcurrentLinkedQueue<Runnable> pending = new ConcurrentLinkedQueue<>();

    private GLThreadQueue() {}

    /** Any thread. */
    public static void post(Runnable work) {
        pending.add(work);
    }

    /** GL thread: runs what was posted before this call, in order; what that posts waits for the next frame. */
    public static void runPending() {
        for (int n = pending.size(); n > 0; --n) {
            Runnable work = pending.poll();
            if (work == null) break;
            work.run();
        }
    }
}
