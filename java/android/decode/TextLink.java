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
 * line: given an {@link SsiLink}, a line that starts like an engine packet
 * and is one whole packet with a good checksum goes to it instead (a CR or
 * LF inside such a packet does not end it).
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
        unit.add(b);
        if (packets != null && SsiLink.plausibleStart(unit.bytes, Math.min(unit.len, 3))) {
            int whole = unit.len >= 3 ? SsiLink.wholeLength(unit.bytes) : Integer.MAX_VALUE;
            if (unit.len == whole && SsiLink.wholePacket(unit.bytes, unit.len)) {
                packets.take(unit.bytes, whole, nanos, out);
                unit.clear();
                return;
            }
            if (unit.len < whole)
                return;
        }
        if (b == '\r' || b == '\n')
            deliver(unit.len - 1, nanos, out);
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
        int start = 0;
        if (prefix.length > 0 && n >= prefix.length) {
            start = prefix.length;
            for (int i = 0; i < prefix.length; ++i)
                if (unit.bytes[i] != prefix[i])
                    start = 0;
        }
        if (unit.overflow)
            ++counters.partialsGivenUp;
        else if (n > start)
            code(unit.bytes, start, n - start, nanos, out);
        unit.clear();
    }

    private void code(byte[] b, int off, int len, long nanos, LinkOut out) {
        if (ledger.textOwed(unitStartNanos)) {
            ledger.answer(Ledger.TEXT, -1, unit.copy(off, len), nanos, out);
            return;
        }
        out.code(-1, b, off, len, nanos);
    }
}
