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

    /** Bytes outside every frame shown in the report. */
    static final int SAMPLE = 16;

    // settings, changed in place: a setting never costs what the core knows
    private long idleGapNanos = DEFAULT_IDLE_GAP_NANOS;
    private byte[] prefix;
    private byte[] suffix;
    /** What a fresh engine needs so that its codes come framed; null: no report of unframed bytes. */
    private String framingFix;

    private final SsiLink packets;
    private final Buffer unit = new Buffer();
    private int prefixSeen;
    private boolean inFrame;

    /** Bytes met outside every frame since the last frame began, for the one report. */
    private final byte[] sample = new byte[SAMPLE];
    private int sampleLen;
    private boolean unframedReported;

    TextLink(Ledger ledger, Counters counters, byte[] prefix, byte[] suffix, SsiLink packets) {
        super(ledger, counters);
        this.prefix = prefix.clone();
        this.suffix = suffix.clone();
        this.packets = packets;
    }

    /** The quiet time that ends a line or gives up a frame, from the next feed or tick on. */
    void setIdleGapNanos(long nanos) {
        idleGapNanos = nanos;
    }

    /**
     * New framing. The same framing again changes nothing; other framing
     * gives up a frame begun under the old one (a line keeps its bytes: a
     * prefix is stripped only when the line ends).
     */
    void setFraming(byte[] newPrefix, byte[] newSuffix) {
        if (java.util.Arrays.equals(prefix, newPrefix) && java.util.Arrays.equals(suffix, newSuffix))
            return;
        if (framed() && (inFrame || prefixSeen > 0)) {
            ++counters.partialsGivenUp;
            unit.clear();
        }
        inFrame = false;
        prefixSeen = 0;
        sampleLen = 0;
        prefix = newPrefix.clone();
        suffix = newSuffix.clone();
    }

    /**
     * Framed codes: bytes that never frame as the prefix and suffix are
     * reported once through {@link LinkOut#report} naming fix (what a fresh
     * engine of the family needs), then only counted. Null: not reported.
     */
    void setFramingFix(String fix) {
        framingFix = fix;
    }

    private boolean framed() {
        return suffix.length > 0;
    }

    @Override
    boolean pending() {
        return framed() ? inFrame || prefixSeen > 0 || unframedDue() : unit.len > 0;
    }

    /** Unframed bytes wait for their report. */
    private boolean unframedDue() {
        return framingFix != null && !unframedReported && sampleLen > 0;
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
            reportUnframed(out);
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
                if (matchPrefix(b)) {
                    sampleLen = 0; // those bytes were this prefix
                    startFrame();
                } else if (framingFix != null && !unframedReported) {
                    if (sampleLen < SAMPLE)
                        sample[sampleLen++] = b;
                    else
                        reportUnframed(out); // a whole sample and still no frame
                }
                return;
            }
            startFrame();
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
            startFrame();
        }
    }

    /** Advances the prefix match over b; true when the whole prefix was seen. */
    private boolean matchPrefix(byte b) {
        if (b == prefix[prefixSeen]) {
            ++prefixSeen;
        } else {
            counters.noiseSkipped += prefixSeen + (b == prefix[0] ? 0 : 1);
            prefixSeen = b == prefix[0] ? 1 : 0;
        }
        if (prefixSeen < prefix.length)
            return false;
        prefixSeen = 0;
        return true;
    }

    /** The first time unframed bytes came: onError with what they were and the fix. */
    private void reportUnframed(LinkOut out) {
        if (!unframedDue())
            return;
        unframedReported = true;
        out.report(new ScanException(ScanException.Reason.NOT_FRAMED,
                "bytes that are not framed as the session expects came on the data port (first bytes: "
                        + hex(sample, 0, sampleLen) + "): the engine most likely sends bare codes, as it does until its"
                        + " defaults are set; call " + framingFix + ", or tell the session the engine's framing with setFraming"));
        sampleLen = 0;
    }

    private void startFrame() {
        inFrame = true;
        unit.clear();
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
        if (ledger.textOwed()) {
            ledger.answer(Answer.TEXT, -1, unit.copy(off, len), nanos, out);
            return;
        }
        out.code(-1, b, off, len, nanos);
    }
}
