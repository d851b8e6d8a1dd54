import static rig.Check.check;

import rig.Devices;

import java.util.List;

import sim.DevSim;

/**
 * Run without android.decode.ScanNative on the class path: loading the
 * library from another class finds no class to register on, says so, and the
 * load fails.
 */
public final class MissingClassTest {
    public static void main(String[] args) {
        DevSim.load();
        DevSim.reset();

        boolean absent = false;
        try {
            Class.forName("android.decode.ScanNative", false, MissingClassTest.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            absent = true;
        }
        check.that(absent, "android.decode.ScanNative is not on the class path");

        Throwable thrown = null;
        try {
            System.loadLibrary("nativeqscanner");
        } catch (Throwable t) {
            thrown = t;
        }
        check.that(thrown instanceof LinkageError, "System.loadLibrary fails with a LinkageError: " + thrown);
        check.equal(List.of("log I/Scan: JNI_OnLoad",
                            "log E/Scan: Native registration unable to find class 'android/decode/ScanNative'",
                            "log E/Scan: ERROR: registerNatives failed"),
                    Devices.transcript(), "the load hook's messages, in order");
        check.finish();
    }
}
