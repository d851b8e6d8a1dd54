package sim;

/**
 * The simulated scan engine of this process (libscanengine.so, preloaded
 * with libdevsim.so), controlled from a JVM at run time. Every call starts the
 * engine first if the process had not started it yet. See docs/simulator.md.
 *
 * <pre>
 * SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "200");
 * SimEngine.set("SCANSIM_FAULT_IGNORE_ACK", "1");
 * ... scan ...
 * assert SimEngine.count("resends") == 1;
 * SimEngine.reset();
 * </pre>
 */
public final class SimEngine {
    /** System property naming libscanengine.so, when it is not found through LD_PRELOAD. */
    public static final String LIBRARY_PROPERTY = "scanengine.library";

    static {
        Natives.load("libscanengine.so", LIBRARY_PROPERTY);
    }

    private SimEngine() {}

    /**
     * Changes one setting by its environment variable's name (SCANSIM_DECODE_MS,
     * SCANSIM_FAULT_NOISE, SCANSIM_FAULT_CTS_NEVER, ...), from now on.
     *
     * @throws IllegalArgumentException for an unknown name or a value the
     *         setting does not take (the message says which values it takes)
     */
    public static native void set(String name, String value);

    /**
     * Settings back to what the environment said when the process started,
     * every fault lifted (the engine's and the rig's, also those from the
     * environment), counters zero, the transcript emptied, packets awaiting
     * an acknowledgement dropped, the barcode list from its start. Power, the
     * lines and the engine's stored parameters stay as they are.
     */
    public static native void reset();

    /**
     * A counter since start or reset: host_ack, host_nak, bad_frames,
     * packets_sent, resends, gave_up, commands, overlapped, codes.
     *
     * @throws IllegalArgumentException for any other name
     */
    public static native long count(String what);

    /**
     * Hangs the data port up now, as a pulled cable or a dropped carrier
     * would: every descriptor open on it reads end of file from then on
     * ({@code serialRead} returns 0), and what the engine still had to send
     * is lost. A fresh port is published at the same path, for the next open.
     * {@code SCANSIM_FAULT_HANGUP=N} does the same when the Nth transmission
     * is due.
     */
    public static native void hangUp();

    /**
     * Makes the data port report urgent data (an exceptional condition) now:
     * the library's next wait on it ends at once with it, so that
     * {@code serialRead} returns -2 (a read already waiting wakes up). Reported
     * once; the port stays usable. {@code SCANSIM_FAULT_URGENT=N} does the same
     * just before the Nth transmission.
     */
    public static native void raiseUrgent();

    /** The engine's transcript since start or reset (at most its last MiB or so). */
    public static native String transcript();

    /** The path the data port is published at. */
    public static native String dataPort();
}
