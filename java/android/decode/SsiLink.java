package android.decode;

/**
 * The SSI link as the host sees it: the engine's packets on the data port,
 * the host's CMD_ACK and CMD_NAK, and the engine's answers to commands.
 *
 * A packet: length (counts everything but the checksum, at least 4),
 * opcode, source (00: the decoder), status (bit 0: retransmit, bit 1: more
 * packets of this message follow), data, and a 16-bit checksum, the two's
 * complement of the byte sum, high byte first. A packet can start only where
 * the length is at least 4, the opcode is one the engine sends and the
 * source is the decoder; other bytes are skipped.
 *
 * - A packet whose checksum fails is refused with CMD_NAK cause 1, and the
 *   bytes after its first are searched again.
 * - A started packet whose rest does not come within the packet gap (the
 *   line quiet while the reader waited) is given up, and the bytes after its
 *   first byte are searched again: a false start in noise cannot swallow the
 *   real packet behind it.
 * - A packet is a repeat only if it has the retransmit bit and repeats the
 *   packet last acknowledged, with no CMD_NAK sent and no unreadable byte
 *   (damage, a packet given up, noise) since: acknowledged again, not
 *   delivered. Two identical codes in a row are two codes, even when the
 *   second one's first copy was damaged beyond recognition.
 * - Continuation packets are joined to the message before them only if they
 *   have its opcode (and, for decode data, its code type); anything else
 *   gives the partial message up and is taken on its own.
 * - CMD_ACK, CMD_NAK and PARAM_SEND are answers, paid to the ledger. Every
 *   engine message but CMD_ACK and CMD_NAK is acknowledged.
 * - An EVENT packet's code is handed on; like CMD_ACK and CMD_NAK it passes
 *   between the parts of a code without giving them up. A resent event is a
 *   repeat by the rule above. A boot-up event writes off every answer still
 *   owed: the engine just started, and what it was sent before is gone.
 * - Bytes that cannot be packets are reported once (the engine most likely
 *   sends bare codes), then only counted.
 */
final class SsiLink extends Link {
    static final int CMD_ACK = 0xD0;
    static final int CMD_NAK = 0xD1;
    static final int DECODE_DATA = 0xF3;
    static final int PARAM_SEND = 0xC6;
    static final int REPLY_REVISION = 0xA4;
    static final int EVENT = 0xF6;
    static final int CAPABILITIES_REPLY = 0xD4;
    /** The event code of an engine that just powered up. */
    static final int BOOT_UP = 0x03;

    static final int SOURCE_DECODER = 0x00;
    static final int STATUS_RETRANSMIT = 0x01;
    static final int STATUS_CONTINUATION = 0x02;

    /** Default packet gap: covers the engine's longest intercharacter delay (99 ms) with room. */
    static final long DEFAULT_PACKET_GAP_NANOS = ScanSession.DEFAULT_PACKET_GAP_MS * 1_000_000L;
    /** A message split over continuation packets is given up when its next packet takes longer than this. */
    static final long CONTINUATION_NANOS = 2_000_000_000L;
    /** Bytes of noise shown in the report. */
    static final int SAMPLE = 16;

    /** Set in place ({@link #setPacketGapNanos}): a setting never costs what the core knows. */
    private long packetGapNanos = DEFAULT_PACKET_GAP_NANOS;
    /** Report bytes that cannot be packets (packet mode); off where lines are read around packets. */
    private final boolean reportNoise;

    private final byte[] packet = new byte[255 + 2];
    private int have;
    private boolean nakSent;

    private final byte[] lastAcked = new byte[255 + 2];
    private int lastAckedLen;
    /** Since the last CMD_ACK the host sent a CMD_NAK or met bytes it could not read. */
    private boolean nakSinceAck;

    private final Buffer message = new Buffer();
    private boolean joining;
    private int joinOpcode;
    private int joinType;
    private long joinNanos;

    /** Bytes of a packet refused for its checksum still to be skipped: damage, not noise. */
    private int damagedLeft;
    private final byte[] sample = new byte[SAMPLE];
    private int sampleLen;
    private boolean noiseReported;

    SsiLink(Ledger ledger, Counters counters, boolean reportNoise) {
        super(ledger, counters);
        this.reportNoise = reportNoise;
    }

    /** The quiet time that gives up a started packet, from the next feed or tick on. */
    void setPacketGapNanos(long nanos) {
        packetGapNanos = nanos;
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

    /** The 16-bit two's complement of the byte sum of b[off..off+n). */
    static int checksum(byte[] b, int off, int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += b[off + i] & 0xFF;
        return (-sum) & 0xFFFF;
    }

    /** b[0..n) can be the beginning of an engine packet. */
    static boolean plausibleStart(byte[] b, int n) {
        return plausibleStart(b, 0, n);
    }

    /** b[off..off+n) can be the beginning of an engine packet. */
    static boolean plausibleStart(byte[] b, int off, int n) {
        return n == 0 || ((b[off] & 0xFF) >= 4 && (n < 2 || engineOpcode(b[off + 1] & 0xFF))
                && (n < 3 || b[off + 2] == SOURCE_DECODER));
    }

    /** The whole length of the packet that starts at b[0]. */
    static int wholeLength(byte[] b) {
        return (b[0] & 0xFF) + 2;
    }

    /** b[off..off+n) is exactly one engine packet with a good checksum. */
    static boolean wholePacket(byte[] b, int off, int n) {
        if (n < 6 || !plausibleStart(b, off, 3) || (b[off] & 0xFF) + 2 != n)
            return false;
        int want = ((b[off + n - 2] & 0xFF) << 8) | (b[off + n - 1] & 0xFF);
        return checksum(b, off, n - 2) == want;
    }

    @Override
    boolean pending() {
        return have > 0 || joining || (reportNoise && sampleLen > 0 && !noiseReported);
    }

    @Override
    long quietDeadline(long quietFrom) {
        long d = Long.MAX_VALUE;
        if (have > 0 || (reportNoise && sampleLen > 0 && !noiseReported))
            d = quietFrom + packetGapNanos;
        if (joining)
            d = Math.min(d, joinNanos + CONTINUATION_NANOS);
        return d;
    }

    @Override
    void expire(long now, long waitStart, LinkOut out) {
        long quiet = now - Math.max(lastByteNanos, waitStart);
        if (quiet >= packetGapNanos) {
            while (have > 0) {
                ++counters.partialsGivenUp;
                noise(packet[0]);
                drop(1);
                scan(lastByteNanos, out);
            }
            reportNoise(out);
        }
        if (joining && now - joinNanos >= CONTINUATION_NANOS) {
            ++counters.partialsGivenUp;
            joining = false;
        }
    }

    @Override
    void push(byte b, long nanos, LinkOut out) {
        packet[have++] = b;
        scan(nanos, out);
    }

    @Override
    void afterFeed(long now, LinkOut out) {
        if (sampleLen == SAMPLE)
            reportNoise(out);
    }

    /** Takes every whole packet at the start of the buffer and skips what cannot start one. */
    private void scan(long nanos, LinkOut out) {
        while (have > 0) {
            if (!plausibleStart(packet, Math.min(have, 3))) {
                noise(packet[0]);
                drop(1);
                continue;
            }
            if (have < 3)
                return;
            int whole = wholeLength(packet);
            if (have < whole)
                return;
            int want = ((packet[whole - 2] & 0xFF) << 8) | (packet[whole - 1] & 0xFF);
            if (checksum(packet, 0, whole - 2) == want) {
                take(packet, whole, nanos, out);
                drop(whole);
                if (reportNoise && !ledger.engine.packets())
                    break; // the engine took EE 0 at that answer: what follows is read as bare codes (SsiPort)
            } else {
                if (!nakSent) {
                    nakSent = true;
                    nakSinceAck = true;
                    ++counters.naksDamaged;
                    out.writeNak(ScanException.NAK_RESEND);
                }
                damagedLeft = whole - 1;
                drop(1);
            }
        }
        nakSent = false; // everything after the damage was searched
    }

    private void noise(byte b) {
        ++counters.noiseSkipped;
        nakSinceAck = true; // whatever the engine meant, it was not taken
        if (damagedLeft > 0) {
            --damagedLeft;
            return;
        }
        if (reportNoise && !noiseReported && sampleLen < SAMPLE)
            sample[sampleLen++] = b;
    }

    private void reportNoise(LinkOut out) {
        if (!reportNoise || noiseReported || sampleLen == 0)
            return;
        noiseReported = true;
        out.report(new ScanException(ScanException.Reason.NOT_PACKETS,
                "bytes that cannot be SSI packets came on the data port (first bytes: " + hex(sample, 0, sampleLen)
                        + "): the engine most likely sends bare codes; turn packets on with parameter EE = 1"
                        + " (setParameters(new byte[] {(byte) 0xEE, 0x01})) or read bare codes with setDecodePackets(false)"));
    }

    /**
     * The bytes after the last packet taken, not read yet, moved into dst
     * (at least 257 long): the engine switched to bare codes there.
     */
    int handOver(byte[] dst) {
        int n = have;
        System.arraycopy(packet, 0, dst, 0, n);
        have = 0;
        damagedLeft = 0;
        return n;
    }

    private void drop(int n) {
        have -= n;
        System.arraycopy(packet, n, packet, 0, have);
    }

    /** Handles the whole packet b[0..whole), checksum already good. */
    void take(byte[] b, int whole, long nanos, LinkOut out) {
        nakSent = false;
        damagedLeft = 0;
        int len = b[0] & 0xFF;
        int op = b[1] & 0xFF;
        int status = b[3] & 0xFF;
        if (op == CMD_ACK) {
            ledger.answer(Answer.ACK, -1, null, nanos, out);
            return;
        }
        if (op == CMD_NAK) {
            ledger.answer(Answer.NAK, len > 4 ? b[4] & 0xFF : -1, null, nanos, out);
            return;
        }
        if ((status & STATUS_RETRANSMIT) != 0 && !nakSinceAck && repeatsLastAcked(b, whole)) {
            ++counters.repeatsDropped;
            if (joining)
                joinNanos = nanos; // the engine still works on this message: it did not get our CMD_ACK
            ack(b, whole, out);
            return;
        }
        if (op == EVENT) {
            // one packet of its own, whenever the engine has something to say:
            // it passes between the parts of a code without breaking it
            if (len > 4) {
                int code = b[4] & 0xFF;
                if (code == BOOT_UP)
                    ledger.engineRestarted(); // what the booting engine was sent is gone
                out.event(code, nanos);
            }
            ack(b, whole, out);
            return;
        }
        int type = op == DECODE_DATA && len > 4 ? b[4] & 0xFF : -1;
        if (joining && (op != joinOpcode || type != joinType)) {
            ++counters.partialsGivenUp; // another kind of packet: the rest of that message is not coming
            joining = false;
        }
        int dataStart = op == DECODE_DATA ? 5 : 4;
        if (joining) {
            ++counters.continuationsJoined;
        } else {
            message.clear();
            joinOpcode = op;
            joinType = type;
        }
        if (len > dataStart)
            message.add(b, dataStart, len - dataStart);
        if ((status & STATUS_CONTINUATION) != 0) {
            joining = true;
            joinNanos = nanos;
            ack(b, whole, out);
            return;
        }
        joining = false;
        if (message.overflow) {
            ++counters.partialsGivenUp;
        } else if (op == DECODE_DATA) {
            if (message.len == 0) {
                ++counters.emptyCodes;
            } else {
                codeRead(type, message.bytes, 0, message.len, nanos, out);
            }
        } else if (op == PARAM_SEND) {
            // the beep code, then the number/value pairs
            int skip = message.len > 0 ? 1 : 0;
            ledger.answer(Answer.PARAMS, -1, message.copy(skip, message.len - skip), nanos, out);
        }
        ack(b, whole, out);
    }

    private void ack(byte[] b, int whole, LinkOut out) {
        System.arraycopy(b, 0, lastAcked, 0, whole);
        lastAckedLen = whole;
        nakSinceAck = false;
        ++counters.packetsAcked;
        out.writeAck();
    }

    /** Same packet as the last one acknowledged, apart from the status byte and the checksum. */
    private boolean repeatsLastAcked(byte[] b, int whole) {
        if (whole != lastAckedLen)
            return false;
        for (int i = 0; i < whole - 2; ++i)
            if (i != 3 && b[i] != lastAcked[i])
                return false;
        return true;
    }
}
