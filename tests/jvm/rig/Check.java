package rig;

import java.util.Objects;

/**
 * The checks of one test program, counted and printed: {@link #finish()}
 * prints "NAME: N passed, N failed" and exits with 1 when any check failed
 * or none ran. A test program runs in a JVM of its own, so there is one
 * harness per JVM, {@link #check}; tests in any package and their rigs
 * count into it ({@code import static rig.Check.check;}).
 */
public final class Check {
    /** A group of checks; whatever it throws counts as a failure. */
    public interface Body {
        void run() throws Exception;
    }

    /** The program's harness. */
    public static final Check check = new Check();

    private String group = "";
    private int passed;
    private int failed;

    private Check() {
    }

    /** Runs one group of checks under a heading; an exception out of it counts as a failure. */
    public void group(String name, Body body) {
        synchronized (this) {
            group = name;
        }
        System.out.println("== " + name);
        try {
            body.run();
        } catch (Throwable t) {
            fail("no exception", t.toString());
            t.printStackTrace(System.out);
        }
        synchronized (this) {
            group = "";
        }
    }

    public synchronized boolean that(boolean ok, String what) {
        if (ok) {
            ++passed;
            System.out.println("  ok   " + what);
        } else {
            ++failed;
            System.out.println("  FAIL " + what + where());
        }
        return ok;
    }

    public boolean equal(Object expected, Object actual, String what) {
        boolean ok = Objects.equals(expected, actual);
        if (ok)
            that(true, what + " = " + actual);
        else
            fail(what, "expected <" + expected + "> got <" + actual + ">");
        return ok;
    }

    /** The bytes, as {@link Bytes#hex} writes them. */
    public boolean bytes(String expectedHex, byte[] actual, String what) {
        return equal(expectedHex, Bytes.hex(actual), what);
    }

    private synchronized void fail(String what, String detail) {
        ++failed;
        System.out.println("  FAIL " + what + ": " + detail + where());
    }

    private String where() {
        return group.isEmpty() ? "" : "  [" + group + "]";
    }

    /**
     * Prints the counts under the name of the program's main class and
     * exits: 1 when a check failed or none ran. Called from main.
     */
    public void finish() {
        StackTraceElement[] stack = Thread.currentThread().getStackTrace();
        String main = stack[stack.length - 1].getClassName();
        synchronized (this) {
            System.out.println(main.substring(main.lastIndexOf('.') + 1) + ": " + passed + " passed, " + failed + " failed");
            System.out.flush();
            System.exit(failed == 0 && passed > 0 ? 0 : 1);
        }
    }
}
