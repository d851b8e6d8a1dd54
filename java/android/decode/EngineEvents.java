package android.decode;

import java.util.EnumSet;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A session's side of the engine's own events: which parameters turn which
 * events on, whether the engine has said it booted, and the wait for a
 * ready engine. The events themselves travel with the codes (the core hands
 * them to {@link Actions}, the callbacks deliver them in order).
 */
final class EngineEvents {
    /** What awaitReady asks the engine: software handshaking, a parameter every SSI engine has. */
    static final byte[] PROBE = {(byte) 0x9F};

    /** The session's lock. */
    private final Object lock;
    private final Commands commands;
    private final NamedSettings named;
    /** Guarded by lock: a boot-up event came since the session opened. */
    private boolean bootedUp;

    EngineEvents(Object lock, Commands commands, NamedSettings named) {
        this.lock = lock;
        this.commands = commands;
        this.named = named;
    }

    /** An event code read; the caller holds lock. */
    void received(int code) {
        assert Thread.holdsLock(lock);
        if (code == EngineEvent.Kind.BOOT_UP.getCode()) {
            bootedUp = true;
            lock.notifyAll(); // a waiting awaitReady looks again
        }
    }

    /**
     * The three event parameters for the kinds chosen: each on where a kind
     * it turns on is chosen, else off.
     *
     * @throws IllegalArgumentException for {@link EngineEvent.Kind#OTHER}, which no parameter turns on
     */
    static Map<SsiParameter, Integer> settings(EngineEvent.Kind... kinds) {
        EnumSet<EngineEvent.Kind> on = EnumSet.noneOf(EngineEvent.Kind.class);
        for (EngineEvent.Kind k : kinds) {
            if (k == null)
                throw new NullPointerException("event kind");
            if (k == EngineEvent.Kind.OTHER)
                throw new IllegalArgumentException("OTHER is the kind of a code the library does not know: no parameter turns it on");
            on.add(k);
        }
        boolean parameter = on.contains(EngineEvent.Kind.PARAMETER_ENTRY_ERROR) || on.contains(EngineEvent.Kind.PARAMETER_STORED)
                || on.contains(EngineEvent.Kind.DEFAULTS_SET) || on.contains(EngineEvent.Kind.NUMBER_EXPECTED);
        Map<SsiParameter, Integer> values = new LinkedHashMap<>();
        values.put(SsiParameter.DECODE_EVENT, on.contains(EngineEvent.Kind.DECODE) ? 1 : 0);
        values.put(SsiParameter.BOOT_UP_EVENT, on.contains(EngineEvent.Kind.BOOT_UP) ? 1 : 0);
        values.put(SsiParameter.PARAMETER_EVENT, parameter ? 1 : 0);
        return values;
    }

    void set(EngineEvent.Kind... kinds) throws ScanException {
        named.set(settings(kinds));
    }

    /**
     * Returns once the engine showed it is ready: a boot-up event came since
     * the session opened, or it answered a parameter request (a CMD_NAK is
     * an answer too). The request is one command sent again each time its
     * answer timeout passes, so that an answer to any of its sends counts,
     * until the timeout. The sends a booting engine ignored are written off
     * at its boot-up event; without one they stay owed their answers until
     * the write-off time.
     */
    void awaitReady(long timeoutMillis) throws ScanException {
        final long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMillis);
        Commands.Stop stop = new Commands.Stop() {
            @Override
            public boolean now() {
                return bootedUp || System.nanoTime() - deadline >= 0; // asked under lock
            }
        };
        synchronized (lock) {
            if (bootedUp)
                return;
        }
        byte[] answer;
        try {
            answer = commands.run(FamilyProfile.Op.GET_PROPERTIES, () -> ScanNative.getProperties(PROBE.clone()), null,
                    Integer.MAX_VALUE, TimeUnit.MILLISECONDS.toNanos(commands.answerTimeoutMillis()), stop);
        } catch (ScanException e) {
            if (e.getReason() == ScanException.Reason.NAK)
                return; // the engine answered: it listens
            throw e;
        }
        if (answer != null)
            return;
        synchronized (lock) {
            if (bootedUp)
                return;
        }
        throw new ScanException(ScanException.Reason.TIMEOUT, "awaitReady: within " + timeoutMillis
                + " ms the engine sent no boot-up event and answered no parameter request (PARAM_REQUEST 9F, sent every "
                + commands.answerTimeoutMillis() + " ms)");
    }
}
