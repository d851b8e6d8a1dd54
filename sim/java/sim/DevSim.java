package sim;

/**
 * Controls of the simulated terminal devices (libdevsim.so) for tests that
 * run in a JVM. The library must already be in the process through
 * LD_PRELOAD; {@link #load()} then makes its natives visible to this class.
 * The transcript and the records are those of sim/devsim.h.
 */
public final class DevSim {
    /** System property that names libdevsim.so. */
    public static final String LIBRARY_PROPERTY = "devsim.library";

    public static final String TTY = "/dev/ttyHSL1";
    public static final String GPIO = "/dev/ominigp";

    private DevSim() {}

    /** Loads libdevsim.so from the path in the system property devsim.library. */
    public static void load() {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path == null || path.isEmpty())
            throw new IllegalStateException("set -D" + LIBRARY_PROPERTY + "=<path of libdevsim.so>");
        System.load(path);
    }

    // scripting
    public static native void reset();
    public static native void setPresent(String path, boolean present);
    public static native void setCtsAfter(int polls);
    public static native void failTtyWrite(int nth, int result);
    public static native void failGpio(boolean on);

    // records
    public static native String transcript();
    public static native byte[] ttyBytes();
    public static native int lineLevel(int line);
    public static native int modemWord();
    public static native long sleptUs();
    public static native int openFds();

    // a pseudo-terminal standing in for the data port
    public static native String ptyOpen();
    public static native int ptyWrite(byte[] data);
    public static native void ptyClose();
}
