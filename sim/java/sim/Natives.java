package sim;

import java.io.File;

/**
 * Finds the simulator's libraries for the classes of this package. They are
 * already in the process (LD_PRELOAD put them there); the JVM still has to be
 * told about them with System.load before it looks up a class's natives in
 * them. The path is taken, in this order, from the system property given,
 * from the LD_PRELOAD entry with the library's file name, or from
 * java.library.path.
 */
final class Natives {
    private Natives() {}

    static void load(String fileName, String property) {
        String path = System.getProperty(property);
        if (path == null || path.isEmpty()) {
            path = fromPreload(fileName);
        }
        if (path != null) {
            System.load(path);
            return;
        }
        String base = fileName.substring(3, fileName.length() - 3); // libX.so -> X
        try {
            System.loadLibrary(base);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(fileName + " is not in LD_PRELOAD, -D" + property
                    + " is not set and java.library.path has no " + fileName + " (see docs/simulator.md)");
            error.initCause(e);
            throw error;
        }
    }

    private static String fromPreload(String fileName) {
        String preload = System.getenv("LD_PRELOAD");
        if (preload == null) {
            return null;
        }
        for (String entry : preload.split("[: ]+")) {
            File f = new File(entry);
            if (f.getName().equals(fileName) && f.isFile()) {
                return f.getAbsolutePath();
            }
        }
        return null;
    }
}
