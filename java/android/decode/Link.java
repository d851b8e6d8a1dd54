package android.decode;

/**
 * A protocol core: the engine's side of the data port as a state machine
 * that does no I/O, starts no thread, takes no lock and reads no clock. The
 * caller feeds it the bytes serialRead returned with the time the read
 * started waiting and the time it returned, ticks it while the line is
 * quiet, and does what it is told through a {@link LinkOut}. Answers to
 * commands go to the shared {@link Ledger}.
 *
 * The quiet time that ends a line or gives up a started packet counts only
 * while the reader was waiting on the port: bytes that wait in the driver
 * while the reader writes an acknowledgement are not a quiet line.
 */
abstract class Link {
    /** The longest code or message kept; longer ones are given up whole. */
    static final int MAX_MESSAGE = 64 * 1024;

    final Ledger ledger;
    final Counters counters;
    /** Time of the last byte fed; meaningful while {@link #pending()}. */
    long lastByteNanos;

    Link(Ledger ledger, Counters counters) {
        this.ledger = ledger;
        this.counters = counters;
    }

    /**
     * bytes[off..off+n), returned by a read that started waiting at
     * waitStart and returned at now.
     */
    final void feed(byte[] bytes, int off, int n, long waitStart, long now, LinkOut out) {
        if (pending())
            expire(now, waitStart, out);
        lastByteNanos = now;
        for (int i = 0; i < n; ++i)
            push(bytes[off + i], now, out);
        afterFeed(now, out);
    }

    /**
     * The line as of now; waitingSince is when the reader started its current
     * wait on the port, or -1 while it is busy (then nothing counts as quiet).
     */
    final void tick(long now, long waitingSince, LinkOut out) {
        if (waitingSince >= 0 && pending())
            expire(now, waitingSince, out);
    }

    /**
     * When a tick may have something to do if the reader keeps waiting from
     * waitingSince (-1: busy) on; Long.MAX_VALUE when nothing is pending.
     */
    final long deadline(long waitingSince) {
        if (!pending())
            return Long.MAX_VALUE;
        return quietDeadline(Math.max(lastByteNanos, waitingSince));
    }

    /** Something started and is not finished: a packet, a line, a frame, a joined message. */
    abstract boolean pending();

    /** The earliest time at which something pending expires when the line is quiet from quietFrom on. */
    abstract long quietDeadline(long quietFrom);

    /** Ends or gives up what is pending whose quiet time, counted from max(last byte, waitStart), is over at now. */
    abstract void expire(long now, long waitStart, LinkOut out);

    abstract void push(byte b, long nanos, LinkOut out);

    /** After a whole read was pushed. */
    void afterFeed(long now, LinkOut out) {
    }

    /**
     * A whole code, bytes[off..off+len) of codeType (-1: none), ended at
     * nanos: the engine's no-read message where the engine sends one
     * ({@link EngineState#noRead()}: "NR", in a DECODE_DATA packet of code
     * type 00 or bare), else a code.
     */
    final void codeRead(int codeType, byte[] bytes, int off, int len, long nanos, LinkOut out) {
        if (ledger.engine.noRead() && codeType <= 0 && len == 2 && bytes[off] == 'N' && bytes[off + 1] == 'R') {
            ++counters.noReads;
            out.noRead(nanos);
            return;
        }
        out.code(codeType, bytes, off, len, nanos);
    }

    /** A growing byte buffer with a fixed ceiling. */
    static final class Buffer {
        byte[] bytes = new byte[64];
        int len;
        boolean overflow;

        void add(byte b) {
            if (len == bytes.length) {
                if (len >= MAX_MESSAGE) {
                    overflow = true;
                    return;
                }
                byte[] grown = new byte[Math.min(MAX_MESSAGE, len * 2)];
                System.arraycopy(bytes, 0, grown, 0, len);
                bytes = grown;
            }
            bytes[len++] = b;
        }

        void add(byte[] b, int off, int n) {
            for (int i = 0; i < n; ++i)
                add(b[off + i]);
        }

        void clear() {
            len = 0;
            overflow = false;
        }

        boolean endsWith(byte[] tail) {
            if (tail.length == 0 || len < tail.length)
                return false;
            for (int i = 0; i < tail.length; ++i)
                if (bytes[len - tail.length + i] != tail[i])
                    return false;
            return true;
        }

        byte[] copy(int off, int n) {
            byte[] c = new byte[n];
            System.arraycopy(bytes, off, c, 0, n);
            return c;
        }
    }

    static String hex(byte[] b, int off, int n) {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                s.append(' ');
            int v = b[off + i] & 0xFF;
            s.append(Character.forDigit(v >> 4, 16)).append(Character.forDigit(v & 0xF, 16));
        }
        return s.toString();
    }
}
