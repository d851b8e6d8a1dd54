package android.decode;

/**
 * The scan engine's native interface, {@code libnativeqscanner.so}. Every
 * method blocks its calling thread until the engine operation is done;
 * boolean methods return true when the operation succeeded, and the cause of
 * a failure is in the operation's log lines (tag {@code tesma_scan}). No
 * method waits for or reads the engine's answer: answers and decoded data
 * arrive on the data port. Apps normally use {@link ScanSession}, which does
 * the reading, acknowledging and waiting.
 *
 * <p>The data port is read through a channel handle: {@link #openSerialFd}
 * returns it (0 when no channel was opened), one thread loops on
 * {@link #serialRead}, and {@link #closeSerialFd} from another thread makes a
 * blocked {@code serialRead} return -1.
 *
 * <p>Methods of one engine family send that family's command syntax on the
 * command port whatever engine is fitted; called for an engine of another
 * family they send bytes it does not understand and still return true when
 * the bytes were written. Nothing is thrown.
 */
public final class ScanNative {
    static {
        System.loadLibrary("nativeqscanner");
    }

    private ScanNative() {}

    // Engine control lines

    /**
     * Every family: powers the engine on (power line 98 high, wake line 66
     * high, trigger line 62 low). Returns once the lines are set, not when
     * the engine is ready.
     *
     * @return true when the lines were set
     */
    public static native boolean openScan();
    /**
     * Every family: powers the engine off (power line 98 low).
     *
     * @return true when the line was set
     */
    public static native boolean closeScan();
    /**
     * Every family: releases the trigger (trigger line 62 low).
     *
     * @return true when the line was set
     */
    public static native boolean scanUp();
    /**
     * Every family: presses the trigger (trigger line 62 high); the engine
     * reads a code and sends it on the data port.
     *
     * @return true when the line was set
     */
    public static native boolean scanDown();
    /**
     * Every family: the red indicator; this terminal has none, nothing is done.
     *
     * @param on 1 on, 0 off
     * @return always true
     */
    public static native boolean setIndicatorRed(int on);
    /**
     * Every family: the blue indicator; this terminal has none, nothing is done.
     *
     * @param on 1 on, 0 off
     * @return always true
     */
    public static native boolean setIndicatorBlue(int on);

    // SSI engines

    /**
     * SSI engines: wake, then SCAN_DISABLE; the trigger no longer reads.
     *
     * @return true when both frames were written
     */
    public static native boolean lockTriggle();
    /**
     * SSI engines: wake, then SCAN_ENABLE; the trigger reads again.
     *
     * @return true when both frames were written
     */
    public static native boolean unlockTriggle();
    /**
     * SSI engines: CMD_ACK for the engine's last packet (decode data,
     * parameter values), under the RTS/CTS handshake.
     *
     * @return true when the frame was written
     */
    public static native boolean doAck();
    /**
     * SSI engines: CMD_NAK for the engine's last packet; cause 1 asks the
     * engine to send it again.
     *
     * @param cause the cause byte (1 resend, 2 bad context, 6 denied)
     * @return true when the frame was written
     */
    public static native boolean doNack(int cause);
    /**
     * SSI engines: PARAM_DEFAULTS, then the library's default parameters
     * (decode data in packets among them), with the pauses the engine needs.
     *
     * @return true when both frames were written
     */
    public static native boolean doDefaultSet();
    /**
     * SSI engines: stores parameters permanently (PARAM_SEND).
     *
     * @param params number and value pairs, e.g. {@code {0x8A, 0x00}}
     * @return true when the frame was written; false for null or too many bytes
     */
    public static native boolean setProperties(byte[] params);
    /**
     * SSI engines: asks for parameter values (PARAM_REQUEST); the engine's
     * PARAM_SEND comes on the data port.
     *
     * @param params parameter numbers, 1 to 250 of them
     * @return true when the frame was written; false for null, none or too many
     */
    public static native boolean getProperties(byte[] params);
    /**
     * SSI engines: the trigger mode, for the time the engine stays powered
     * (temporary PARAM_SEND of parameter 8A).
     *
     * @param mode the mode value, e.g. 8
     * @return true when the frame was written
     */
    public static native boolean setTriggerMode(int mode);

    // zdw and minjie engines

    /**
     * zdw engines: asks for the version; the text comes on the data port.
     * Takes about two seconds (pauses before and after).
     *
     * @return true when the request was written
     */
    public static native boolean doGetZdwVersion();
    /**
     * zdw engines: the acknowledgement byte {@code 04}.
     *
     * @return true when it was written
     */
    public static native boolean doAckzdw();
    /**
     * minjie engines: the default sequence.
     *
     * @return true when every command was written
     */
    public static native boolean dominjiedefaultset();

    // ESC-command engine

    /**
     * ESC-command engines: the default sequence.
     *
     * @return true when every command was written
     */
    public static native boolean doopticonset();
    /**
     * ESC-command engines: one option command, then Z2.
     *
     * @param option the command text, 0 to 255 bytes
     * @return true when both were written; false for null or a longer text
     */
    public static native boolean setOptionParams(byte[] option);

    // Menu-command and DM30 engines, software trigger

    /**
     * Menu-command engines: the default sequence (framing {@code 02 5C 80}
     * ... {@code 03 04} around codes among it).
     *
     * @return true when every command was written
     */
    public static native boolean dohonywareset();
    /**
     * Menu-command engines: one menu command.
     *
     * @param command the command text, 0 to 60 bytes
     * @return true when it was written; false for null or a longer text
     */
    public static native boolean setHWProperties(byte[] command);
    /**
     * DM30 engines: one DM30 command.
     *
     * @param command the command text, 0 to 60 bytes
     * @return true when it was written; false for null or a longer text
     */
    public static native boolean setDM30Properties(byte[] command);
    /**
     * DM30 engines: the default sequence (framing {@code 02 5C 80 5C 89 03}
     * ... {@code 04} around codes among it).
     *
     * @return true when every command was written
     */
    public static native boolean resetDM30Scanner();
    /**
     * Menu-command (engine types 3 and 6) and DM30 (type 5) engines: the
     * software trigger. Other types write a block of zeros.
     *
     * @param action 0 stops a read, any other value starts one
     * @param engineType 3 or 6 menu-command, 5 DM30
     * @return true when the block was written
     */
    public static native boolean triggerCmd(int action, int engineType);

    // Data port channel

    /**
     * Every family: opens the data port as a channel, raw 8N1 at the given
     * rate.
     *
     * @param path the port, {@code "/dev/ttyHSL1"} on a terminal
     * @param baudrate the line rate, 9600 unless the engine was set otherwise
     * @param unused ignored: pass 0
     * @return the channel handle; 0 when no channel was opened
     */
    public static native int openSerialFd(String path, int baudrate, int unused);
    /**
     * Every family: waits until the data port has bytes or the channel is
     * closed, then reads what the driver holds.
     *
     * @param handle a handle from {@link #openSerialFd}
     * @param buffer where the bytes go
     * @param size at most this many bytes are read
     * @return the number of bytes read; 0 when the port hung up; -1 when the
     *     channel was closed (or never open) or reading failed; -2 when the
     *     wait failed (a signal, an exceptional condition)
     */
    public static native int serialRead(int handle, byte[] buffer, int size);
    /**
     * Every family: closes the channel; a thread blocked in
     * {@link #serialRead} returns -1.
     *
     * @param handle a handle from {@link #openSerialFd}
     * @return 0 always, also for a handle that was closed or never opened
     */
    public static native int closeSerialFd(int handle);
}
