package android.decode;

import static rig.Check.check;

import android.decode.Lifecycle.Event;
import android.decode.Lifecycle.Phase;

/**
 * The session's lifecycle as its table: every phase x event, the phase it
 * leads to or its refusal, written out here cell by cell; and the ends a
 * session can have, by name.
 */
public final class LifecycleTest {
    public static void main(String[] args) {
        table();
        endings();
        check.finish();
    }

    /** Rows in Phase order, columns OPENED, OPEN_FAILED, CLOSE, FAIL, TORN_DOWN; null: refused. */
    static final Phase[][] EXPECTED = {
        /* OPENING */ {Phase.OPEN, Phase.FAILED, null, Phase.ENDING, null},
        /* OPEN    */ {null, null, Phase.CLOSING, Phase.ENDING, null},
        /* CLOSING */ {null, null, Phase.CLOSING, Phase.CLOSING, Phase.CLOSED},
        /* ENDING  */ {Phase.ENDING, null, Phase.ENDING, Phase.ENDING, Phase.FAILED},
        /* CLOSED  */ {null, null, Phase.CLOSED, Phase.CLOSED, null},
        /* FAILED  */ {Phase.FAILED, null, Phase.FAILED, Phase.FAILED, null},
    };

    static void table() {
        System.out.println("== every phase x event");
        check.that(EXPECTED.length == Phase.values().length && EXPECTED[0].length == Event.values().length,
                "the expected table covers " + Phase.values().length + " phases x " + Event.values().length + " events");
        for (Phase from : Phase.values()) {
            for (Event e : Event.values()) {
                Phase want = EXPECTED[from.ordinal()][e.ordinal()];
                Phase got;
                try {
                    got = Lifecycle.next(from, e);
                } catch (IllegalStateException refused) {
                    got = null;
                }
                check.that(want == got, from + " x " + e + " -> " + (want == null ? "refused" : want) + (want == got ? "" : ", got " + got));
            }
        }
        System.out.println("== what the app sees of each phase");
        ScanSession.State[] visible = {ScanSession.State.OPENING, ScanSession.State.OPEN, ScanSession.State.CLOSING,
                ScanSession.State.FAILED, ScanSession.State.CLOSED, ScanSession.State.FAILED};
        for (Phase p : Phase.values())
            check.that(p.visible() == visible[p.ordinal()], p + " shows as " + visible[p.ordinal()]);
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
