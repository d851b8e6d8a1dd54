package android.decode;

import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A session's SSI parameters by name: values checked, then sent in as few
 * setProperties as packets allow; values asked for and read back from the
 * engine's PARAM_SEND answer. A send that changes what the data port
 * carries (the table's port settings: EE, 2D, 5E, E9) registers the state it
 * brings with its command; the {@link Ledger} switches the cores at the
 * engine's CMD_ACK. The encoding is {@link SsiSettings}'s; the sending is
 * the session's commands. Holds no state of its own.
 */
final class NamedSettings {
    private final Commands commands;

    NamedSettings(Commands commands) {
        this.commands = commands;
    }

    void set(Map<SsiParameter, Integer> values) throws ScanException {
        send(SsiSettings.setCommands(values));
    }

    /** Number/value pairs, one setProperties each. */
    void send(List<byte[]> sends) throws ScanException {
        for (byte[] pairs : sends)
            setRaw(pairs);
    }

    /**
     * One setProperties as the app wrote it (or as the named setters cut
     * it). The settings among the pairs that change what the data port
     * carries switch the session's reading where the engine's CMD_ACK ends.
     */
    void setRaw(final byte[] pairs) throws ScanException {
        int[] brought = EngineState.brought(SsiSettings.parsePairs(pairs));
        commands.run(FamilyProfile.Op.SET_PROPERTIES, () -> ScanNative.setProperties(pairs),
                brought == null ? null : new int[][] {brought});
    }

    Map<SsiParameter, Integer> get(SsiParameter... ps) throws ScanException {
        Map<Integer, Integer> answered = new LinkedHashMap<>();
        for (byte[] numbers : SsiSettings.requestCommands(ps))
            answered.putAll(SsiSettings.parseAnswer(getRaw(numbers)));
        Map<SsiParameter, Integer> out = new LinkedHashMap<>();
        for (SsiParameter p : ps) {
            Integer v = answered.get(p.getNumberValue());
            if (v != null)
                out.put(p, v);
        }
        return out;
    }

    byte[] getRaw(final byte[] numbers) throws ScanException {
        return commands.run(FamilyProfile.Op.GET_PROPERTIES, () -> ScanNative.getProperties(numbers), null);
    }

    void enable(boolean on, SsiParameter... symbologies) throws ScanException {
        Map<SsiParameter, Integer> values = new LinkedHashMap<>();
        for (SsiParameter p : symbologies) {
            if (!p.isSymbology())
                throw new IllegalArgumentException(p + " is not a symbology");
            values.put(p, on ? 1 : 0);
        }
        set(values);
    }

    void setMillis(SsiParameter p, int ms) throws ScanException {
        set(Collections.singletonMap(p, SsiSettings.tenths(p, ms)));
    }
}
