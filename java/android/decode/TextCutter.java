package android.decode;

/**
 * Codes that come as plain bytes, in one of two ways:
 *
 * - framed (a suffix is set): each code sits between a prefix and a suffix,
 *   as menu-command and DM30 engines send them; bytes outside a frame are
 *   skipped, a frame whose suffix does not come within the idle gap is given
 *   up, prefix and suffix are stripped;
 * - lines (no suffix): a code is the bytes up to a CR or LF, or up to an
 *   idle gap after its last byte; empty lines are skipped and a leading
 *   prefix, if one is set, is stripped.
 *
 * SSI engines in raw mode still answer commands with SSI packets on the same
 * line: given an {@link SsiCutter}, a line that starts like an engine packet
 * and is one whole packet with a good checksum goes to it instead (a CR or
 * LF inside such a packet does not end it).
 */
final class TextCutter extends Cutter {
    private final byte[] prefix;
    private final byte[] suffix;
    private final SsiCutter ssi;
    private final Buffer unit = new Buffer();
    private int prefixSeen;
    private boolean inFrame;

    TextCutter(long gapNanos, byte[] prefix, byte[] suffix, SsiCutter ssi) {
        super(gapNanos);
        this.prefix = prefix.clone();
        this.suffix = suffix.clone();
        this.ssi = ssi;
    }

    private boolean framed() {
        return suffix.length > 0;
    }

    @Override
    boolean pending() {
        return framed() ? inFrame || prefixSeen > 0 : unit.len > 0;
    }

    @Override
    boolean needsIdleTimer() {
        return !framed();
    }

    @Override
    void idle(long nanos, Events ev) {
        if (framed()) {
            if (inFrame || prefixSeen > 0)
                ++abandoned;
            inFrame = false;
            prefixSeen = 0;
            unit.clear();
        } else if (unit.len > 0) {
            deliver(unit.len, lastByteNanos, ev);
        }
    }

    @Override
    void push(byte b, long nanos, Events ev) {
        if (framed()) {
            pushFramed(b, nanos, ev);
            return;
        }
        unit.add(b);
        if (ssi != null && SsiCutter.plausibleStart(unit.bytes, Math.min(unit.len, 3))) {
            int whole = unit.len >= 3 ? SsiCutter.wholeLength(unit.bytes, unit.len) : Integer.MAX_VALUE;
            if (unit.len == whole && SsiCutter.wholePacket(unit.bytes, unit.len)) {
                ssi.take(unit.bytes, whole, nanos, ev);
                unit.clear();
                return;
            }
            if (unit.len < whole)
                return;
        }
        if (b == '\r' || b == '\n')
            deliver(unit.len - 1, nanos, ev);
    }

    private void pushFramed(byte b, long nanos, Events ev) {
        if (!inFrame) {
            if (prefixSeen < prefix.length) {
                if (b == prefix[prefixSeen]) {
                    ++prefixSeen;
                } else {
                    skipped += prefixSeen + (b == prefix[0] ? 0 : 1);
                    prefixSeen = b == prefix[0] ? 1 : 0;
                }
                if (prefixSeen < prefix.length)
                    return;
                prefixSeen = 0;
                inFrame = true;
                unit.clear();
                return;
            }
            inFrame = true;
            unit.clear();
        }
        unit.add(b);
        if (unit.endsWith(suffix)) {
            inFrame = false;
            if (unit.overflow)
                ++abandoned;
            else
                ev.code(-1, unit.bytes, 0, unit.len - suffix.length, nanos);
            unit.clear();
        }
    }

    /** Delivers the first n bytes of the line (a terminator after them is dropped). */
    private void deliver(int n, long nanos, Events ev) {
        int start = 0;
        if (prefix.length > 0 && n >= prefix.length) {
            start = prefix.length;
            for (int i = 0; i < prefix.length; ++i)
                if (unit.bytes[i] != prefix[i])
                    start = 0;
        }
        if (unit.overflow)
            ++abandoned;
        else if (n > start)
            ev.code(-1, unit.bytes, start, n - start, nanos);
        unit.clear();
    }
}
