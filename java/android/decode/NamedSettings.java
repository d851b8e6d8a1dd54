package android.decode;

import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A session's SSI parameters by name: values checked, then sent in as few
 * setProperties as packets allow; values asked for and read back from the
 * engine's PARAM_SEND answer; and the settings the session reads by kept in
 * step with what the engine was told (code identifier 2D = AIM and the
 * session's AIM prefix parsing, decode data packets EE and how the session
 * reads them, escape characters E9 = ECI and how codes read as text). The encoding is {@link SsiSettings}'s; the sending is the
 * session's commands.
 *
 * Holds no state of its own: what it follows goes into the {@link Session}'s
 * settings, under the session's own rules.
 */
final class NamedSettings {
    static final int CODE_ID = 0x2D;
    static final int PACKETS = 0xEE;
    static final int ESCAPES = 0xE9;

    private final Session s;

    NamedSettings(Session s) {
        this.s = s;
    }

    void set(Map<SsiParameter, Integer> values) throws ScanException {
        send(SsiSettings.setCommands(values));
    }

    /** Number/value pairs, one setProperties each, the session following what they set. */
    void send(List<byte[]> sends) throws ScanException {
        for (byte[] pairs : sends) {
            setRaw(pairs);
            follow(SsiSettings.parsePairs(pairs));
        }
    }

    /** One setProperties as the app wrote it; the session's reading stays as it is. */
    void setRaw(final byte[] pairs) throws ScanException {
        s.run(FamilyProfile.Op.SET_PROPERTIES, () -> ScanNative.setProperties(pairs));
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
        return s.run(FamilyProfile.Op.GET_PROPERTIES, () -> ScanNative.getProperties(numbers));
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

    /** What the engine was told that changes how the session reads. */
    private void follow(Map<Integer, Integer> set) {
        Integer codeId = set.get(CODE_ID);
        if (codeId != null)
            s.setAimIdPrefixes(codeId == 1);
        Integer packets = set.get(PACKETS);
        if (packets != null)
            s.setDecodePackets(packets == 1);
        Integer escapes = set.get(ESCAPES);
        if (escapes != null)
            s.setEciTransmission(escapes == 1);
    }
}
