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
 * Framed, a byte goes through the framing only once no packet that began
 * before it can still be coming; a byte that may begin a packet itself goes
 * through at once (codes are not held back), and when it did begin one the
 * framing is put back as it was before that byte.
 *
 * Framed codes where the session knows what a fresh engine needs: bytes met
 * outside every frame are reported once (NOT_FRAMED, with their first bytes
 * and the fix), on a whole sample of them or on the idle gap after any; then
 * they are only counted as noise.
 */
final class TextLink extends Link {
    /** Default idle gap that ends a line: about 20 characters at 9600 baud. */
    static final long DEFAULT_IDLE_GAP_NANOS = ScanSession.DEFAULT_IDLE_GAP_MS * 1_000_000L;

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
    /** For each length k of a prefix match, the longest proper border of prefix[0..k): where the match goes on after a mismatch. */
    private int[] prefixBorder;
    private int prefixSeen;
    private boolean inFrame;
    /** When the first byte of the line or frame in {@link #unit} came: a line begun before a request was written is no answer to it. */
    private long unitStartNanos;

    // engine packets among the codes (SSI raw mode)
    /** Where engine packets that may still be coming begin: in {@link #unit} (lines) or {@link #recent} (framed). */
    private final PacketStarts starts = new PacketStarts();
    /** unit[1..endScan) holds no CR or LF: where the search for line ends goes on. */
    private int endScan = 1;
    /** A packet found among the codes, handed to the SsiLink. */
    private byte[] packet;
    /** Framed: the latest bytes, recentLen of them; those from {@link #released} on wait for the packets that cover them. */
    private byte[] recent;
    private int recentLen;
    private int released;
    /** The framing (and its frame events) as it was before recent[undoAt] went through it alone (-1: nothing to put back). */
    private int undoAt = -1;
    private int undoPrefixSeen;
    private boolean undoInFrame;
    private int undoUnitLen;
    private long undoNoise;
    private long undoFrameEvents;
    private int undoSampleLen;
    /** Frames ended, given up or restarted so far: a byte that did one of these cannot be put back. */
    private long frameEvents;

    /** Bytes met outside every frame since the last frame began, for the one report. */
    private final byte[] sample = new byte[SAMPLE];
    private int sampleLen;
    private boolean unframedReported;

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

    /** The quiet time that ends a line or gives up a frame, from the next feed or tick on. */
    void setIdleGapNanos(long nanos) {
        idleGapNanos = nanos;
    }

    /**
     * New framing. The same framing again changes nothing; other framing
     * gives up a frame begun under the old one, and a line begun before a
     * change to frames (a line keeps its bytes when lines stay lines: a
     * prefix is stripped only when the line ends). Where frames are read
     * before or after, the search for engine packets starts afresh: the bytes
     * it held back for a packet that may still be coming are given up.
     */
    void setFraming(byte[] newPrefix, byte[] newSuffix) {
        if (java.util.Arrays.equals(prefix, newPrefix) && java.util.Arrays.equals(suffix, newSuffix))
            return;
        boolean wasFramed = framed();
        boolean partial = wasFramed ? inFrame || prefixSeen > 0 || released < recentLen
                : newSuffix.length > 0 && unit.len > 0;
        if (partial) {
            ++counters.partialsGivenUp;
            unit.clear();
        }
        inFrame = false;
        prefixSeen = 0;
        sampleLen = 0;
        prefix = newPrefix.clone();
        suffix = newSuffix.clone();
        prefixBorder = borders(prefix);
        if (wasFramed || framed())
            restartPacketSearch();
    }

    /**
     * The core stops being fed (the session reads decode packets again):
     * what is pending is given up, so that it cannot join the bytes that
     * come when it is fed again.
     */
    void giveUp() {
        if (framed() ? inFrame || prefixSeen > 0 || released < recentLen : unit.len > 0)
            ++counters.partialsGivenUp;
        inFrame = false;
        prefixSeen = 0;
        unit.clear();
        restartPacketSearch();
    }

    private void restartPacketSearch() {
        starts.clear();
        recentLen = 0;
        released = 0;
        undoAt = -1;
        endScan = 1;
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
        return framed() ? inFrame || prefixSeen > 0 || starts.any() || released < recentLen || unframedDue() : unit.len > 0;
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
            if (packets != null) { // no packet that started comes any more
                starts.clear();
                release(recentLen, lastByteNanos, out);
                recentLen = 0;
                released = 0;
                undoAt = -1;
            }
            if (inFrame || prefixSeen > 0)
                ++counters.partialsGivenUp;
            inFrame = false;
            prefixSeen = 0;
            unit.clear();
            reportUnframed(out);
        } else if (packets != null) {
            starts.clear(); // no packet that started comes any more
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
            if (packets != null)
                pushAmongFrames(b, nanos, out);
            else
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
            starts.clear();
            if (b == '\r' || b == '\n')
                deliver(unit.len, nanos, out);
            return;
        }
        int found = starts.track(unit.bytes, unit.len);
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
        starts.clear();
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
            int wait = starts.any() ? starts.oldest() : unit.len;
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
        starts.shift(n);
        endScan = Math.max(1, endScan - n);
    }

    /** Framed SSI raw mode: b to the packet search, and the bytes no packet covers to the framing. */
    private void pushAmongFrames(byte b, long nanos, LinkOut out) {
        if (recent == null) {
            recent = new byte[2 * (255 + 2)];
            packet = new byte[255 + 2];
        }
        if (recentLen == recent.length) { // keep a packet's length of bytes: every live start and held byte lies there
            int drop = recentLen - (255 + 2);
            System.arraycopy(recent, drop, recent, 0, recentLen - drop);
            recentLen -= drop;
            released -= drop;
            undoAt -= drop;
            starts.shift(drop);
        }
        recent[recentLen++] = b;
        int s = starts.track(recent, recentLen);
        if (s >= 0) {
            if (released > s) { // its first byte went through the framing alone
                if (undoAt == s)
                    undo();
                released = s;
            }
            release(s, nanos, out);
            int whole = recentLen - s;
            System.arraycopy(recent, s, packet, 0, whole);
            recentLen = 0;
            released = 0;
            undoAt = -1;
            packets.take(packet, whole, nanos, out);
            return;
        }
        int newest = recentLen - 1;
        int held = starts.any() && starts.oldest() < newest ? starts.oldest() : recentLen;
        if (held == recentLen && starts.any() && released == newest) { // b alone may begin a packet
            undoAt = newest;
            undoPrefixSeen = prefixSeen;
            undoInFrame = inFrame;
            undoUnitLen = unit.len;
            undoNoise = counters.noiseSkipped;
            undoFrameEvents = frameEvents;
            undoSampleLen = sampleLen;
        }
        release(held, nanos, out);
    }

    /** Puts recent[released..to) through the framing. */
    private void release(int to, long nanos, LinkOut out) {
        for (; released < to; ++released)
            pushFramed(recent[released], nanos, out);
    }

    /** The framing as before the byte at undoAt, unless that byte ended or restarted a frame. */
    private void undo() {
        if (frameEvents != undoFrameEvents)
            return;
        prefixSeen = undoPrefixSeen;
        inFrame = undoInFrame;
        unit.len = undoInFrame ? undoUnitLen : 0;
        counters.noiseSkipped = undoNoise;
        sampleLen = undoSampleLen; // a report it made stays made
    }

    private void pushFramed(byte b, long nanos, LinkOut out) {
        if (!inFrame) {
            if (prefix.length > 0) {
                if (matchPrefix(b)) {
                    sampleLen = 0; // those bytes were this prefix
                    startFrame(nanos);
                } else if (framingFix != null && !unframedReported) {
                    if (sampleLen < SAMPLE)
                        sample[sampleLen++] = b;
                    else
                        reportUnframed(out); // a whole sample and still no frame
                }
                return;
            }
            startFrame(nanos);
        }
        unit.add(b);
        if (unit.endsWith(suffix)) {
            ++frameEvents;
            inFrame = false;
            if (unit.overflow)
                ++counters.partialsGivenUp;
            else if (unit.len == suffix.length)
                ++counters.emptyCodes; // a prefix and at once the suffix: no code byte
            else
                code(unit.bytes, 0, unit.len - suffix.length, nanos, out);
            unit.clear();
        } else if (unit.endsWith(prefix)) {
            // a new frame began: the suffix of this one was lost on the way
            ++frameEvents;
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
            ledger.answer(Answer.TEXT, -1, unit.copy(off, len), nanos, out);
            return;
        }
        codeRead(-1, b, off, len, nanos, out);
    }
}
