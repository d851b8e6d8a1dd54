package android.decode;

/**
 * SSI packets from the engine: length (counts everything but the checksum,
 * at least 4), opcode, source (00: the decoder), status (bit 0: retransmit,
 * bit 1: more packets of this message follow), data, and a 16-bit checksum,
 * the two's complement of the byte sum, high byte first.
 *
 * A packet can start only where the length is at least 4, the opcode is one
 * the engine sends and the source is the decoder; other bytes are skipped
 * one at a time until a start fits. A packet whose checksum fails is refused
 * with CMD_NAK cause 1 (the engine sends it again) and the bytes after its
 * first are searched again for a start, so a false start in noise cannot
 * swallow a real packet. A started packet whose rest does not come within
 * the idle gap is given up. Memory is fixed: one packet buffer and the code
 * being joined from continuation packets (at most {@link #MAX_CODE}).
 *
 * Decode data and every other engine message are acknowledged; a packet
 * with the retransmit bit that repeats the last one taken is acknowledged
 * again and otherwise ignored. The engine's CMD_ACK and CMD_NAK are answers,
 * never acknowledged.
 */
final class SsiCutter extends Cutter {
    static final int CMD_ACK = 0xD0;
    static final int CMD_NAK = 0xD1;
    static final int DECODE_DATA = 0xF3;
    static final int PARAM_SEND = 0xC6;
    static final int REPLY_REVISION = 0xA4;
    static final int EVENT = 0xF6;
    static final int CAPABILITIES_REPLY = 0xD4;

    static final int SOURCE_DECODER = 0x00;
    static final int STATUS_RETRANSMIT = 0x01;
    static final int STATUS_CONTINUATION = 0x02;

    /** A code split over continuation packets is given up when its next packet takes longer than this. */
    static final long CONTINUATION_NANOS = 2_000_000_000L;

    private final byte[] packet = new byte[255 + 2];
    private int have;
    private final byte[] last = new byte[255 + 2];
    private int lastLen;
    private boolean nakSent;

    private final Buffer code = new Buffer();
    private int codeType = -1;
    private boolean joining;
    private long joinNanos;

    /** Resent packets that repeated the last one taken. */
    long repeats;
    /** Packets refused for their checksum. */
    long damaged;

    SsiCutter(long gapNanos) {
        super(gapNanos);
    }

    static boolean engineOpcode(int op) {
        switch (op) {
            case CMD_ACK: case CMD_NAK: case DECODE_DATA: case PARAM_SEND:
            case REPLY_REVISION: case EVENT: case CAPABILITIES_REPLY:
                return true;
            default:
                return false;
        }
    }

    /** The 16-bit two's complement of the byte sum of b[0..n). */
    static int checksum(byte[] b, int off, int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += b[off + i] & 0xFF;
        return (-sum) & 0xFFFF;
    }

    /** b[0..n) can be the beginning of an engine packet. */
    static boolean plausibleStart(byte[] b, int n) {
        return n == 0 || ((b[0] & 0xFF) >= 4 && (n < 2 || engineOpcode(b[1] & 0xFF)) && (n < 3 || b[2] == SOURCE_DECODER));
    }

    /** The whole length of the packet starting at b[0], or 0 before its length byte. */
    static int wholeLength(byte[] b, int n) {
        return n == 0 ? 0 : (b[0] & 0xFF) + 2;
    }

    /** b[0..n) is exactly one engine packet with a good checksum. */
    static boolean wholePacket(byte[] b, int n) {
        if (n < 6 || !plausibleStart(b, 3) || wholeLength(b, n) != n)
            return false;
        int want = ((b[n - 2] & 0xFF) << 8) | (b[n - 1] & 0xFF);
        return checksum(b, 0, n - 2) == want;
    }

    @Override
    boolean pending() {
        return have > 0;
    }

    @Override
    void idle(long nanos, Events ev) {
        if (have > 0) {
            ++abandoned;
            have = 0;
        }
    }

    @Override
    void push(byte b, long nanos, Events ev) {
        packet[have++] = b;
        while (have > 0) {
            if (!plausibleStart(packet, Math.min(have, 3))) {
                drop(1);
                ++skipped;
                continue;
            }
            int whole = have >= 3 ? wholeLength(packet, have) : Integer.MAX_VALUE;
            if (have < whole)
                return;
            int want = ((packet[whole - 2] & 0xFF) << 8) | (packet[whole - 1] & 0xFF);
            if (checksum(packet, 0, whole - 2) == want) {
                take(whole, nanos, ev);
                drop(whole);
            } else {
                ++damaged;
                if (!nakSent) {
                    nakSent = true;
                    ev.sendNak(ScanException.NAK_RESEND);
                }
                drop(1);
            }
        }
        nakSent = false; // everything after the damage was searched
    }

    private void drop(int n) {
        have -= n;
        System.arraycopy(packet, n, packet, 0, have);
    }

    /** Handles a whole packet of the given length at the start of the buffer, good checksum. */
    void take(int whole, long nanos, Events ev) {
        take(packet, whole, nanos, ev);
    }

    /** Handles the whole packet b[0..whole) (checksum already checked). */
    void take(byte[] b, int whole, long nanos, Events ev) {
        nakSent = false;
        int len = b[0] & 0xFF;
        int op = b[1] & 0xFF;
        int status = b[3] & 0xFF;
        if (op == CMD_ACK) {
            ev.answer(op, -1, b, 4, len - 4);
            return;
        }
        if (op == CMD_NAK) {
            ev.answer(op, len > 4 ? b[4] & 0xFF : -1, b, 4, len - 4);
            return;
        }
        if ((status & STATUS_RETRANSMIT) != 0 && repeatsLast(b, whole)) {
            ++repeats;
            ev.sendAck();
            return;
        }
        System.arraycopy(b, 0, last, 0, whole);
        lastLen = whole;
        if (op != DECODE_DATA) {
            ev.sendAck();
            ev.answer(op, -1, b, 4, len - 4);
            return;
        }
        if (joining && nanos - joinNanos > CONTINUATION_NANOS) {
            ++abandoned;
            joining = false;
        }
        if (!joining) {
            code.clear();
            codeType = len > 4 ? b[4] & 0xFF : -1;
        }
        if (len > 5)
            code.add(b, 5, len - 5);
        if ((status & STATUS_CONTINUATION) != 0) {
            joining = true;
            joinNanos = nanos;
            ev.sendAck();
            return;
        }
        joining = false;
        if (code.overflow)
            ++abandoned;
        else
            ev.code(codeType, code.bytes, 0, code.len, nanos);
        ev.sendAck();
    }

    /** Same packet as the last one taken, apart from the status byte and the checksum. */
    private boolean repeatsLast(byte[] b, int whole) {
        if (whole != lastLen)
            return false;
        for (int i = 0; i < whole - 2; ++i)
            if (i != 3 && b[i] != last[i])
                return false;
        return true;
    }
}
