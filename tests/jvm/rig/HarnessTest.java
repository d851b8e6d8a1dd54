package rig;

import static rig.Check.check;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;

/**
 * The harness as ctest sees it: test programs (this class run again in a
 * JVM of its own, with the case as its argument) must exit with 1 when a
 * check failed, when a group threw, and when no check ran, and say so in
 * their last line.
 */
public final class HarnessTest {
    public static void main(String[] args) throws Exception {
        if (args.length == 1) {
            program(args[0]);
            return;
        }
        run("all pass", 0, "HarnessTest: 2 passed, 0 failed");
        run("one fails", 1, "HarnessTest: 2 passed, 1 failed");
        run("a group throws", 1, "HarnessTest: 1 passed, 1 failed");
        run("on another thread", 1, "HarnessTest: 1 passed, 1 failed");
        run("none", 1, "HarnessTest: 0 passed, 0 failed");
        check.finish();
    }

    static void program(String which) throws Exception {
        switch (which) {
            case "all pass":
                check.that(true, "a");
                check.equal("x", "x", "b");
                break;
            case "one fails":
                check.that(true, "a");
                check.bytes("01 ff", new byte[] {1, (byte) 0xFF}, "b");
                check.equal(1, 2, "c");
                break;
            case "a group throws":
                check.group("g", () -> {
                    check.that(true, "before the throw");
                    throw new IllegalStateException("thrown on purpose");
                });
                break;
            case "on another thread":
                Thread t = new Thread(() -> check.that(false, "from another thread"));
                t.start();
                t.join();
                check.that(true, "main");
                break;
            default:
                break;
        }
        check.finish();
    }

    static void run(String which, int exit, String last) throws Exception {
        String java = System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        Process p = new ProcessBuilder(java, "-cp", System.getProperty("java.class.path"), HarnessTest.class.getName(), which)
                .redirectErrorStream(true).start();
        String out = read(p.getInputStream()).trim();
        int rc = p.waitFor();
        String lastLine = out.substring(out.lastIndexOf('\n') + 1);
        boolean ok = check.that(rc == exit && lastLine.equals(last), which + ": exit " + rc + ", \"" + lastLine + "\"");
        if (!ok)
            System.out.println(out.replaceAll("(?m)^", "       "));
    }

    static String read(InputStream in) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] b = new byte[4096];
        for (int n; (n = in.read(b)) > 0;)
            out.write(b, 0, n);
        return new String(out.toByteArray(), StandardCharsets.UTF_8);
    }
}
