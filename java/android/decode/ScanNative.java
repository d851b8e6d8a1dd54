package android.decode;

/**
 * The scan engine's native interface. Every method blocks its calling thread
 * until the engine operation is done; boolean methods return true when the
 * operation succeeded.
 *
 * The data port is read through a channel handle: {@link #openSerialFd}
 * returns it (0 when no channel was opened), one thread loops on
 * {@link #serialRead}, and {@link #closeSerialFd} from another thread makes a
 * blocked {@code serialRead} return -1.
 */
public final class ScanNative {
    static {
        System.loadLibrary("nativeqscanner");
    }

    private ScanNative() {}

    // Engine control lines
    public static native boolean openScan();
    public static native boolean closeScan();
    public static native boolean scanUp();
    public static native boolean scanDown();
    public static native boolean setIndicatorRed(int on);
    public static native boolean setIndicatorBlue(int on);

    // SSI engines
    public static native boolean lockTriggle();
    public static native boolean unlockTriggle();
    public static native boolean doAck();
    public static native boolean doNack(int cause);
    public static native boolean doDefaultSet();
    public static native boolean setProperties(byte[] params);
    public static native boolean getProperties(byte[] params);
    public static native boolean setTriggerMode(int mode);

    // zdw and minjie engines
    public static native boolean doGetZdwVersion();
    public static native boolean doAckzdw();
    public static native boolean dominjiedefaultset();

    // ESC-command engine
    public static native boolean doopticonset();
    public static native boolean setOptionParams(byte[] option);

    // Menu-command and DM30 engines, software trigger
    public static native boolean dohonywareset();
    public static native boolean setHWProperties(byte[] command);
    public static native boolean setDM30Properties(byte[] command);
    public static native boolean resetDM30Scanner();
    public static native boolean triggerCmd(int action, int engineType);

    // Data port channel
    public static native int openSerialFd(String path, int baudrate, int unused);
    public static native int serialRead(int handle, byte[] buffer, int size);
    public static native int closeSerialFd(int handle);
}
