import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.stream.Stream;

/** Signals to one thread of this JVM (libsignal_rig.so, named by -Dsignalrig.library). */
final class SignalRig {
    static final int SIGURG = 23;

    static {
        System.load(System.getProperty("signalrig.library"));
    }

    private SignalRig() {}

    static native int install(int sig);

    static native int send(int tid, int sig);

    /** The kernel's id of the thread with this name (its first 15 characters), or -1. */
    static int tidOf(String name) throws IOException {
        String comm = name.length() > 15 ? name.substring(0, 15) : name;
        try (Stream<Path> tasks = Files.list(Paths.get("/proc/self/task"))) {
            for (Path t : (Iterable<Path>) tasks::iterator) {
                String n = new String(Files.readAllBytes(t.resolve("comm")), StandardCharsets.UTF_8).trim();
                if (n.equals(comm))
                    return Integer.parseInt(t.getFileName().toString());
            }
        }
        return -1;
    }
}
