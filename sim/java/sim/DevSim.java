package sim;

/**
 * Controls of the simulated terminal devices (libdevsim.so) for a JVM that
 * preloads them. Each method is the function of sim/devsim.h with the same
 * name; the transcript and the records are those described there. The
 * natives are found through LD_PRELOAD (see docs/simulator.md).
 *
 * <p>With the simulated engine loaded as well, leave {@link #reset()} and
 * {@link #setVirtualTime(boolean)} alone (the engine sets virtual time at
 * start) and lift faults with {@code SimEngine.reset()} instead.
 */
public final class DevSim {
    /** System property naming libdevsim.so, when it is not found through LD_PRELOAD. */
    public static final String LIBRARY_PROPERTY = "devsim.library";

    public static final String TTY = "/dev/ttyHSL1";
    public static final String GPIO = "/dev/ominigp";

    static {
        Natives.load("libdevsim.so", LIBRARY_PROPERTY);
    }

    private DevSim() {}

    /** Makes sure the natives are loaded (loading the class does it). */
    public static void load() {}

    // ---- scripting

    /** Back to a fresh terminal: no faults, virtual time on, records emptied. */
    public static native void reset();

    /**
     * A fault by its environment variable's name: SCANSIM_FAULT_MISSING,
     * SCANSIM_FAULT_WRITE, SCANSIM_FAULT_CTS_NEVER, SCANSIM_FAULT_GPIO,
     * SCANSIM_FAULT_REQUEST, SCANSIM_FAULT_OPEN.
     *
     * @throws IllegalArgumentException for another name or a bad value
     */
    public static native void setting(String name, String value);

    /** A missing device: its opens fail with ENOENT. */
    public static native void setPresent(String path, boolean present);
    /** Opens of the device fail with this errno (0: they work). */
    public static native void setOpenErrno(String path, int errnoValue);
    /** The next open of the UART hands out descriptor 0. */
    public static native void openTtyAsFd0();
    /** CTS rises at the polls-th CTS poll after RTS rose; negative: never (also with the engine loaded). */
    public static native void setCtsAfter(int polls);
    /** The nth command-port write (1-based) fails (result &lt; 0) or takes only result bytes. */
    public static native void failTtyWrite(int nth, int result);
    public static native void failAllTtyWrites(boolean on);
    /** TIOCMGET, TIOCMSET and TCSBRK fail with EIO. */
    public static native void failModem(boolean on);
    /** Every GPIO request fails with EIO. */
    public static native void failGpio(boolean on);
    /** Setting this line to this level fails with EIO. */
    public static native void failLineLevel(int line, int level, boolean on);
    /** The nth device open fails with errnoValue (EACCES if 0); 0 lifts it. */
    public static native void failNthOpen(int nth, int errnoValue);
    /** The nth modem or GPIO request fails with EIO; 0 lifts it. */
    public static native void failNthRequest(int nth);
    public static native void failTermios(boolean getFails, boolean setFails);
    public static native void failSocketpair(boolean on);
    /** The library's sleeps are skipped (true) or real. */
    public static native void setVirtualTime(boolean on);
    /** Echo the library's log lines to standard error. */
    public static native void setEchoLog(boolean on);

    // ---- records

    public static native String transcript();
    /** Every byte the command port took since reset. */
    public static native byte[] ttyBytes();
    public static native int lineLevel(int line);
    public static native int modemWord();
    public static native long sleptUs();
    public static native int openFds();
    /** Writes bytes into every open UART descriptor as if the engine sent them. */
    public static native int ttyFeed(byte[] data);

    // ---- a pseudo-terminal standing in for the data port (tests without the engine)

    public static native String ptyOpen();
    public static native int ptyWrite(byte[] data);
    public static native void ptyClose();
}
