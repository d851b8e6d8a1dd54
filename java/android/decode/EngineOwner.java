package android.decode;

import java.io.File;
import java.io.IOException;
import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.ReentrantLock;

/**
 * What the process owns once, whatever number of sessions it opens: the
 * engine's power, the data ports in use, the one command in flight and the
 * UART's one RTS line.
 *
 * - Power stays on while any session is open and goes off when the last
 *   one ends; a failed open never powers off an engine another session uses.
 * - A session opened on a data port that another session of the process has
 *   open takes the engine over: the earlier session ends (TAKEN_OVER). That
 *   is the order in which Android starts one activity before it stops the
 *   one before. A port is the device, not the path that named it: a link
 *   and its target (the published data port and its /dev/pts/N) are one.
 * - One command round trip at a time in the process (the engine answers one
 *   command at a time); every write of the process, the reading threads'
 *   acknowledgements included, goes through one lock held only for the
 *   native call itself.
 */
final class EngineOwner {
    /** One native write of the process at a time: the UART's RTS line is shared. */
    static final ReentrantLock WRITE_LOCK = new ReentrantLock();

    /** A native call that writes to the engine. */
    interface NativeCall {
        boolean call();
    }

    /** Guards powered and BY_PORT; only the write lock is taken under it (by the last power-off). */
    private static final Object LOCK = new Object();
    /** Guarded by LOCK: power shares held, one per session between its open and its teardown. */
    private static int powered;
    /** Guarded by LOCK: the session reading each device, by {@link #deviceKey}. */
    private static final Map<String, Lifecycle> BY_PORT = new HashMap<String, Lifecycle>();

    /** Guards gateHolder. */
    private static final Object GATE = new Object();
    /** Guarded by GATE: the thread whose command runs now, or null. */
    private static Thread gateHolder;

    private EngineOwner() {}

    /** Takes a share of the engine's power for s; powers on if it was off. False when openScan failed. */
    static boolean powerOn() {
        synchronized (LOCK) {
            if (powered == 0 && !ScanNative.openScan())
                return false;
            ++powered;
            return true;
        }
    }

    /**
     * Gives back a share of the power; the last one powers the engine off,
     * not in the middle of another thread's native write (waiting at most
     * waitMs for it).
     */
    static void powerOff(long waitMs) {
        synchronized (LOCK) {
            if (powered == 0 || --powered > 0)
                return;
            boolean locked = tryLockUninterruptibly(waitMs);
            try {
                ScanNative.closeScan();
            } finally {
                if (locked)
                    WRITE_LOCK.unlock();
            }
        }
    }

    /**
     * Registers s as the session on the device port names (port is open, so
     * it exists); returns the session it takes over, or null.
     */
    static Lifecycle claimPort(String port, Lifecycle s) {
        String device = deviceKey(port);
        synchronized (LOCK) {
            Lifecycle before = BY_PORT.put(device, s);
            return before == s ? null : before;
        }
    }

    /** s no longer reads its port (found by the session: the path may name something else by now). */
    static void releasePort(Lifecycle s) {
        synchronized (LOCK) {
            BY_PORT.values().remove(s);
        }
    }

    /**
     * The device a path names: the path with every link resolved (what a
     * stat of it would find, for the paths a data port has), so that a link
     * and its target give one key. A path that cannot be resolved is its
     * own key.
     */
    static String deviceKey(String path) {
        File f = new File(path);
        try {
            return f.getCanonicalPath();
        } catch (IOException | SecurityException e) {
            return f.getAbsolutePath();
        }
    }

    /** A native write under the write lock. */
    static boolean write(NativeCall call) {
        WRITE_LOCK.lock();
        try {
            return call.call();
        } finally {
            WRITE_LOCK.unlock();
        }
    }

    /**
     * Waits for the command gate; throws what life says when the session ended meanwhile,
     * INTERRUPTED when the caller was interrupted.
     */
    static void enterGate(Lifecycle life, String name) throws ScanException {
        Thread me = Thread.currentThread();
        synchronized (GATE) {
            while (gateHolder != null) {
                ScanException ended = life.endedFor(name);
                if (ended != null)
                    throw ended;
                try {
                    GATE.wait();
                } catch (InterruptedException e) {
                    me.interrupt();
                    throw new ScanException(ScanException.Reason.INTERRUPTED, name + ": interrupted while waiting for another command", e);
                }
            }
            gateHolder = me;
        }
    }

    static void leaveGate() {
        synchronized (GATE) {
            gateHolder = null;
            GATE.notifyAll();
        }
    }

    /** Wakes the threads waiting for the gate, to look at their sessions again. */
    static void wakeGate() {
        synchronized (GATE) {
            GATE.notifyAll();
        }
    }

    private static boolean tryLockUninterruptibly(long waitMs) {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(waitMs);
        boolean interrupted = false;
        try {
            while (true) {
                try {
                    return WRITE_LOCK.tryLock(Math.max(0, deadline - System.nanoTime()), TimeUnit.NANOSECONDS);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        } finally {
            if (interrupted)
                Thread.currentThread().interrupt();
        }
    }
}
