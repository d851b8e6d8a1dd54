package android.decode;

import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A session's reading mode and repeat window: the engine's settings for
 * each {@link ReadMode} sent by name and read back, and where repeats are
 * kept out, by the engine's same-symbol timeout (89) in the modes that
 * have one or by the session's {@link RepeatFilter} where they have not.
 */
final class ReadModes {
    /** The longest window: the same-symbol timeout's 99 tenths. */
    static final int MAX_WINDOW_MS = 9900;

    /** The session's lock. */
    private final Object lock;
    /** True where the engine takes settings by name (SSI). */
    private final boolean named;
    private final NamedSettings settings;
    /** Guarded by lock: the session's own filter, set here. */
    private final RepeatFilter repeats;
    /** Guarded by lock: the mode last set through this session; null: the engine's own, unknown. */
    private ReadMode mode;
    /** Guarded by lock: the repeat window in ms; -1: never set (the engine's own 89 stays). */
    private int windowMs = -1;

    ReadModes(Object lock, FamilyProfile profile, NamedSettings settings, RepeatFilter repeats) {
        this.lock = lock;
        this.named = profile.has(FamilyProfile.Op.SET_PROPERTIES);
        this.settings = settings;
        this.repeats = repeats;
    }

    ReadMode mode() {
        synchronized (lock) {
            return mode;
        }
    }

    /** The settings of mode m with the repeat window windowMs (-1: the engine's own). */
    static Map<SsiParameter, Integer> settings(ReadMode m, int windowMs) {
        Map<SsiParameter, Integer> values = new LinkedHashMap<>();
        values.put(SsiParameter.TRIGGER_MODE, m.triggerMode);
        values.put(SsiParameter.CONTINUOUS_BAR_CODE_READ, m.continuous);
        if (m.engineSuppresses() && windowMs >= 0)
            values.put(SsiParameter.SAME_SYMBOL_TIMEOUT, SsiSettings.tenths(SsiParameter.SAME_SYMBOL_TIMEOUT, windowMs));
        return values;
    }

    void setMode(ReadMode m) throws ScanException {
        int window;
        synchronized (lock) {
            window = windowMs;
        }
        Map<SsiParameter, Integer> values = settings(m, window);
        synchronized (lock) {
            mode = null; // unknown until the engine confirmed it
            hostWindow();
        }
        settings.set(values);
        confirm(values);
        synchronized (lock) {
            mode = m;
            hostWindow();
        }
    }

    /**
     * The window from now on: sent to the engine as its same-symbol timeout
     * where the mode has one, kept by the session where it has not or the
     * engine is of another family; both while the mode is not known.
     */
    void setWindow(int ms) throws ScanException {
        if (ms < 0 || ms > MAX_WINDOW_MS)
            throw new IllegalArgumentException("repeat window " + ms + " ms is out of range 0 to " + MAX_WINDOW_MS);
        ReadMode m = mode();
        if (named && (m == null || m.engineSuppresses()))
            settings.setMillis(SsiParameter.SAME_SYMBOL_TIMEOUT, ms);
        synchronized (lock) {
            windowMs = ms;
            hostWindow();
        }
    }

    /** The caller holds lock. */
    private void hostWindow() {
        assert Thread.holdsLock(lock);
        boolean host = windowMs > 0 && (!named || mode == null
                || !mode.engineSuppresses());
        repeats.setWindowNanos(host ? TimeUnit.MILLISECONDS.toNanos(windowMs) : 0);
    }

    private void confirm(Map<SsiParameter, Integer> sent) throws ScanException {
        SsiParameter[] ps = sent.keySet().toArray(new SsiParameter[0]);
        Map<SsiParameter, Integer> back = settings.get(ps);
        StringBuilder differ = new StringBuilder();
        for (Map.Entry<SsiParameter, Integer> e : sent.entrySet()) {
            Integer got = back.get(e.getKey());
            if (!e.getValue().equals(got))
                differ.append(differ.length() == 0 ? "" : ", ").append(e.getKey()).append(" sent ").append(e.getValue())
                        .append(", read back ").append(got == null ? "nothing (the engine does not know it)" : got);
        }
        if (differ.length() > 0)
            throw new ScanException(ScanException.Reason.NOT_CONFIRMED, "setReadMode: " + differ);
    }
}
