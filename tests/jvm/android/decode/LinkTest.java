package android.decode;

import static android.decode.Tally.check;
import static android.decode.Tally.packet;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The protocol cores without natives, threads or clock: tables of reads
 * (bytes, time passing while the reader waits or works, commands) and the
 * actions they must give. Byte rows are fed as written and again one byte
 * per read.
 */
public final class LinkTest {
    static final long MS = 1_000_000L;

    public static void main(String[] args) {
        ssiTable();
        answerTable();
        textTable();
        noiseKeepsMemoryBounded();
        Tally.finish("LinkTest");
    }


    // ---- bytes -------------------------------------------------------------------

    /** Hex pairs and "quoted ASCII", blank-separated. */
    static byte[] bytes(String text) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int i = 0; i < text.length();) {
            char c = text.charAt(i);
            if (c == ' ') {
                ++i;
            } else if (c == '"') {
                int end = text.indexOf('"', i + 1);
                for (char a : text.substring(i + 1, end).toCharArray())
                    out.write(a);
                i = end + 1;
            } else {
                out.write(Integer.parseInt(text.substring(i, i + 2), 16));
                i += 2;
            }
        }
        return out.toByteArray();
    }

    static byte[] decode(int status, int type, String code) {
        byte[] text = bytes("\"" + code + "\"");
        byte[] data = new byte[text.length + 1];
        data[0] = (byte) type;
        System.arraycopy(text, 0, data, 1, text.length);
        return packet(0xF3, status, data);
    }

    static String h(byte[] b) {
        return Link.hex(b, 0, b.length);
    }

    static byte[] join(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts)
            out.write(p, 0, p.length);
        return out.toByteArray();
    }

    static byte[] part(byte[] b, int from, int to) {
        return Arrays.copyOfRange(b, from, to);
    }

    // ---- the rig -------------------------------------------------------------------

    /** Time passes while the reader waits on the port (the timer ticks every millisecond). */
    static Long ms(long m) {
        return m * MS;
    }

    /** Time passes while the reader is busy (writing its acknowledgements): no tick counts it as quiet. */
    static final class Busy {
        final long nanos;

        Busy(long ms) {
            nanos = ms * MS;
        }
    }

    /** The app sends a command; the rig writes whatever the core asks for at once. */
    static final class Cmd {
        final String name;
        final Answer answer;
        final int perSend;
        final int maxSends;
        final long timeoutNanos;

        Cmd(String name, Answer answer, int perSend, int maxSends, long timeoutMs) {
            this.name = name;
            this.answer = answer;
            this.perSend = perSend;
            this.maxSends = maxSends;
            this.timeoutNanos = timeoutMs * MS;
        }
    }

    static Cmd setCmd(String name) {
        return new Cmd(name, Answer.ACK, 1, 3, 1000);
    }

    static Cmd getCmd(String name) {
        return new Cmd(name, Answer.PARAMS, 1, 3, 1000);
    }

    interface LinkMaker {
        Link make(Ledger ledger, Counters counters);
    }

    static final class Rig implements LinkOut {
        final Counters counters = new Counters();
        final Ledger ledger = new Ledger(counters);
        final Link link;
        final List<String> events = new ArrayList<>();
        final List<Command> live = new ArrayList<>();
        final List<byte[]> codes = new ArrayList<>();
        long now = 1_000 * MS;
        long waitStart = now;

        Rig(LinkMaker maker) {
            link = maker.make(ledger, counters);
        }

        @Override
        public void writeAck() {
            events.add("ack");
        }

        @Override
        public void writeNak(int cause) {
            events.add("nak " + cause);
        }

        @Override
        public void code(int codeType, byte[] b, int off, int len, long nanos) {
            events.add("code " + (codeType < 0 ? "-" : String.format("%02x", codeType)) + " " + Link.hex(b, off, len));
            codes.add(Arrays.copyOfRange(b, off, off + len));
        }

        @Override
        public void report(ScanException error) {
            events.add("report " + error.getReason());
        }

        @Override
        public void commandChanged() {
        }

        void feed(byte[] b, int off, int n) {
            link.feed(b, off, n, waitStart, now, this);
            waitStart = now;
            settle();
        }

        void waitFor(long nanos) {
            long end = now + nanos;
            while (now < end) {
                now = Math.min(end, now + MS);
                link.tick(now, waitStart, this);
                ledger.tick(now, this);
                settle();
            }
        }

        void busy(long nanos) {
            now += nanos;
            waitStart = now;
        }

        void send(Cmd k) {
            Command c = new Command(k.name, k.answer, k.perSend, k.maxSends, k.timeoutNanos);
            ledger.submit(c, now);
            live.add(c);
            settle();
        }

        /** Writes what the core wants written; records what ended. */
        void settle() {
            for (int i = 0; i < live.size(); ++i) {
                Command c = live.get(i);
                if (c.done) {
                    events.add(c.failure == null ? "done " + c.name + (c.payload == null ? "" : " " + h(c.payload))
                            : "fail " + c.name + " " + c.failure.getReason()
                                    + (c.failure.getNakCause() >= 0 ? " " + c.failure.getNakCause() : ""));
                    live.remove(i--);
                } else if (c.wantWrite) {
                    events.add("write " + c.name);
                    ledger.writeStarted(c, now);
                    ledger.writeDone(c, true, now, this);
                }
            }
        }

        void run(Object[] reads, boolean oneByte) {
            for (Object read : reads) {
                if (read instanceof Long) {
                    waitFor((Long) read);
                } else if (read instanceof Busy) {
                    busy(((Busy) read).nanos);
                } else if (read instanceof Cmd) {
                    send((Cmd) read);
                } else {
                    byte[] b = read instanceof String ? bytes((String) read) : (byte[]) read;
                    if (!oneByte)
                        feed(b, 0, b.length);
                    else
                        for (int i = 0; i < b.length; ++i)
                            feed(b, i, 1);
                }
            }
        }
    }

    /** One row: fed as written, and again one byte per read (unless the row is about read boundaries). */
    static void row(String name, LinkMaker maker, boolean bothWays, Object[] reads, String... expected) {
        for (int pass = 0; pass < (bothWays ? 2 : 1); ++pass) {
            Rig r = new Rig(maker);
            r.run(reads, pass == 1);
            List<String> want = Arrays.asList(expected);
            boolean ok = want.equals(r.events);
            check(ok, name + (pass == 0 ? "" : " (one byte per read)"));
            if (!ok)
                System.out.println("       want " + want + "\n       got  " + r.events);
        }
    }

    static Object[] reads(Object... r) {
        return r;
    }

    static final LinkMaker SSI = (l, c) -> new SsiLink(l, c, true);

    static void ssiRow(String name, Object[] reads, String... expected) {
        row("ssi: " + name, SSI, true, reads, expected);
    }

    // ---- SSI packets ---------------------------------------------------------------

    static final byte[] EAN = decode(0, 0x0B, "4006381333931");
    static final byte[] EAN_RESENT = decode(1, 0x0B, "4006381333931");
    static final byte[] C128 = decode(0, 0x03, "SCANSIM-0001");
    static final String EAN_CODE = "code 0b " + h(bytes("\"4006381333931\""));
    static final String C128_CODE = "code 03 " + h(bytes("\"SCANSIM-0001\""));
    static final String ACK = "04 d0 00 00 ff 2c";

    static byte[] damaged(byte[] p) {
        byte[] d = p.clone();
        d[8] ^= 0x40;
        return d;
    }

    static void ssiTable() {
        System.out.println("== SSI packets");
        check(h(packet(0xD0, 0, new byte[0])).equals(ACK), "the test's packets carry the engine's checksum (CMD_ACK " + ACK + ")");
        check(SsiLink.checksum(bytes("07 c6 04 08 ff 8a 00"), 0, 7) == 0xFD9E, "checksum of the host's PARAM_SEND 8a 00 is fd 9e");

        ssiRow("decode data: delivered, then acknowledged", reads(EAN), EAN_CODE, "ack");
        ssiRow("two packets in one read", reads(join(EAN, C128)), EAN_CODE, "ack", C128_CODE, "ack");
        ssiRow("noise that cannot start a packet is skipped, reported once when the line goes quiet",
                reads("01 02 03 ff 12 34", EAN, "7e 7e", ms(200), "7e", ms(200)), EAN_CODE, "ack", "report NOT_PACKETS");
        ssiRow("the host's own frames (source 04) are not engine packets",
                reads("04 d0 04 00 ff 28", EAN, ms(200)), EAN_CODE, "ack", "report NOT_PACKETS");

        // only a true repeat is dropped
        ssiRow("a lost acknowledgement: the resend repeats the packet last acknowledged, acknowledged, not delivered",
                reads(EAN, EAN_RESENT), EAN_CODE, "ack", "ack");
        ssiRow("the same code twice, the second damaged: CMD_NAK, and its resend is delivered",
                reads(EAN, damaged(EAN), EAN_RESENT), EAN_CODE, "ack", "nak 1", EAN_CODE, "ack");
        byte[] badOpcode = EAN.clone();
        badOpcode[1] = 0x13;
        ssiRow("the same code twice, the second's copy unreadable (no CMD_NAK): its resend is delivered",
                reads(EAN, badOpcode, EAN_RESENT), EAN_CODE, "ack", "report NOT_PACKETS", EAN_CODE, "ack");
        ssiRow("two identical codes in a row are both delivered", reads(EAN, EAN), EAN_CODE, "ack", EAN_CODE, "ack");
        ssiRow("a resent packet that differs from the last is delivered", reads(EAN, decode(1, 0x03, "SCANSIM-0001")),
                EAN_CODE, "ack", C128_CODE, "ack");
        ssiRow("continuation parts with identical bytes are all joined",
                reads(decode(2, 0x03, "AB"), decode(2, 0x03, "AB"), decode(0, 0x03, "AB")),
                "ack", "ack", "code 03 41 42 41 42 41 42", "ack");
        ssiRow("a resent middle part (its acknowledgement lost) is not joined twice",
                reads(decode(2, 0x03, "SCANSIM-"), decode(3, 0x03, "SCANSIM-"), decode(0, 0x03, "0001")),
                "ack", "ack", C128_CODE, "ack");

        // a continuation joins only its own kind
        ssiRow("a continuation followed by another code type: the partial is given up, the other taken alone",
                reads(decode(2, 0x03, "SCAN"), EAN), "ack", EAN_CODE, "ack");
        ssiRow("a continuation followed by an event packet: given up, the event acknowledged alone",
                reads(decode(2, 0x03, "SCAN"), packet(0xF6, 0, bytes("01")), decode(0, 0x03, "X")),
                "ack", "ack", "code 03 58", "ack");
        ssiRow("the engine's CMD_ACK between the parts of a code does not break it",
                reads(decode(2, 0x03, "SCANSIM-"), ACK, decode(0, 0x03, "0001")), "ack", C128_CODE, "ack");

        // the gap is the line's, and long enough for the intercharacter delay
        ssiRow("bytes 20 ms apart (intercharacter delay) are one packet",
                reads(part(EAN, 0, 5), ms(20), part(EAN, 5, 12), ms(90), part(EAN, 12, EAN.length)), EAN_CODE, "ack");
        row("ssi: bytes that waited while the reader was busy are not a quiet line", SSI, false,
                reads(part(EAN, 0, 7), new Busy(400), part(EAN, 7, EAN.length)), EAN_CODE, "ack");
        row("ssi: a started packet whose rest comes after the packet gap is given up", SSI, false,
                reads(part(EAN, 0, 7), ms(160), part(EAN, 7, EAN.length), C128, ms(200)),
                "report NOT_PACKETS", C128_CODE, "ack");

        // giving up resynchronises
        ssiRow("a false start that swallowed a whole packet: given up at the gap, the packet found behind it",
                reads("40 f3 00 00", EAN, ms(160)), EAN_CODE, "ack", "report NOT_PACKETS");
        ssiRow("a false start whose length is filled by a real packet: CMD_NAK, the packet found behind it",
                reads("0a f3 00 11", EAN), "nak 1", EAN_CODE, "ack");

        // no silent trap in the default mode
        ssiRow("bare codes in packet mode: reported once with its own reason, then counted",
                reads("\"4006381333931\" 0d 0a", ms(200), "\"SCANSIM-0001\" 0d 0a", ms(200)), "report NOT_PACKETS");
        Rig r = new Rig(SSI);
        r.run(reads(bytes("\"4006381333931\" 0d 0a")), false);
        List<String> messages = new ArrayList<>();
        r.link.tick(r.now + 200 * MS, r.waitStart, new LinkOut() {
            @Override public void writeAck() {}
            @Override public void writeNak(int cause) {}
            @Override public void code(int codeType, byte[] bytes, int off, int len, long nanos) {}
            @Override public void report(ScanException error) {
                messages.add(error.getMessage());
            }
            @Override public void commandChanged() {}
        });
        String m = messages.isEmpty() ? "" : messages.get(0);
        check(m.contains("EE") && m.contains("setDecodePackets(false)") && m.contains("34 30 30 36"),
                "the report names the cause (EE 1 or raw mode) and the first bytes: " + m);
        check(r.counters.noiseSkipped == 15, "the bytes are counted as skipped: " + r.counters.noiseSkipped);

        ssiRow("a decode packet with no code bytes is acknowledged, not delivered",
                reads(packet(0xF3, 0, bytes("03")), packet(0xF3, 0, new byte[0]), C128), "ack", "ack", C128_CODE, "ack");
    }

    // ---- answers -------------------------------------------------------------------

    static byte[] nak(int cause) {
        return packet(0xD1, 0, new byte[] {(byte) cause});
    }

    static byte[] params(String hex) {
        return packet(0xC6, 0, bytes("ff " + hex));
    }

    static void answerRow(String name, Object[] reads, String... expected) {
        row("answers: " + name, SSI, false, reads, expected);
    }

    static void answerTable() {
        System.out.println("== answers to commands");
        answerRow("CMD_ACK completes a setting", reads(setCmd("set"), ACK), "write set", "done set");
        answerRow("PARAM_SEND completes a request with its pairs, acknowledged",
                reads(getCmd("get"), params("8a 08")), "write get", "ack", "done get 8a 08");
        answerRow("CMD_NAK cause 1: resent; the answer to the resend completes it",
                reads(setCmd("set"), nak(1), ACK), "write set", "write set", "done set");
        answerRow("CMD_NAK cause 2 fails at once", reads(setCmd("set"), nak(2)), "write set", "fail set NAK 2");
        answerRow("cause 1 three times fails with cause 1",
                reads(setCmd("set"), nak(1), nak(1), nak(1)), "write set", "write set", "write set", "fail set NAK 1");
        answerRow("no answer: resent after each timeout, then TIMEOUT",
                reads(setCmd("set"), ms(3000)), "write set", "write set", "write set", "fail set TIMEOUT");
        answerRow("an answer that came before the command was sent is not its answer",
                reads(ACK, setCmd("set"), ms(1500), ACK), "write set", "write set", "done set");
        answerRow("a slow engine: the late answer to the first send completes the command; the answer to its resend"
                + " does not complete the next command, which gets its own refusal",
                reads(setCmd("set"), ms(1000), ms(100), ACK, getCmd("get"), ms(900), ACK, nak(2)),
                "write set", "write set", "done set", "write get", "fail get NAK 2");
        answerRow("a slow engine and getParameters: each request gets its own values",
                reads(getCmd("get1"), ms(1050), params("8a 01"), getCmd("get2"), ms(50), params("8a 01"), params("8a 02")),
                "write get1", "write get1", "ack", "done get1 8a 01", "write get2", "ack", "ack", "done get2 8a 02");
        answerRow("an answer owed and never sent is written off after its bound",
                reads(setCmd("set"), ms(3000), ms(3000), getCmd("get"), params("e4 05")),
                "write set", "write set", "write set", "fail set TIMEOUT", "write get", "ack", "done get e4 05");
        answerRow("CMD_NAK cause 1 for an earlier send while its resend is owed: waits for the resend's answer",
                reads(setCmd("set"), ms(1000), nak(1), ACK), "write set", "write set", "done set");
        answerRow("CMD_ACK while a request's PARAM_SEND is owed: that answer was lost, the setting after it gets the CMD_ACK",
                reads(getCmd("get"), ms(3000), setCmd("set"), ACK), "write get", "write get", "write get", "fail get TIMEOUT",
                "write set", "done set");
        answerRow("doDefaultSet owes two answers per send",
                reads(new Cmd("defaults", Answer.ACK, 2, 3, 1000), ACK, ACK),
                "write defaults", "done defaults");
        answerRow("a PARAM_SEND over continuation packets is joined",
                reads(getCmd("get"), packet(0xC6, 2, bytes("ff 8a 08 e4")), packet(0xC6, 0, bytes("05 ee 01"))),
                "write get", "ack", "ack", "done get 8a 08 e4 05 ee 01");
        answerRow("codes between a command and its answer are delivered",
                reads(setCmd("set"), EAN, ACK), "write set", EAN_CODE, "ack", "done set");
    }

    // ---- plain codes -----------------------------------------------------------------

    static void textRow(String name, byte[] prefix, byte[] suffix, boolean ssi, Object[] reads, String... expected) {
        row("text: " + name, (l, c) -> new TextLink(l, c, prefix, suffix, ssi ? new SsiLink(l, c, false) : null),
                true, reads, expected);
    }

    static void textTable() {
        System.out.println("== plain codes");
        byte[] none = new byte[0];
        byte[] menuPre = FamilyProfile.MENU_PREFIX, menuSuf = FamilyProfile.MENU_SUFFIX;
        byte[] dmPre = FamilyProfile.DM30_PREFIX, dmSuf = FamilyProfile.DM30_SUFFIX;
        String abc = "code - 41 42 43";
        String xyz = "code - 58 59 5a";

        textRow("CR and LF each end a line, empty lines skipped", none, none, false,
                reads("\"ABC\" 0d \"XYZ\" 0a 0d 0a 0a"), abc, xyz);
        textRow("the idle gap ends a line without a terminator", none, none, false,
                reads("\"AB\"", ms(5), "\"C\"", ms(30), "\"XYZ\"", ms(30)), abc, xyz);
        row("text: bytes that waited while the reader was busy do not end a line",
                (l, c) -> new TextLink(l, c, none, none, null), false,
                reads("\"AB\"", new Busy(50), "\"C\" 0d"), abc);
        textRow("a leading prefix is stripped from a line", bytes("02"), none, false, reads("02 \"ABC\" 0d"), abc);
        textRow("menu framing: prefix and suffix stripped, noise between frames skipped", menuPre, menuSuf, false,
                reads("ff 02 5c 02 5c 80 \"ABC\" 03 04 0d 0a 02 5c 80 \"XYZ\" 03 04"), abc, xyz);
        textRow("menu framing: a suffix byte alone inside the code is data", menuPre, menuSuf, false,
                reads("02 5c 80 \"A\" 03 \"B\" 04 03 04"), "code - 41 03 42 04");
        textRow("menu framing: a damaged suffix does not merge two codes", menuPre, menuSuf, false,
                reads("02 5c 80 \"ABC\" 03 ff 02 5c 80 \"XYZ\" 03 04"), xyz);
        textRow("DM30 framing: a damaged suffix does not merge two codes", dmPre, dmSuf, false,
                reads("02 5c 80 5c 89 03 \"ABC\" 02 5c 80 5c 89 03 \"XYZ\" 04"), xyz);
        textRow("menu framing: a frame without its suffix is given up at the idle gap", menuPre, menuSuf, false,
                reads("02 5c 80 \"AB\"", ms(30), "02 5c 80 \"XYZ\" 03 04"), xyz);
        textRow("framing with an empty prefix: the suffix ends each code", none, bytes("0d"), false,
                reads("\"ABC\" 0d \"XYZ\" 0d"), abc, xyz);
        textRow("SSI raw mode: the bare code ends at the idle gap", none, none, true,
                reads("\"4006381333931\"", ms(30)), "code - " + h(bytes("\"4006381333931\"")));
        row("text: SSI raw mode: the engine's answers still come as packets",
                (l, c) -> new TextLink(l, c, none, none, new SsiLink(l, c, false)), false,
                reads(getCmd("get"), "\"ABC\"", ms(30), params("0a 0d")), "write get", abc, "ack", "done get 0a 0d");
        row("text: the zdw version: the line owed to the request is its answer, the next a code",
                (l, c) -> new TextLink(l, c, none, none, null), false,
                reads(new Cmd("version", Answer.TEXT, 1, 1, 3000), "\"V1.0\" 0d", "\"ABC\" 0d"),
                "write version", "done version 56 31 2e 30", abc);
    }

    static void noiseKeepsMemoryBounded() {
        System.out.println("== noise");
        java.util.Random rnd = new java.util.Random(7);
        byte[] noise = new byte[1 << 20];
        rnd.nextBytes(noise);
        for (int i = 0; i < noise.length; ++i) // no line ends, no framing: the worst case for each core
            if (noise[i] == '\r' || noise[i] == '\n' || noise[i] == 0x02)
                noise[i] = 0x55;
        LinkMaker[] makers = {SSI, (l, c) -> new TextLink(l, c, new byte[0], new byte[0], null),
                (l, c) -> new TextLink(l, c, new byte[0], FamilyProfile.MENU_SUFFIX, null)};
        String[] names = {"SSI packets", "lines", "frames"};
        for (int k = 0; k < makers.length; ++k) {
            Rig r = new Rig(makers[k]);
            for (int off = 0; off < noise.length; off += 512)
                r.feed(noise, off, 512);
            long bound = Link.MAX_MESSAGE + 1024;
            long held = heldBytes(r.link);
            check(r.codes.isEmpty() && held <= bound, names[k] + ": 1 MiB of noise holds at most " + bound + " bytes (" + held + ")");
        }
    }

    /** Bytes the core holds in its buffers, found by reflection so the test needs no hook in the class. */
    static long heldBytes(Link c) {
        long total = 0;
        for (Class<?> k = c.getClass(); k != null; k = k.getSuperclass())
            for (java.lang.reflect.Field f : k.getDeclaredFields()) {
                try {
                    f.setAccessible(true);
                    Object v = f.get(c);
                    if (v instanceof byte[])
                        total += ((byte[]) v).length;
                    else if (v instanceof Link.Buffer)
                        total += ((Link.Buffer) v).bytes.length;
                } catch (ReflectiveOperationException e) {
                    throw new AssertionError(e);
                }
            }
        return total;
    }
}
