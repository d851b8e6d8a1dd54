package android.decode;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.Reader;
import java.io.StringWriter;
import java.io.Writer;
import java.text.ParseException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * An SSI engine's settings kept as text, for one terminal to pass to many:
 * {@code name = value} lines, one parameter each, by the names of
 * {@link SsiParameter} in lower case ({@code trigger_mode = host}), with the
 * values {@code scanctl ssi set} takes (a value's name such as {@code on} or
 * {@code presentation}, a number, {@code 0x} hex, seconds such as
 * {@code 2.5s} for tenths). {@code #} starts a comment, on a line of its own
 * or after a value. {@code raw N} (0 to 255) sends a value the table does not
 * give, as it is: {@link ScanSession#readProfile} writes it for a value the
 * engine holds outside the table (the library's own defaults set
 * {@code beeper_volume} to 8).
 *
 * <pre>{@code
 * ScanProfile p = ScanProfile.parse(new FileReader(file));  // every line checked; nothing sent yet
 * session.applyProfile(p);                                   // sent, read back, confirmed
 * session.readProfile().write(writer);                       // this engine's settings as a profile
 * }</pre>
 *
 * Immutable. docs/profiles.md describes the format.
 */
public final class ScanProfile {
    private final Map<SsiParameter, Integer> values;
    private final Set<SsiParameter> raw;

    private ScanProfile(Map<SsiParameter, Integer> values, Set<SsiParameter> raw) {
        this.values = Collections.unmodifiableMap(values);
        this.raw = raw;
    }

    /**
     * Reads a profile and checks every line: a name the table has, once, and
     * a value it takes.
     *
     * @param in the text; read to its end, not closed
     * @return the profile, its settings in the file's order
     * @throws ParseException for a bad file: the message names every bad line
     *     and why ({@code line 3: trigger_mode = 5: trigger_mode takes level
     *     (0), presentation (7), host (8)}), one a line;
     *     {@link ParseException#getErrorOffset()} is the first bad line's
     *     number (from 1)
     * @throws IOException when reading fails
     */
    public static ScanProfile parse(Reader in) throws IOException, ParseException {
        BufferedReader r = new BufferedReader(in);
        Map<SsiParameter, Integer> values = new LinkedHashMap<>();
        Map<SsiParameter, Integer> lines = new LinkedHashMap<>();
        Set<SsiParameter> raw = EnumSet.noneOf(SsiParameter.class);
        List<String> errors = new ArrayList<>();
        int first = 0;
        int number = 0;
        for (String line; (line = r.readLine()) != null;) {
            number++;
            String why = parseLine(line, number, values, lines, raw);
            if (why != null) {
                errors.add("line " + number + ": " + why);
                if (first == 0)
                    first = number;
            }
        }
        if (!errors.isEmpty()) {
            StringBuilder message = new StringBuilder();
            for (String e : errors)
                message.append(message.length() == 0 ? "" : "\n").append(e);
            throw new ParseException(message.toString(), first);
        }
        return new ScanProfile(values, raw);
    }

    // null when the line is good (its setting taken), else why not
    private static String parseLine(String line, int number, Map<SsiParameter, Integer> values,
            Map<SsiParameter, Integer> lines, Set<SsiParameter> raw) {
        int hash = line.indexOf('#');
        String text = (hash >= 0 ? line.substring(0, hash) : line).trim();
        if (text.isEmpty())
            return null;
        int eq = text.indexOf('=');
        if (eq < 0)
            return "'" + text + "' is not name = value";
        String name = text.substring(0, eq).trim();
        String value = text.substring(eq + 1).trim();
        SsiParameter p = byName(name);
        if (p == null)
            return "'" + name + "' is not a parameter name";
        if (lines.containsKey(p))
            return SettingText.name(p) + " is set on line " + lines.get(p) + " already";
        if (value.isEmpty())
            return SettingText.name(p) + " has no value";
        int v;
        boolean asIs = value.regionMatches(true, 0, "raw", 0, 3) && value.length() > 3
                && Character.isWhitespace(value.charAt(3));
        if (asIs) {
            v = SettingText.number(value.substring(3).trim());
            if (v < 0 || v > 0xFF)
                return SettingText.name(p) + " = " + value + ": a raw value is a byte, 0 to 255";
        } else {
            try {
                v = SettingText.parse(p, value);
            } catch (IllegalArgumentException e) {
                return SettingText.name(p) + " = " + value + ": " + e.getMessage();
            }
        }
        values.put(p, v);
        lines.put(p, number);
        if (asIs)
            raw.add(p);
        return null;
    }

    // the table's names only (any case), as scanctl takes them
    private static SsiParameter byName(String name) {
        for (SsiParameter p : SsiParameter.values())
            if (p.name().equalsIgnoreCase(name))
                return p;
        return null;
    }

    /**
     * The engine's values as a profile: values the table gives as they are,
     * others as {@code raw}.
     */
    static ScanProfile of(Map<SsiParameter, Integer> engine) {
        Set<SsiParameter> raw = EnumSet.noneOf(SsiParameter.class);
        for (Map.Entry<SsiParameter, Integer> e : engine.entrySet()) {
            try {
                SsiSettings.check(e.getKey(), e.getValue());
            } catch (IllegalArgumentException notInTable) {
                raw.add(e.getKey());
            }
        }
        return new ScanProfile(new LinkedHashMap<>(engine), raw);
    }

    /**
     * The settings.
     *
     * @return parameter to value, in the file's order; not modifiable
     */
    public Map<SsiParameter, Integer> getValues() {
        return values;
    }

    /**
     * Whether a value is sent as it is ({@code raw N}), unchecked against the table.
     *
     * @param p a parameter
     * @return true for a raw value; false for a checked one or a parameter the profile lacks
     */
    public boolean isRaw(SsiParameter p) {
        return raw.contains(p);
    }

    /**
     * Writes the text form, which {@link #parse} reads back to an equal
     * profile: a comment line, then one {@code name = value} line a setting,
     * in order; a raw value with a comment saying what the table gives.
     *
     * @param out where to write; not flushed or closed
     * @throws IOException when writing fails
     */
    public void write(Writer out) throws IOException {
        out.write("# SSI engine settings: name = value (docs/profiles.md)\n");
        for (Map.Entry<SsiParameter, Integer> e : values.entrySet()) {
            SsiParameter p = e.getKey();
            out.write(SettingText.name(p));
            out.write(" = ");
            if (raw.contains(p)) {
                out.write("raw " + e.getValue());
                out.write("  # not a value of the table: " + SettingText.name(p) + " takes " + SettingText.takes(p));
            } else {
                out.write(SettingText.format(p, e.getValue()));
            }
            out.write('\n');
        }
    }

    /**
     * The text form, as {@link #write} writes it.
     *
     * @return the profile's text
     */
    @Override
    public String toString() {
        StringWriter w = new StringWriter();
        try {
            write(w);
        } catch (IOException cannot) {
            throw new AssertionError(cannot);
        }
        return w.toString();
    }

    /**
     * Same settings, values and raw marks; the order does not count.
     *
     * @param o another object
     * @return true for a profile with the same settings
     */
    @Override
    public boolean equals(Object o) {
        return o instanceof ScanProfile && values.equals(((ScanProfile) o).values) && raw.equals(((ScanProfile) o).raw);
    }

    /**
     * A hash of the settings, in line with {@link #equals}.
     *
     * @return the hash
     */
    @Override
    public int hashCode() {
        return values.hashCode() * 31 + raw.hashCode();
    }

    // ---- with a session ------------------------------------------------------------------------

    /**
     * Sends the settings in as few setProperties as whole pairs within a
     * packet allow, then reads them back and refuses a difference.
     */
    void applyTo(NamedSettings named) throws ScanException {
        if (values.isEmpty())
            throw new IllegalArgumentException("the profile holds no setting");
        named.send(SsiSettings.pairCommands(values, SsiSettings.MAX_COMMAND_BYTES));
        SsiParameter[] ps = values.keySet().toArray(new SsiParameter[0]);
        Map<SsiParameter, Integer> back = named.get(ps);
        StringBuilder differ = new StringBuilder();
        for (SsiParameter p : ps) {
            Integer v = back.get(p);
            if (!values.get(p).equals(v))
                differ.append(differ.length() == 0 ? "" : "; ").append(SettingText.name(p)).append(' ')
                        .append(v == null ? "not answered" : "is " + v + ", not " + values.get(p));
        }
        if (differ.length() > 0)
            throw new ScanException(ScanException.Reason.NOT_CONFIRMED,
                    "the engine's values read back differ from the profile: " + differ);
    }

    /** The engine's values of the parameters (the whole table when none are named). */
    static ScanProfile readFrom(NamedSettings named, SsiParameter... ps) throws ScanException {
        return of(named.get(ps.length == 0 ? SsiParameter.values() : ps));
    }
}
