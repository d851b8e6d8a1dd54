package android.decode;

/**
 * An SSI engine's data port: decode data as packets ({@link SsiLink}) or as
 * bare codes among the answer packets ({@link TextLink} over the same
 * SsiLink), whichever the engine sends now ({@link EngineState#packets()}).
 * The switch comes at the byte where the state changes, the end of the
 * CMD_ACK that answers the engine's EE setting: the bytes after it, in the
 * same read too, go to the other core.
 *
 * <ul>
 * <li>To packets: the bare code begun before is given up (it cannot join
 *     what comes as packets).</li>
 * <li>To bare codes: bytes the packet core held after the answer go through
 *     the bare-code core, in their order.</li>
 * </ul>
 */
final class SsiPort extends Link {
    private final SsiLink packets;
    private final TextLink raw;
    /** The core fed now: packets or raw, as {@link #packetsActive} says. */
    private Link active;
    private boolean packetsActive;
    private byte[] rest;

    SsiPort(Ledger ledger, Counters counters, SsiLink packets, TextLink raw) {
        super(ledger, counters);
        this.packets = packets;
        this.raw = raw;
        packetsActive = ledger.engine.packets();
        active = packetsActive ? packets : raw;
    }

    /** The bare-code core (framing, idle gap). */
    TextLink raw() {
        return raw;
    }

    /** The packet core (packet gap). */
    SsiLink packets() {
        return packets;
    }

    /** The core fed now. */
    Link active() {
        return active;
    }

    /**
     * The app says how the engine sends decode data (the engine was set
     * outside the session): from the next byte on. Bytes the packet core
     * holds stay there.
     */
    void setPackets(boolean p) {
        ledger.engine.set(EngineState.PACKETS, p ? 1 : 0);
        follow(lastByteNanos, null);
    }

    @Override
    boolean pending() {
        return active.pending();
    }

    @Override
    long quietDeadline(long quietFrom) {
        return active.quietDeadline(quietFrom);
    }

    @Override
    void expire(long now, long waitStart, LinkOut out) {
        active.expire(now, waitStart, out);
        follow(active.lastByteNanos, out);
    }

    @Override
    void push(byte b, long nanos, LinkOut out) {
        active.lastByteNanos = nanos;
        active.push(b, nanos, out);
        follow(nanos, out);
    }

    @Override
    void afterFeed(long now, LinkOut out) {
        active.afterFeed(now, out);
    }

    /** Switches to the core the engine state says, handing over what the packet core held when out is given. */
    private void follow(long nanos, LinkOut out) {
        if (ledger.engine.packets() == packetsActive)
            return;
        packetsActive = !packetsActive;
        Link before = active;
        active = packetsActive ? packets : raw;
        active.lastByteNanos = before.lastByteNanos;
        if (packetsActive) {
            raw.giveUp(); // not fed until raw mode comes back: nothing of now may join that
            return;
        }
        if (out == null)
            return;
        if (rest == null)
            rest = new byte[255 + 2];
        int n = packets.handOver(rest);
        if (n == 0)
            return;
        byte[] held = new byte[n];
        System.arraycopy(rest, 0, held, 0, n);
        for (byte b : held)
            push(b, nanos, out);
    }
}
