package android.decode;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * What the engine sends on its data port, as the session knows it: the value
 * of every setting that the parameter table marks as changing the port
 * ({@link SsiParameter#changesPort()}: decode data packets EE, code ID 2D,
 * no-read message 5E, escape characters E9). Part of the protocol core: no
 * thread, lock or clock.
 *
 * <p>It changes where the engine takes a setting: the {@link Ledger} applies
 * what a PARAM_SEND brought when the byte that ends its CMD_ACK is taken, so
 * the bytes after it, in the same read or later, are read the new way; a
 * CMD_NAK or an answer written off leaves it as it was. The app's
 * {@link ScanSession#setDecodePackets} and {@link ScanSession#setAimIdPrefixes}
 * set it at once, for engines set outside the session.
 *
 * <p>Whoever makes a code from bytes reads it during {@link LinkOut#code}:
 * that is the state as of the code's last byte ({@link #aimIds()} for the
 * identifier in front, {@link #escapes()} for the escape characters).
 * Guarded by the lock its owner's cores run under.
 */
final class EngineState {
    static final int PACKETS = 0xEE;
    static final int CODE_ID = 0x2D;
    static final int NO_READ = 0x5E;
    static final int ESCAPES = 0xE9;

    /** The settings that change the port, from the table. */
    private static final SsiParameter[] TRACKED = tracked();

    private final int[] values = new int[TRACKED.length];
    // what the values mean, kept beside them: read per byte and per code
    private boolean packets;
    private boolean aimIds;
    private boolean noRead;
    private int escapes;

    /**
     * The state a session starts with: every tracked setting at the table's
     * default, but decode data in packets (EE 1), as the library's default
     * sequence sets it and as a session reads until told otherwise.
     */
    EngineState() {
        for (int i = 0; i < TRACKED.length; ++i)
            values[i] = Math.max(0, TRACKED[i].getDefault());
        set(PACKETS, 1);
    }

    private static SsiParameter[] tracked() {
        List<SsiParameter> t = new ArrayList<>();
        for (SsiParameter p : SsiParameter.values())
            if (p.changesPort())
                t.add(p);
        return t.toArray(new SsiParameter[0]);
    }

    private static int slot(int number) {
        for (int i = 0; i < TRACKED.length; ++i)
            if (TRACKED[i].getNumberValue() == number)
                return i;
        return -1;
    }

    /** The setting number changes what the port carries. */
    static boolean tracks(int number) {
        return slot(number) >= 0;
    }

    /** A tracked setting takes value; any other number is left alone. */
    void set(int number, int value) {
        int i = slot(number);
        if (i < 0)
            return;
        values[i] = value;
        switch (number) {
            case PACKETS: packets = value == 1; break;
            case CODE_ID: aimIds = value == 1; break;
            case NO_READ: noRead = value == 1; break;
            case ESCAPES: escapes = value; break;
            default: break;
        }
    }

    /** Pairs of number and value ({@link #brought}), in order. */
    void apply(int[] pairs) {
        for (int i = 0; i + 1 < pairs.length; i += 2)
            set(pairs[i], pairs[i + 1]);
    }

    /** The value of a tracked setting; -1 for another number. */
    int value(int number) {
        int i = slot(number);
        return i < 0 ? -1 : values[i];
    }

    /** EE 1: decode data comes in DECODE_DATA packets; else bare. */
    boolean packets() {
        return packets;
    }

    /** 2D 1: the AIM identifier in front of every code. */
    boolean aimIds() {
        return aimIds;
    }

    /** 5E 1: a read without a code sends "NR". */
    boolean noRead() {
        return noRead;
    }

    /** E9: 0 none, 1 ECI, 2 GLI escapes in the data. */
    int escapes() {
        return escapes;
    }

    /**
     * The tracked settings among number/value pairs, as number, value, ...;
     * null when there are none.
     */
    static int[] brought(Map<Integer, Integer> pairs) {
        int n = 0;
        for (Integer number : pairs.keySet())
            if (tracks(number))
                ++n;
        if (n == 0)
            return null;
        int[] out = new int[2 * n];
        int at = 0;
        for (Map.Entry<Integer, Integer> e : pairs.entrySet())
            if (tracks(e.getKey())) {
                out[at++] = e.getKey();
                out[at++] = e.getValue();
            }
        return out;
    }

    /**
     * What doDefaultSet brings, per frame: the factory defaults of every
     * tracked setting (its first frame, PARAM_DEFAULTS), then the library's
     * permanent defaults, which set EE to 1 (its second frame).
     */
    static int[][] defaultSet() {
        int[] factory = new int[2 * TRACKED.length];
        for (int i = 0; i < TRACKED.length; ++i) {
            factory[2 * i] = TRACKED[i].getNumberValue();
            factory[2 * i + 1] = Math.max(0, TRACKED[i].getDefault());
        }
        return new int[][] {factory, {PACKETS, 1}};
    }
}
