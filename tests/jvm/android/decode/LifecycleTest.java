package android.decode;

import static rig.Check.check;

import android.decode.Lifecycle.Event;
import android.decode.Lifecycle.Phase;

/**
 * The session's lifecycle walked through its table: lives a session can
 * have (events in the order they happen, each with the phase it leads to or
 * its refusal), what the app sees at the end of each, and every move the
 * table allows taken by some of them; and the ends a session can have, by
 * name.
 */
public final class LifecycleTest {
    public static void main(String[] args) {
        scenarios();
        endings();
        check.finish();
    }

    /** Marks a step the table refuses: the phase stays. */
    private static final String REFUSED = "!";

    /** name, steps ("EVENT>PHASE", or "EVENT>!" for a refusal), what the app sees after the last step. */
    static final Object[][] LIVES = {
        {"opened, closed; close again", "OPENED>OPEN CLOSE>CLOSING TORN_DOWN>CLOSED CLOSE>CLOSED", ScanSession.State.CLOSED},
        {"a step of open fails; close after", "OPEN_FAILED>FAILED CLOSE>FAILED", ScanSession.State.FAILED},
        {"taken over while open; the app closes during the teardown",
                "OPENED>OPEN FAIL>ENDING CLOSE>ENDING TORN_DOWN>FAILED CLOSE>FAILED", ScanSession.State.FAILED},
        {"taken over while opening: open finds it ended",
                "FAIL>ENDING OPENED>ENDING TORN_DOWN>FAILED", ScanSession.State.FAILED},
        {"taken over while opening, torn down before open looks",
                "FAIL>ENDING TORN_DOWN>FAILED OPENED>FAILED FAIL>FAILED", ScanSession.State.FAILED},
        {"the port fails while the app closes: the close stands",
                "OPENED>OPEN CLOSE>CLOSING FAIL>CLOSING CLOSE>CLOSING TORN_DOWN>CLOSED FAIL>CLOSED", ScanSession.State.CLOSED},
        {"two ends of its own: the first stands", "OPENED>OPEN FAIL>ENDING FAIL>ENDING TORN_DOWN>FAILED",
                ScanSession.State.FAILED},
        {"open cannot report twice, nor fail after it opened", "OPENED>OPEN OPENED>! OPEN_FAILED>! CLOSE>CLOSING",
                ScanSession.State.CLOSING},
        {"no teardown without an end; one teardown only",
                "TORN_DOWN>! OPENED>OPEN TORN_DOWN>! CLOSE>CLOSING OPENED>! TORN_DOWN>CLOSED TORN_DOWN>! OPENED>!",
                ScanSession.State.CLOSED},
        {"an ended open cannot fail its open again", "FAIL>ENDING OPEN_FAILED>! TORN_DOWN>FAILED OPEN_FAILED>!",
                ScanSession.State.FAILED},
    };

    static void scenarios() {
        System.out.println("== lives of a session, through the table");
        boolean[][] taken = new boolean[Phase.values().length][Event.values().length];
        for (Object[] life : LIVES) {
            String name = (String) life[0];
            Phase at = Phase.OPENING;
            StringBuilder walked = new StringBuilder(at.toString());
            boolean asWanted = true;
            for (String step : ((String) life[1]).split(" ")) {
                String[] ev = step.split(">");
                Event e = Event.valueOf(ev[0]);
                Phase want = ev[1].equals(REFUSED) ? null : Phase.valueOf(ev[1]);
                Phase got;
                try {
                    got = Lifecycle.next(at, e);
                    taken[at.ordinal()][e.ordinal()] = true;
                } catch (IllegalStateException refused) {
                    got = null;
                }
                walked.append(' ').append(e).append('>').append(got == null ? REFUSED : got.toString());
                if (got != want) {
                    asWanted = false;
                    walked.append(" (wanted ").append(want == null ? "a refusal" : want.toString()).append(')');
                }
                if (got != null)
                    at = got;
            }
            check.that(asWanted, name + ": " + walked);
            check.that(at.visible() == life[2], name + ": the app sees " + life[2] + ", got " + at.visible());
        }
        System.out.println("== every move the table allows is part of some life above");
        for (Phase p : Phase.values())
            for (Event e : Event.values())
                if (Lifecycle.TABLE[p.ordinal()][e.ordinal()] != null)
                    check.that(taken[p.ordinal()][e.ordinal()], p + " x " + e + " is taken by a life");
    }

    static void endings() {
        System.out.println("== the ends, by name");
        // name, what was queued is dropped, the reason is reported after it
        Object[][] rows = {
            {Lifecycle.Ending.CLOSED_BY_APP, true, false},
            {Lifecycle.Ending.TAKEN_OVER, false, true},
            {Lifecycle.Ending.PORT_FAILED, false, true},
            {Lifecycle.Ending.DISPATCH_FAILED, true, false},
            {Lifecycle.Ending.START_FAILED, true, false},
        };
        check.that(rows.length == Lifecycle.Ending.values().length, "every end has a row");
        for (Object[] r : rows) {
            Lifecycle.Ending e = (Lifecycle.Ending) r[0];
            check.that(e.dropQueued == (Boolean) r[1] && e.report == (Boolean) r[2],
                    e + ": drops the queue " + r[1] + ", reports " + r[2]);
        }
    }
}
