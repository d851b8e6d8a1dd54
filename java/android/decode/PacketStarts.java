package android.decode;

import java.util.Arrays;

/**
 * Where SSI engine packets may begin in a run of bytes that also holds
 * other things (bare codes, frames): every position whose bytes so far can
 * begin an engine packet and whose length is not reached yet, oldest first.
 * Fed one byte at a time, it says when a whole packet with a good checksum
 * ends at that byte. A position lives at most one packet's length (257
 * bytes), and most die at the byte after them (no engine opcode), so the
 * list stays short. No state beyond the positions: the bytes are the
 * caller's.
 */
final class PacketStarts {
    private int[] at = new int[8];
    private int count;

    /**
     * b[len-1] came. Keeps the positions that can still begin a packet, adds
     * len-1 when it can begin one, and returns where a whole packet with a
     * good checksum that ends at b[len-1] begins, or -1.
     */
    int track(byte[] b, int len) {
        int kept = 0;
        int found = -1;
        for (int i = 0; i < count; ++i) {
            int s = at[i];
            int have = len - s;
            if (!SsiLink.plausibleStart(b, s, Math.min(have, 3)))
                continue;
            if (have < (b[s] & 0xFF) + 2)
                at[kept++] = s;
            else if (found < 0 && SsiLink.wholePacket(b, s, have))
                found = s;
        }
        count = kept;
        if (found < 0 && SsiLink.plausibleStart(b, len - 1, 1)) {
            if (count == at.length)
                at = Arrays.copyOf(at, 2 * count);
            at[count++] = len - 1;
        }
        return found;
    }

    /** A packet may still be coming. */
    boolean any() {
        return count > 0;
    }

    /** Where the oldest packet that may still be coming begins; only while {@link #any()}. */
    int oldest() {
        return at[0];
    }

    /** No packet that began is coming any more. */
    void clear() {
        count = 0;
    }

    /** The caller dropped the first n bytes of its run. */
    void shift(int n) {
        for (int i = 0; i < count; ++i)
            at[i] -= n;
    }
}
