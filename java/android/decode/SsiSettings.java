package android.decode;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * SSI parameters by name, as they travel: numbers written with their prefix
 * (one byte up to EF; F0, F1, F2 and a byte for 256-495, 512-751, 768-1007;
 * F8 and two bytes from 1024), values checked against the table before
 * anything is sent, number/value pairs cut into PARAM_SEND and PARAM_REQUEST
 * commands that fit a packet, and the engine's PARAM_SEND answer read back
 * whatever notation it uses. Pure: no state, no I/O.
 */
final class SsiSettings {
    /** The most parameter bytes one setProperties or getProperties takes. */
    static final int MAX_COMMAND_BYTES = 250;

    /** Value-type bytes of a PARAM_SEND answer: a word, a string, an array, a multi-packet value. */
    static final int TYPE_WORD = 0xF4;
    static final int TYPE_STRING = 0xF3;
    static final int TYPE_ARRAY = 0xF6;
    static final int TYPE_MULTIPACKET = 0xF7;

    private SsiSettings() {
    }

    // ---- numbers ---------------------------------------------------------------------

    /**
     * A parameter number as the engine takes it.
     *
     * @throws IllegalArgumentException for a number no prefix can write
     *     (240-255, 496-511, 752-767, 1008-1023, negative or above 65535)
     */
    static byte[] encodeNumber(int number) {
        if (number >= 0 && number <= 0xEF)
            return new byte[] {(byte) number};
        if (number >= 256 && number < 1024 && (number & 0xFF) <= 0xEF)
            return new byte[] {(byte) (0xF0 + (number >> 8) - 1), (byte) number};
        if (number >= 1024 && number <= 0xFFFF)
            return new byte[] {(byte) 0xF8, (byte) (number >> 8), (byte) number};
        throw new IllegalArgumentException("parameter number " + number + " cannot be sent (240-255, 496-511,"
                + " 752-767 and 1008-1023 are prefix bytes; numbers go up to 65535)");
    }

    /** Bytes the number starting at b[off] takes; 0 when b ends inside it. */
    static int numberLength(byte[] b, int off, int end) {
        int first = b[off] & 0xFF;
        int n = first == 0xF8 ? 3 : first >= 0xF0 && first <= 0xF2 ? 2 : 1;
        return off + n <= end ? n : 0;
    }

    /** The number starting at b[off] (numberLength bytes of it). */
    static int readNumber(byte[] b, int off, int n) {
        int first = b[off] & 0xFF;
        if (n == 1)
            return first;
        if (n == 2)
            return (first - 0xF0 + 1) * 256 + (b[off + 1] & 0xFF);
        return (b[off + 1] & 0xFF) << 8 | (b[off + 2] & 0xFF);
    }

    // ---- values ----------------------------------------------------------------------

    /**
     * Refuses a value the parameter does not take, naming the parameter and
     * what it takes.
     */
    static void check(SsiParameter p, int value) {
        if (p.getKind() == SsiParameter.Kind.CHOICE || p.getKind() == SsiParameter.Kind.ON_OFF) {
            Map<Integer, String> choices = p.getChoices();
            if (choices.containsKey(value))
                return;
            StringBuilder takes = new StringBuilder();
            for (Map.Entry<Integer, String> c : choices.entrySet())
                takes.append(takes.length() == 0 ? "" : ", ").append(c.getKey()).append(" (").append(c.getValue())
                        .append(')');
            throw new IllegalArgumentException(p + ": " + value + " is not one of " + takes);
        }
        if (value < p.getMin() || value > p.getMax())
            throw new IllegalArgumentException(p + ": " + value + " is out of range " + p.getMin() + " to "
                    + p.getMax() + (p.getKind() == SsiParameter.Kind.TENTHS ? " (tenths of a second)" : ""));
    }

    /** A time in milliseconds as tenths of a second, to the nearest. */
    static int tenths(SsiParameter p, int ms) {
        if (ms < 0)
            throw new IllegalArgumentException(p + ": " + ms + " ms is negative");
        return (int) Math.min(Integer.MAX_VALUE, ((long) ms + 50) / 100);
    }

    // ---- commands ----------------------------------------------------------------------

    /**
     * Every value checked (nothing is sent when one is wrong), then the
     * number/value pairs in as few commands as packets allow, in the map's
     * order.
     */
    static List<byte[]> setCommands(Map<SsiParameter, Integer> values) {
        return setCommands(values, MAX_COMMAND_BYTES);
    }

    /** setCommands with commands of at most max bytes. */
    static List<byte[]> setCommands(Map<SsiParameter, Integer> values, int max) {
        if (values.isEmpty())
            throw new IllegalArgumentException("no parameter to set");
        for (Map.Entry<SsiParameter, Integer> e : values.entrySet()) {
            if (e.getKey() == null || e.getValue() == null)
                throw new NullPointerException("a parameter or value is null");
            check(e.getKey(), e.getValue());
        }
        return pairCommands(values, max);
    }

    /**
     * The number/value pairs as they are, unchecked, in as few commands of
     * at most max bytes as whole pairs allow, in the map's order.
     */
    static List<byte[]> pairCommands(Map<SsiParameter, Integer> values, int max) {
        Chunks chunks = new Chunks(max);
        for (Map.Entry<SsiParameter, Integer> e : values.entrySet()) {
            byte[] number = e.getKey().getNumber();
            byte[] pair = new byte[number.length + 1];
            System.arraycopy(number, 0, pair, 0, number.length);
            pair[number.length] = (byte) (int) e.getValue();
            chunks.add(pair);
        }
        return chunks.done();
    }

    /** The parameter numbers, in as few PARAM_REQUESTs as packets allow. */
    static List<byte[]> requestCommands(SsiParameter... ps) {
        if (ps.length == 0)
            throw new IllegalArgumentException("no parameter to read");
        Chunks chunks = new Chunks(MAX_COMMAND_BYTES);
        for (SsiParameter p : ps) {
            if (p == null)
                throw new NullPointerException("a parameter is null");
            chunks.add(p.getNumber());
        }
        return chunks.done();
    }

    /** Pieces joined into commands of at most max bytes, never splitting a piece. */
    private static final class Chunks {
        private final List<byte[]> out = new ArrayList<>();
        private final byte[] current;
        private int len;

        Chunks(int max) {
            current = new byte[max];
        }

        void add(byte[] piece) {
            if (len + piece.length > current.length)
                flush();
            System.arraycopy(piece, 0, current, len, piece.length);
            len += piece.length;
        }

        private void flush() {
            byte[] c = new byte[len];
            System.arraycopy(current, 0, c, 0, len);
            out.add(c);
            len = 0;
        }

        List<byte[]> done() {
            if (len > 0)
                flush();
            return out;
        }
    }

    // ---- answers ----------------------------------------------------------------------

    /**
     * The values of a PARAM_SEND answer (its data after the beep code), by
     * number, in the order they came: number/value pairs with the number in
     * any notation, a word (F4, number, two bytes high byte first) as one
     * value. Strings, arrays and multi-packet values (F3, F6, F7) are no
     * value of this table and are passed over; a pair cut short at the end
     * is left out.
     */
    static Map<Integer, Integer> parseAnswer(byte[] b) {
        Map<Integer, Integer> values = new LinkedHashMap<>();
        int i = 0;
        while (i < b.length) {
            int first = b[i] & 0xFF;
            if (first == TYPE_STRING || first == TYPE_ARRAY || first == TYPE_MULTIPACKET) {
                int n = i + 1 < b.length ? numberLength(b, i + 1, b.length) : 0;
                if (n == 0 || i + 1 + n >= b.length)
                    break;
                int length = b[i + 1 + n] & 0xFF;
                // a multi-packet value carries a 2-byte offset after its length
                i += 1 + n + 1 + (first == TYPE_MULTIPACKET ? 2 : 0) + length;
                continue;
            }
            boolean word = first == TYPE_WORD;
            int at = word ? i + 1 : i;
            int n = at < b.length ? numberLength(b, at, b.length) : 0;
            int valueBytes = word ? 2 : 1;
            if (n == 0 || at + n + valueBytes > b.length)
                break;
            int number = readNumber(b, at, n);
            int v = b[at + n] & 0xFF;
            if (word)
                v = v << 8 | (b[at + n + 1] & 0xFF);
            values.put(number, v);
            i = at + n + valueBytes;
        }
        return values;
    }

    /**
     * The number/value pairs of a raw setProperties, by number; empty when
     * they do not parse as pairs.
     */
    static Map<Integer, Integer> parsePairs(byte[] b) {
        Map<Integer, Integer> values = new LinkedHashMap<>();
        for (int i = 0; i < b.length;) {
            int n = numberLength(b, i, b.length);
            if (n == 0 || i + n >= b.length)
                return new LinkedHashMap<>();
            values.put(readNumber(b, i, n), b[i + n] & 0xFF);
            i += n + 1;
        }
        return values;
    }
}
