package rig;

import java.io.FileInputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;

import sim.DevSim;

/**
 * The simulated devices as the tests read them: the rig's transcript, the
 * writes on the command port, and bytes sent as the engine on a pty. Needs
 * scansim.jar on the class path.
 */
public final class Devices {
    private Devices() {
    }

    /** The transcript's lines so far. */
    public static List<String> transcript() {
        List<String> out = new ArrayList<>();
        for (String line : DevSim.transcript().split("\n"))
            if (!line.isEmpty())
                out.add(line);
        return out;
    }

    /** Transcript lines that start with one of the prefixes. */
    public static List<String> transcript(String... prefixes) {
        List<String> out = new ArrayList<>();
        for (String line : transcript())
            for (String p : prefixes)
                if (line.startsWith(p)) {
                    out.add(line);
                    break;
                }
        return out;
    }

    /** Index of the first transcript line equal to line, or -1. */
    public static int indexOf(String line) {
        return transcript().indexOf(line);
    }

    /** Writes on the command port so far. */
    public static int ttyWrites() {
        int n = 0;
        for (String line : DevSim.transcript().split("\n"))
            if (line.startsWith("write /dev/ttyHSL1"))
                ++n;
        return n;
    }

    /**
     * Command frames the host wrote on the command port so far, not counting
     * its CMD_ACK and CMD_NAK (a session's acknowledging thread writes those
     * whenever the line lets it).
     */
    public static int commandWrites() {
        int n = 0;
        for (String line : DevSim.transcript().split("\n"))
            if (line.startsWith("write /dev/ttyHSL1 ") && !line.matches("write /dev/ttyHSL1 [0-9a-f]{2} d[01] .*"))
                ++n;
        return n;
    }

    /**
     * Sends bytes as the engine on the pseudo-terminal whose device side is
     * slave, and waits (at most 5 s) until they are queued for reading there:
     * the pty passes bytes on asynchronously. True when they arrived in time.
     */
    public static boolean engineSends(String slave, byte[] bytes) throws IOException, InterruptedException {
        try (FileInputStream queue = new FileInputStream(slave)) {
            int before = queue.available(); // FIONREAD on the terminal: bytes not yet read by anyone
            if (DevSim.ptyWrite(bytes) != bytes.length)
                return false;
            long end = System.nanoTime() + 5_000_000_000L;
            while (queue.available() < before + bytes.length) {
                if (System.nanoTime() > end)
                    return false;
                Thread.sleep(1);
            }
            return true;
        }
    }
}
