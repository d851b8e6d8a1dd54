import java.io.ByteArrayOutputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;

import sim.DevSim;

/**
 * Counts and prints the checks of one test program; {@link #finish()} exits
 * with 1 when any check failed (or none ran). Also small helpers over the
 * rig's transcript.
 */
final class Check {
    interface Body {
        void run() throws Exception;
    }

    private final String program;
    private String group = "";
    private int passed;
    private int failed;

    Check(String program) {
        this.program = program;
    }

    /**
     * Sends bytes as the engine on the pseudo-terminal whose device side is
     * slave, and waits (at most 5 s) until they are queued for reading there:
     * the pty passes bytes on asynchronously. True when they arrived in time.
     */
    static boolean engineSends(String slave, byte[] bytes) throws IOException, InterruptedException {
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

    /** Runs one group of checks; an exception out of it counts as a failure. */
    void group(String name, Body body) {
        group = name;
        System.out.println("== " + name);
        try {
            body.run();
        } catch (Throwable t) {
            fail("no exception", t.toString());
            t.printStackTrace(System.out);
        }
        group = "";
    }

    boolean that(boolean ok, String what) {
        if (ok) {
            ++passed;
            System.out.println("  ok   " + what);
        } else {
            ++failed;
            System.out.println("  FAIL " + what + (group.isEmpty() ? "" : "  [" + group + "]"));
        }
        return ok;
    }

    boolean equal(Object expected, Object actual, String what) {
        boolean ok = Objects.equals(expected, actual);
        if (!ok)
            fail(what, "expected <" + expected + "> got <" + actual + ">");
        else
            that(true, what + " = " + actual);
        return ok;
    }

    boolean bytes(String expectedHex, byte[] actual, String what) {
        return equal(expectedHex, hex(actual), what);
    }

    private void fail(String what, String detail) {
        ++failed;
        System.out.println("  FAIL " + what + ": " + detail + (group.isEmpty() ? "" : "  [" + group + "]"));
    }

    void finish() {
        System.out.println(program + ": " + passed + " passed, " + failed + " failed");
        System.out.flush();
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }

    // ---- bytes ------------------------------------------------------------

    static String hex(byte[] bytes) {
        if (bytes == null)
            return "null";
        StringBuilder sb = new StringBuilder();
        for (byte b : bytes) {
            if (sb.length() > 0)
                sb.append(' ');
            sb.append(String.format("%02x", b & 0xff));
        }
        return sb.toString();
    }

    /**
     * Bytes from a description: hex pairs, "quoted ASCII" and zeros*N for a run
     * of zero bytes, separated by blanks, e.g. {@code 16 4d 0d "DEFALT." zeros*3}.
     */
    static byte[] wire(String text) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int i = 0;
        while (i < text.length()) {
            char c = text.charAt(i);
            if (c == ' ') {
                ++i;
            } else if (c == '"') {
                int end = text.indexOf('"', i + 1);
                out.writeBytes(text.substring(i + 1, end).getBytes(StandardCharsets.US_ASCII));
                i = end + 1;
            } else {
                int end = text.indexOf(' ', i);
                if (end < 0)
                    end = text.length();
                String token = text.substring(i, end);
                if (token.startsWith("zeros*"))
                    out.writeBytes(new byte[Integer.parseInt(token.substring(6))]);
                else
                    out.write(Integer.parseInt(token, 16));
                i = end;
            }
        }
        return out.toByteArray();
    }

    static String wireHex(String text) {
        return hex(wire(text));
    }

    static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    static byte[] filled(int n, int value) {
        byte[] b = new byte[n];
        Arrays.fill(b, (byte) value);
        return b;
    }

    // ---- the rig's transcript ---------------------------------------------

    static List<String> transcript() {
        List<String> out = new ArrayList<>();
        for (String line : DevSim.transcript().split("\n"))
            if (!line.isEmpty())
                out.add(line);
        return out;
    }

    /** Transcript lines that start with one of the prefixes. */
    static List<String> transcript(String... prefixes) {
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
    static int indexOf(String line) {
        return transcript().indexOf(line);
    }
}
