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

    /** The engine's transcript since start or reset (at most its last MiB or so). */
    public static native String transcript();

    /** The path the data port is published at. */
    public static native String dataPort();
}
