package android.decode;

/**
 * Codes that come as plain bytes, in one of two ways:
 *
 * - framed (a suffix is set): each code sits between a prefix and a suffix,
 *   as menu-command and DM30 engines send them. Bytes outside a frame are
 *   skipped; a frame whose suffix does not come within the idle gap is given
 *   up; a prefix inside a frame starts a new frame (the suffix of the one
 *   before was lost), so a damaged suffix never merges two codes.
 * - lines (no suffix): a code is the bytes up to a CR or LF, or up to an
 *   idle gap after its last byte; empty lines are skipped and a leading
 *   prefix, if one is set, is stripped. While a zdw version request is owed
 *   its answer, the next line is that answer.
 *
 * SSI engines in raw mode still answer commands with SSI packets on the same
 * line, and their bare codes have no terminator: given an {@link SsiLink},
 * an engine packet is looked for wherever it starts in the line. A whole
 * one with a good checksum goes to the SsiLink and ends the bare code before
 * it; a CR or LF after the start of what may still become a packet is held
 * back until that packet came or cannot come (its bytes do not fit, its
 * checksum fails, the idle gap). A CR or LF is itself held back while it
 * may be a packet's length byte; one left alone is the end of an empty line.
 */
final class TextLink extends Link {
    /** Default idle gap that ends a line: about 20 characters at 9600 baud. */
    static final long DEFAULT_IDLE_GAP_NANOS = 20_000_000L;

    long idleGapNanos = DEFAULT_IDLE_GAP_NANOS;
    private final byte[] prefix;
    private final byte[] suffix;
    private final SsiLink packets;
    private final Buffer unit = new Buffer();
    /** For each length k of a prefix match, the longest proper border of prefix[0..k): where the match goes on after a mismatch. */
    private final int[] prefixBorder;
    private int prefixSeen;
    private boolean inFrame;
    /** When the first byte of the line or frame in {@link #unit} came: a line begun before a request was written is no answer to it. */
    private long unitStartNanos;

    // lines among engine packets (SSI raw mode)
    /** Where engine packets that may still be coming start in {@link #unit}, in order. */
    private int[] starts = new int[8];
    private int startCount;
    /** unit[1..endScan) holds no CR or LF: where the search for line ends goes on. */
    private int endScan = 1;
    /** A packet found at the end of the line, handed to the SsiLink. */
    private byte[] packet;

    TextLink(Ledger ledger, Counters counters, byte[] prefix, byte[] suffix, SsiLink packets) {
        super(ledger, counters);
        this.prefix = prefix.clone();
        this.suffix = suffix.clone();
        this.packets = packets;
        this.prefixBorder = borders(this.prefix);
    }

    /**
     * border[k-1]: the length of the longest proper prefix of p[0..k) that is
     * also its suffix, so that a match of p broken off after k bytes goes on
     * from there instead of from nothing ({02 02 'A'} after 02 02 02).
     */
    static int[] borders(byte[] p) {
        int[] border = new int[p.length];
        for (int k = 1, b = 0; k < p.length; ++k) {
            while (b > 0 && p[k] != p[b])
                b = border[b - 1];
            if (p[k] == p[b])
                ++b;
            border[k] = b;
        }
        return border;
    }

    private boolean framed() {
        return suffix.length > 0;
    }

    @Override
    boolean pending() {
        return framed() ? inFrame || prefixSeen > 0 : unit.len > 0;
    }

    @Override
    long quietDeadline(long quietFrom) {
        return quietFrom + idleGapNanos;
    }

    @Override
    void expire(long now, long waitStart, LinkOut out) {
        if (now - Math.max(lastByteNanos, waitStart) < idleGapNanos)
            return;
        if (framed()) {
            if (inFrame || prefixSeen > 0)
                ++counters.partialsGivenUp;
            inFrame = false;
            prefixSeen = 0;
            unit.clear();
        } else if (packets != null) {
            startCount = 0; // no packet that started comes any more
            endLines(lastByteNanos, out);
            if (unit.len > 0)
                deliver(unit.len, lastByteNanos, out);
        } else if (unit.len > 0) {
            deliver(unit.len, lastByteNanos, out);
        }
    }

    @Override
    void push(byte b, long nanos, LinkOut out) {
        if (framed()) {
            pushFramed(b, nanos, out);
            return;
        }
        if (unit.len == 0)
            unitStartNanos = nanos;
        if (packets != null) {
            pushAmongPackets(b, nanos, out);
            return;
        }
        unit.add(b);
        if (b == '\r' || b == '\n')
            deliver(unit.len - 1, nanos, out);
    }

    private void pushAmongPackets(byte b, long nanos, LinkOut out) {
        int at = unit.len;
        unit.add(b);
        if (unit.len == at) { // the line outgrew its ceiling: only its end counts now
            startCount = 0;
            if (b == '\r' || b == '\n')
                deliver(unit.len, nanos, out);
            return;
        }
        int kept = 0;
        int found = -1;
        for (int i = 0; i < startCount; ++i) {
            int s = starts[i];
            int have = unit.len - s;
            if (!SsiLink.plausibleStart(unit.bytes, s, Math.min(have, 3)))
                continue;
            int whole = (unit.bytes[s] & 0xFF) + 2;
            if (have < whole)
                starts[kept++] = s;
            else if (found < 0 && SsiLink.wholePacket(unit.bytes, s, have))
                found = s;
        }
        startCount = kept;
        if (SsiLink.plausibleStart(unit.bytes, at, 1)) {
            if (startCount == starts.length)
                starts = java.util.Arrays.copyOf(starts, 2 * startCount);
            starts[startCount++] = at;
        }
        if (found >= 0)
            packetAt(found, nanos, out);
        else
            endLines(nanos, out);
    }

    /** The whole engine packet unit[s..len): the lines before it, then the packet. */
    private void packetAt(int s, long nanos, LinkOut out) {
        int whole = unit.len - s;
        if (packet == null)
            packet = new byte[255 + 2];
        System.arraycopy(unit.bytes, s, packet, 0, whole);
        unit.len = s;
        startCount = 0;
        endLines(nanos, out);
        if (unit.len > 0)
            deliver(unit.len, nanos, out); // a bare code: the packet ended it
        packets.take(packet, whole, nanos, out);
    }

    /**
     * Ends the lines whose CR or LF comes before every packet that may still
     * be coming; a CR or LF that may itself start one stays at the front.
     */
    private void endLines(long nanos, LinkOut out) {
        if (unit.overflow)
            return; // given up whole at its end
        while (unit.len > 0) {
            int wait = startCount > 0 ? starts[0] : unit.len;
            int end = lineEnd(wait);
            if (end < 0)
                return;
            if (end > 0) {
                emit(end, nanos, out);
                dropFront(end);
            } else if (wait == 0) {
                return; // the CR or LF may be a packet's length byte
            } else {
                dropFront(1); // the end of an empty line
            }
        }
    }

    /** The first CR or LF at or before index limit, -1 for none. */
    private int lineEnd(int limit) {
        byte[] u = unit.bytes;
        if (u[0] == '\r' || u[0] == '\n')
            return 0;
        int last = Math.min(limit, unit.len - 1);
        for (; endScan <= last; ++endScan)
            if (u[endScan] == '\r' || u[endScan] == '\n')
                return endScan;
        return -1;
    }

    private void dropFront(int n) {
        unit.len -= n;
        System.arraycopy(unit.bytes, n, unit.bytes, 0, unit.len);
        for (int i = 0; i < startCount; ++i)
            starts[i] -= n;
        endScan = Math.max(1, endScan - n);
    }


    private void pushFramed(byte b, long nanos, LinkOut out) {
        if (!inFrame) {
            if (prefix.length > 0) {
                if (matchPrefix(b))
                    startFrame(nanos);
                return;
            }
            startFrame(nanos);
        }
        unit.add(b);
        if (unit.endsWith(suffix)) {
            inFrame = false;
            if (unit.overflow)
                ++counters.partialsGivenUp;
            else
                code(unit.bytes, 0, unit.len - suffix.length, nanos, out);
            unit.clear();
        } else if (unit.endsWith(prefix)) {
            // a new frame began: the suffix of this one was lost on the way
            ++counters.partialsGivenUp;
            startFrame(nanos);
        }
    }

    /**
     * Advances the prefix match over b; true when the whole prefix was seen.
     * A mismatch keeps the longest part of the bytes seen that can still
     * begin the prefix; the bytes it lets go are noise.
     */
    private boolean matchPrefix(byte b) {
        int before = prefixSeen;
        while (prefixSeen > 0 && b != prefix[prefixSeen])
            prefixSeen = prefixBorder[prefixSeen - 1];
        if (b == prefix[prefixSeen])
            ++prefixSeen;
        if (prefixSeen < prefix.length) {
            counters.noiseSkipped += before + 1 - prefixSeen;
            return false;
        }
        prefixSeen = 0;
        return true;
    }

    private void startFrame(long nanos) {
        inFrame = true;
        unit.clear();
        unitStartNanos = nanos;
    }

    /** Delivers the first n bytes of the line (a terminator after them is dropped). */
    private void deliver(int n, long nanos, LinkOut out) {
        if (unit.overflow)
            ++counters.partialsGivenUp;
        else
            emit(n, nanos, out);
        unit.clear();
        endScan = 1;
    }

    /** The first n bytes of the line as a code, a leading prefix stripped; nothing when none is left. */
    private void emit(int n, long nanos, LinkOut out) {
        int start = prefix.length > 0 && n >= prefix.length ? prefix.length : 0;
        for (int i = 0; i < start; ++i)
            if (unit.bytes[i] != prefix[i])
                start = 0;
        if (n > start)
            code(unit.bytes, start, n - start, nanos, out);
    }

    private void code(byte[] b, int off, int len, long nanos, LinkOut out) {
        if (ledger.textOwed(unitStartNanos, nanos)) {
            ledger.answer(Ledger.TEXT, -1, unit.copy(off, len), nanos, out);
            return;
        }
        out.code(-1, b, off, len, nanos);
    }
}
