package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * SSI parameters by name without natives or threads: numbers written and
 * read in every prefix notation (the edges of each range), values refused
 * before anything is sent, commands cut to fit a packet, and a PARAM_SEND
 * answer split over continuation packets read back through the protocol
 * core.
 */
public final class SsiSettingsTest {
    public static void main(String[] args) {
        numbers();
        generatedNames();
        answers();
        refusals();
        edges();
        commands();
        answerOverContinuationPackets();
        check.finish();
    }

    static byte[] bytes(String hex) {
        String[] parts = hex.trim().isEmpty() ? new String[0] : hex.trim().split(" +");
        byte[] b = new byte[parts.length];
        for (int i = 0; i < parts.length; ++i)
            b[i] = (byte) Integer.parseInt(parts[i], 16);
        return b;
    }

    static String h(byte[] b) {
        return Link.hex(b, 0, b.length);
    }

    // number, bytes as sent ("" where no notation writes it)
    static final Object[][] NUMBERS = {
        {0, "00"}, {0xEF, "ef"}, {0xF0, ""}, {0xFF, ""},
        {256, "f0 00"}, {256 + 0xEF, "f0 ef"}, {256 + 0xF0, ""},
        {512, "f1 00"}, {649, "f1 89"}, {512 + 0xEF, "f1 ef"}, {512 + 0xF0, ""},
        {768, "f2 00"}, {768 + 0xEF, "f2 ef"}, {768 + 0xF0, ""}, {1023, ""},
        {1024, "f8 04 00"}, {1254, "f8 04 e6"}, {1906, "f8 07 72"}, {0xFFFF, "f8 ff ff"},
        {0x10000, ""}, {-1, ""},
    };

    static void numbers() {
        System.out.println("== parameter numbers written and read back");
        for (Object[] row : NUMBERS) {
            int n = (Integer) row[0];
            String want = (String) row[1];
            String got;
            try {
                got = h(SsiSettings.encodeNumber(n));
            } catch (IllegalArgumentException e) {
                got = "";
            }
            check.that(got.equals(want), n + " -> [" + got + "], want [" + want + "]");
            if (!want.isEmpty()) {
                byte[] b = bytes(want);
                int len = SsiSettings.numberLength(b, 0, b.length);
                check.that(len == b.length && SsiSettings.readNumber(b, 0, len) == n, "[" + want + "] reads back as " + n);
                if (b.length > 1)
                    check.that(SsiSettings.numberLength(b, 0, b.length - 1) == 0, "[" + want + "] cut short by a byte is no number");
            }
        }
    }

    static void generatedNames() {
        System.out.println("== the generated enum");
        Object[][] fixed = {
            {SsiParameter.CODE_128, "08"}, {SsiParameter.UPC_A, "01"}, {SsiParameter.EAN_13, "03"},
            {SsiParameter.CODE_39, "00"}, {SsiParameter.INTERLEAVED_2_OF_5, "06"}, {SsiParameter.DATA_MATRIX, "f0 24"},
            {SsiParameter.QR_CODE, "f0 25"}, {SsiParameter.PDF417, "0f"}, {SsiParameter.AZTEC, "f1 3e"},
            {SsiParameter.GS1_DATABAR_OMNIDIRECTIONAL, "f0 52"}, {SsiParameter.DECODE_SESSION_TIMEOUT, "88"},
            {SsiParameter.SAME_SYMBOL_TIMEOUT, "89"}, {SsiParameter.TRIGGER_MODE, "8a"},
            {SsiParameter.TRANSMIT_CODE_ID, "2d"}, {SsiParameter.DECODE_DATA_PACKET_FORMAT, "ee"},
            {SsiParameter.SOFTWARE_HANDSHAKING, "9f"}, {SsiParameter.TRANSMIT_NO_READ, "5e"},
            {SsiParameter.IGNORE_CODE_128_FNC4, "f8 04 e6"},
        };
        for (Object[] row : fixed)
            check.that(h(((SsiParameter) row[0]).getNumber()).equals(row[1]), row[0] + " is sent as " + row[1]);
        check.that(SsiParameter.DECODE_SESSION_TIMEOUT.getDefault() == 99 && SsiParameter.TRIGGER_MODE.getDefault() == -1
                && SsiParameter.CODE_39.getDefault() == -1 && SsiParameter.CODE_128.getDefault() == 1,
                "defaults: 99, unknown (-1) where sources differ or are silent, 1 for Code 128");
        for (SsiParameter p : SsiParameter.values()) {
            byte[] b = p.getNumber();
            if (!Arrays.equals(b, SsiSettings.encodeNumber(p.getNumberValue())))
                check.that(false, p + ": its bytes and its number disagree");
        }
        check.that(SsiParameter.forName("qr_code") == SsiParameter.QR_CODE && SsiParameter.forNumber(1254) == SsiParameter.IGNORE_CODE_128_FNC4
                && SsiParameter.forName("no_such") == null, "looked up by name and by number");
        check.that(SsiParameter.TRIGGER_MODE.getChoices().toString().equals("{0=level, 7=presentation, 8=host}"),
                "a choice names its values: " + SsiParameter.TRIGGER_MODE.getChoices());
        check.that(SsiParameter.TRIGGER_MODE.describe(8).equals("host") && SsiParameter.CODE_39.describe(0).equals("off")
                && SsiParameter.DECODE_SESSION_TIMEOUT.describe(25).equals("2.5 s") && SsiParameter.TRIGGER_MODE.describe(5).equals("5"),
                "values as text: host, off, 2.5 s, 5");
    }

    static void answers() {
        System.out.println("== PARAM_SEND answers read back");
        String[][] rows = {
            {"8a 08", "{138=8}"},
            {"f0 24 01 00 00", "{292=1, 0=0}"},
            {"f8 04 e6 00", "{1254=0}"},
            {"f8 00 8a 07", "{138=7}"},                 // a short number in the long notation
            {"f4 f1 37 00 64 2d 01", "{567=100, 45=1}"}, // a word value, high byte first
            {"f3 f0 24 03 41 42 43 8a 08", "{138=8}"},  // a string value passed over
            {"f7 8a 02 00 00 41 42 88 05", "{136=5}"},  // a multi-packet value passed over
            {"8a 08 ee", "{138=8}"},                    // a pair cut short
            {"f1", "{}"},
            {"", "{}"},
        };
        for (String[] row : rows) {
            String got = SsiSettings.parseAnswer(bytes(row[0])).toString();
            check.that(got.equals(row[1]), "[" + row[0] + "] -> " + got + ", want " + row[1]);
        }
        check.that(SsiSettings.parsePairs(bytes("8a 08 f0 24 01")).toString().equals("{138=8, 292=1}")
                && SsiSettings.parsePairs(bytes("8a 08 f0 24")).isEmpty(), "raw settings read as pairs, or none");
    }

    static String refusal(SsiParameter p, int v) {
        Map<SsiParameter, Integer> m = new LinkedHashMap<>();
        m.put(SsiParameter.CODE_39, 1);
        m.put(p, v);
        try {
            SsiSettings.setCommands(m);
            return null;
        } catch (IllegalArgumentException e) {
            return e.getMessage();
        }
    }

    static void refusals() {
        System.out.println("== values refused before anything is sent");
        Object[][] rows = {
            {SsiParameter.TRIGGER_MODE, 5, "TRIGGER_MODE: 5 is not one of 0 (level), 7 (presentation), 8 (host)"},
            {SsiParameter.CODE_39, 2, "CODE_39: 2 is not one of 0 (off), 1 (on)"},
            {SsiParameter.DECODE_SESSION_TIMEOUT, 4, "DECODE_SESSION_TIMEOUT: 4 is out of range 5 to 99 (tenths of a second)"},
            {SsiParameter.DECODE_SESSION_TIMEOUT, 100, "DECODE_SESSION_TIMEOUT: 100 is out of range 5 to 99 (tenths of a second)"},
            {SsiParameter.PREFIX_VALUE, 256, "PREFIX_VALUE: 256 is out of range 0 to 255"},
            {SsiParameter.DECODE_SESSION_TIMEOUT, 5, null},
            {SsiParameter.SAME_SYMBOL_TIMEOUT, 0, null},
        };
        for (Object[] row : rows) {
            String got = refusal((SsiParameter) row[0], (Integer) row[1]);
            check.that(String.valueOf(got).equals(String.valueOf(row[2])), row[0] + "=" + row[1] + ": " + got);
        }
    }

    /** Every parameter takes its own smallest and largest value, and refuses the values just outside them. */
    static void edges() {
        System.out.println("== each parameter's smallest and largest value taken, by kind");
        check.that(refusal(SsiParameter.DECODE_SESSION_TIMEOUT, 99) == null, "DECODE_SESSION_TIMEOUT=99, its largest, is taken");
        check.that(refusal(SsiParameter.PREFIX_VALUE, 255) == null, "PREFIX_VALUE=255, its largest, is taken");
        for (SsiParameter.Kind kind : SsiParameter.Kind.values()) {
            int params = 0;
            List<String> wrong = new ArrayList<>();
            for (SsiParameter p : SsiParameter.values()) {
                if (p.getKind() != kind)
                    continue;
                ++params;
                if (refusal(p, p.getMin()) != null || refusal(p, p.getMax()) != null)
                    wrong.add(p + " refuses " + p.getMin() + " or " + p.getMax());
                if (refusal(p, p.getMin() - 1) == null || refusal(p, p.getMax() + 1) == null)
                    wrong.add(p + " takes " + (p.getMin() - 1) + " or " + (p.getMax() + 1));
                byte[] sent = SsiSettings.setCommands(java.util.Collections.singletonMap(p, p.getMax())).get(0);
                if ((sent[sent.length - 1] & 0xFF) != p.getMax())
                    wrong.add(p + " sends " + h(sent) + " for " + p.getMax());
            }
            check.that(params > 0 && wrong.isEmpty(), kind + ": " + params + " parameters, edges " + (wrong.isEmpty() ? "right" : wrong));
        }
    }

    static void commands() {
        System.out.println("== commands cut to fit a packet");
        Map<SsiParameter, Integer> few = new LinkedHashMap<>();
        few.put(SsiParameter.CODE_39, 0);
        few.put(SsiParameter.DATA_MATRIX, 1);
        few.put(SsiParameter.IGNORE_CODE_128_FNC4, 1);
        List<byte[]> one = SsiSettings.setCommands(few);
        check.that(one.size() == 1 && h(one.get(0)).equals("00 00 f0 24 01 f8 04 e6 01"), "a few settings: one command, in order");

        Map<SsiParameter, Integer> all = new LinkedHashMap<>();
        StringBuilder pairs = new StringBuilder();
        for (SsiParameter p : SsiParameter.values()) {
            all.put(p, p.getMin());
            byte[] n = p.getNumber();
            pairs.append(pairs.length() == 0 ? "" : " ").append(h(n)).append(String.format(" %02x", p.getMin()));
        }
        int total = bytes(pairs.toString()).length;
        check.that(SsiSettings.setCommands(all).size() == 1, "every parameter (" + total + " bytes) fits one command");
        for (int max : new int[] {4, 5, 16, 100}) {
            List<byte[]> sends = SsiSettings.setCommands(all, max);
            StringBuilder joined = new StringBuilder();
            boolean fit = true;
            for (byte[] s : sends) {
                fit &= s.length <= max && !SsiSettings.parsePairs(s).isEmpty(); // whole pairs only
                joined.append(joined.length() == 0 ? "" : " ").append(h(s));
            }
            check.that(fit && joined.toString().equals(pairs.toString()) && sends.size() >= (total + max - 1) / max,
                    "commands of at most " + max + " bytes: " + sends.size() + ", whole pairs, in order");
        }

        List<byte[]> asks = SsiSettings.requestCommands(SsiParameter.values());
        int asked = 0;
        for (byte[] a : asks)
            asked += a.length;
        check.that(asked == total - SsiParameter.values().length, "requests for every parameter: " + asks.size()
                + " command(s), " + asked + " bytes of numbers");
    }

    /** The protocol core reading the engine's answer to one request. */
    static final class Rig implements LinkOut {
        final Counters counters = new Counters();
        final Ledger ledger = new Ledger(counters);
        final SsiLink link = new SsiLink(ledger, counters, true);
        final List<String> events = new ArrayList<>();
        long now = 1_000_000_000L;

        @Override public void writeAck() { events.add("ack"); }
        @Override public void writeNak(int cause) { events.add("nak " + cause); }
        @Override public void code(int codeType, byte[] b, int off, int len, long nanos) { events.add("code"); }
        @Override public void noRead(long nanos) { events.add("no-read"); }
        @Override public void report(ScanException error) { events.add("report " + error.getReason()); }
        @Override public void commandChanged() {}
    }

    static void answerOverContinuationPackets() {
        System.out.println("== a PARAM_SEND answer over continuation packets, through the core");
        SsiParameter[] asked = {SsiParameter.CODE_39, SsiParameter.DATA_MATRIX, SsiParameter.IGNORE_CODE_128_FNC4,
            SsiParameter.TRIGGER_MODE, SsiParameter.AZTEC};
        List<byte[]> requests = SsiSettings.requestCommands(asked);
        check.that(requests.size() == 1 && h(requests.get(0)).equals("00 f0 24 f8 04 e6 8a f1 3e"), "one request with every prefix");

        Rig r = new Rig();
        Command c = new Command("getProperties", Answer.PARAMS, 1, 3, 1_000_000_000L);
        r.ledger.submit(c, r.now);
        r.ledger.writeStarted(c, r.now);
        r.ledger.writeDone(c, true, r.now, r);
        // the engine splits inside a number (F0 | 24) and inside a pair (F8 04 E6 | 01); Aztec it does not know
        byte[] first = packet(0xC6, 2, bytes("ff 00 01 f0"));
        byte[] second = packet(0xC6, 2, bytes("24 00 f8 04 e6"));
        byte[] last = packet(0xC6, 0, bytes("01 8a 08"));
        for (byte[] p : new byte[][] {first, second, last})
            r.link.feed(p, 0, p.length, r.now, r.now, r);
        check.that(c.done && c.failure == null, "the request is answered");
        check.that(r.events.toString().equals("[ack, ack, ack]"), "every packet acknowledged: " + r.events);
        Map<Integer, Integer> values = SsiSettings.parseAnswer(c.payload);
        Map<SsiParameter, Integer> named = new LinkedHashMap<>();
        for (SsiParameter p : asked)
            if (values.containsKey(p.getNumberValue()))
                named.put(p, values.get(p.getNumberValue()));
        check.that(named.toString().equals("{CODE_39=1, DATA_MATRIX=0, IGNORE_CODE_128_FNC4=1, TRIGGER_MODE=8}"),
                "read back by name, the unknown one left out: " + named);
    }
}
