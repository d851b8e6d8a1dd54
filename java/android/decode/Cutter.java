package android.decode;

/**
 * Cuts the byte stream of the data port into what the engine meant: codes,
 * answers and, for SSI engines, the acknowledgements they wait for. Pure
 * Java: it never calls a native, it tells its {@link Events} what to do.
 * Not thread-safe: the session feeds it under one lock.
 *
 * Bytes come in whatever pieces serialRead returns (one byte, several
 * packets, a packet split across reads); {@link #feed} takes each piece with
 * the time it was read. When the line stays quiet for the idle gap,
 * {@link #idle} ends or abandons what is pending; a session whose cutter
 * {@link #needsIdleTimer needs it} calls it from a timer, the others get it
 * from the next feed.
 */
abstract class Cutter {
    /** What the cutter found; called from inside {@link #feed} and {@link #idle}. */
    interface Events {
        /** Acknowledge the engine's packet (SSI CMD_ACK). */
        void sendAck();

        /** Refuse the engine's packet (SSI CMD_NAK with the cause; 1: send it again). */
        void sendNak(int cause);

        /** One whole code; bytes[off..off+len) are only valid during the call. */
        void code(int codeType, byte[] bytes, int off, int len, long nanos);

        /**
         * An answer of the engine to a command: SSI CMD_ACK (cause -1),
         * CMD_NAK (its cause) or another message (PARAM_SEND: its data after
         * the status byte); bytes only valid during the call.
         */
        void answer(int opcode, int cause, byte[] bytes, int off, int len);
    }

    /** The longest code kept; longer ones are dropped whole. */
    static final int MAX_CODE = 64 * 1024;

    long gapNanos;
    long lastByteNanos;

    /** Bytes skipped while looking for the start of something. */
    long skipped;
    /** Started packets or codes given up (idle gap, too long, damaged). */
    long abandoned;

    Cutter(long gapNanos) {
        this.gapNanos = gapNanos;
    }

    /** Takes bytes[off..off+n) read at nanos. */
    final void feed(byte[] bytes, int off, int n, long nanos, Events ev) {
        if (pending() && nanos - lastByteNanos >= gapNanos)
            idle(nanos, ev);
        lastByteNanos = nanos;
        for (int i = 0; i < n; ++i)
            push(bytes[off + i], nanos, ev);
    }

    /** Ends or abandons what is pending, as the idle gap after its last byte is over. */
    abstract void idle(long nanos, Events ev);

    /** A code or packet has started and is not complete. */
    abstract boolean pending();

    /** The idle gap ends codes, so someone has to call {@link #idle} while no bytes come. */
    boolean needsIdleTimer() {
        return false;
    }

    abstract void push(byte b, long nanos, Events ev);

    /** A growing byte buffer with a fixed ceiling. */
    static final class Buffer {
        byte[] bytes = new byte[64];
        int len;
        boolean overflow;

        void add(byte b) {
            if (len == bytes.length) {
                if (len >= MAX_CODE) {
                    overflow = true;
                    return;
                }
                byte[] grown = new byte[Math.min(MAX_CODE, len * 2)];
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
    }
}
