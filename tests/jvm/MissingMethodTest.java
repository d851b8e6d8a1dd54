import static rig.Check.check;

import rig.Devices;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.List;

import sim.DevSim;

/**
 * Run with the test-only android.decode.ScanNative that lacks doAckzdw on the
 * class path (instead of scannative.jar): the library's load hook cannot
 * register its table, says so, and the load fails.
 */
public final class MissingMethodTest {
    public static void main(String[] args) throws Exception {
        DevSim.load();
        DevSim.reset();

        Class<?> c = Class.forName("android.decode.ScanNative", false, MissingMethodTest.class.getClassLoader());
        int natives = 0;
        for (Method m : c.getDeclaredMethods())
            if (Modifier.isNative(m.getModifiers()))
                ++natives;
        check.equal(26, natives, "the class on the class path declares 26 of the 27 native methods");

        Throwable thrown = null;
        try {
            Class.forName("android.decode.ScanNative"); // its static initializer loads the library
        } catch (Throwable t) {
            thrown = t;
        }
        check.that(thrown instanceof NoSuchMethodError || thrown instanceof UnsatisfiedLinkError,
                   "System.loadLibrary fails with NoSuchMethodError or UnsatisfiedLinkError: " + thrown);
        check.equal(List.of("log I/Scan: JNI_OnLoad",
                            "log I/Scan: find class sucess",
                            "log E/Scan: RegisterNatives failed for 'android/decode/ScanNative'",
                            "log E/Scan: ERROR: registerNatives failed"),
                    Devices.transcript(), "the load hook's messages, in order");
        check.finish();
    }
}
