package android.decode;

/**
 * For MissingMethodTest only: android.decode.ScanNative as an app would ship
 * it with one native method missing (doAckzdw). The library's load hook must
 * refuse to register its table on it.
 */
public final class ScanNative {
    static {
        System.loadLibrary("nativeqscanner");
    }

    private ScanNative() {}

    public static native boolean openScan();
    public static native boolean closeScan();
    public static native boolean scanUp();
    public static native boolean scanDown();
    public static native boolean setIndicatorRed(int on);
    public static native boolean setIndicatorBlue(int on);

    public static native boolean lockTriggle();
    public static native boolean unlockTriggle();
    public static native boolean doAck();
    public static native boolean doNack(int cause);
    public static native boolean doDefaultSet();
    public static native boolean setProperties(byte[] params);
    public static native boolean getProperties(byte[] params);
    public static native boolean setTriggerMode(int mode);

    public static native boolean doGetZdwVersion();
    // doAckzdw left out
    public static native boolean dominjiedefaultset();

    public static native boolean doopticonset();
    public static native boolean setOptionParams(byte[] option);

    public static native boolean dohonywareset();
    public static native boolean setHWProperties(byte[] command);
    public static native boolean setDM30Properties(byte[] command);
    public static native boolean resetDM30Scanner();
    public static native boolean triggerCmd(int action, int engineType);

    public static native int openSerialFd(String path, int baudrate, int unused);
    public static native int serialRead(int handle, byte[] buffer, int size);
    public static native int closeSerialFd(int handle);
}
