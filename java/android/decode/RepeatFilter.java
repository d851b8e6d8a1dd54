package android.decode;

/**
 * Repeats the session leaves out itself: a code with the same bytes and the
 * same code type as the last code let through, read less than the window
 * after it, is a repeat. The window counts from the code let through, so the
 * same code held in view is delivered once per window; another code in
 * between ends the run (the same code after it is new again). No threads,
 * no locks, no clock: the caller passes each code's time and serialises the
 * calls (the session's lock).
 */
final class RepeatFilter {
    /** 0: off, every code passes and nothing is kept. */
    private long windowNanos;
    private byte[] last = new byte[64];
    private int lastLen = -1;
    private int lastType;
    private long lastNanos;

    /** The window from the next code on; 0 turns suppression off and forgets the last code. */
    void setWindowNanos(long nanos) {
        windowNanos = nanos;
        if (nanos == 0)
            lastLen = -1;
    }

    long windowNanos() {
        return windowNanos;
    }

    /**
     * The code bytes[off..off+len) of codeType (-1: none) read at nanos.
     *
     * @return true when it repeats the last code let through within the window: leave it out
     */
    boolean repeat(int codeType, byte[] bytes, int off, int len, long nanos) {
        if (windowNanos == 0)
            return false;
        if (lastLen == len && lastType == codeType && nanos - lastNanos < windowNanos && same(bytes, off, len))
            return true;
        if (last.length < len)
            last = new byte[Math.max(len, last.length * 2)];
        System.arraycopy(bytes, off, last, 0, len);
        lastLen = len;
        lastType = codeType;
        lastNanos = nanos;
        return false;
    }

    private boolean same(byte[] bytes, int off, int len) {
        for (int i = 0; i < len; ++i)
            if (bytes[off + i] != last[i])
                return false;
        return true;
    }
}
