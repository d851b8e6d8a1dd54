package android.decode;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;

/**
 * The data port cutters without natives: tables of byte streams and the
 * events they must give (each stream also fed one byte per read), and one
 * long randomized SSI stream.
 */
public final class CutterTest {
    static int passed;
    static int failed;

    static final long MS = 1_000_000L;
    static final long GAP = 20 * MS;

    public static void main(String[] args) {
        ssiTable();
        textTable();
        ssiRandomStream(args.length > 0 ? Long.parseLong(args[0]) : 20261217L);
        noiseKeepsMemoryBounded();
        System.out.println("CutterTest: " + passed + " passed, " + failed + " failed");
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }

    static void check(boolean ok, String what) {
        if (ok)
            ++passed;
        else
            ++failed;
        System.out.println((ok ? "  ok   " : "  FAIL ") + what);
    }

    // ---- bytes -------------------------------------------------------------------

    static String hex(byte[] b, int off, int n) {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < n; ++i)
            s.append(i == 0 ? "" : " ").append(String.format("%02x", b[off + i] & 0xFF));
        return s.toString();
    }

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

    /** An engine packet: length, opcode, source 00, status, data, checksum (two's complement of the sum, high byte first). */
    static byte[] packet(int opcode, int status, byte[] data) {
        byte[] p = new byte[data.length + 6];
        p[0] = (byte) (data.length + 4);
        p[1] = (byte) opcode;
        p[2] = 0;
        p[3] = (byte) status;
        System.arraycopy(data, 0, p, 4, data.length);
        int sum = 0;
        for (int i = 0; i < p.length - 2; ++i)
            sum += p[i] & 0xFF;
        int c = 0x10000 - sum;
        p[p.length - 2] = (byte) (c >> 8);
        p[p.length - 1] = (byte) c;
        return p;
    }

    static byte[] decode(int status, int type, String code) {
        byte[] text = bytes("\"" + code + "\"");
        byte[] data = new byte[text.length + 1];
        data[0] = (byte) type;
        System.arraycopy(text, 0, data, 1, text.length);
        return packet(0xF3, status, data);
    }

    static String h(byte[] b) {
        return hex(b, 0, b.length);
    }

    static byte[] join(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts)
            out.write(p, 0, p.length);
        return out.toByteArray();
    }

    // ---- recording -----------------------------------------------------------------

    static final class Recorder implements Cutter.Events {
        final List<String> events = new ArrayList<>();
        final List<byte[]> codes = new ArrayList<>();

        @Override
        public void sendAck() {
            events.add("ack");
        }

        @Override
        public void sendNak(int cause) {
            events.add("nak " + cause);
        }

        @Override
        public void code(int codeType, byte[] b, int off, int len, long nanos) {
            events.add("code " + (codeType < 0 ? "-" : String.format("%02x", codeType)) + " " + hex(b, off, len));
            codes.add(Arrays.copyOfRange(b, off, off + len));
        }

        @Override
        public void answer(int opcode, int cause, byte[] b, int off, int len) {
            events.add(String.format("answer %02x", opcode) + (cause >= 0 ? " cause " + cause : "")
                    + (len > 0 ? " " + hex(b, off, len) : ""));
        }
    }

    /**
     * One row: reads, each "+N ms" (time passes) or bytes; expected events.
     * Fed as written, and again one byte per read.
     */
    static void row(String name, Cutter whole, Cutter single, Object[] reads, String... expected) {
        for (int pass = 0; pass < 2; ++pass) {
            Cutter c = pass == 0 ? whole : single;
            Recorder r = new Recorder();
            long now = 0;
            for (Object read : reads) {
                if (read instanceof Long) {
                    now += (Long) read;
                    continue;
                }
                byte[] b = read instanceof String ? bytes((String) read) : (byte[]) read;
                if (pass == 0) {
                    c.feed(b, 0, b.length, now, r);
                } else {
                    for (int i = 0; i < b.length; ++i)
                        c.feed(b, i, 1, now, r);
                }
            }
            if (c.pending() && c.needsIdleTimer())
                c.idle(now + GAP, r); // the timer at the end of the line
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

    static Long ms(long m) {
        return m * MS;
    }

    // ---- SSI packets ---------------------------------------------------------------

    static void ssiRow(String name, Object[] reads, String... expected) {
        row("ssi: " + name, new SsiCutter(GAP), new SsiCutter(GAP), reads, expected);
    }

    static void ssiTable() {
        System.out.println("== SSI packets");
        byte[] ean = decode(0, 0x0B, "4006381333931");
        byte[] c128 = decode(0, 0x03, "SCANSIM-0001");
        String eanCode = "code 0b " + h(bytes("\"4006381333931\""));
        String c128Code = "code 03 " + h(bytes("\"SCANSIM-0001\""));
        byte[] damaged = ean.clone();
        damaged[8] ^= 0x40;

        check(h(packet(0xD0, 0, new byte[0])).equals("04 d0 00 00 ff 2c"),
                "the test's packets carry the engine's checksum (CMD_ACK 04 d0 00 00 ff 2c)");
        check(SsiCutter.checksum(bytes("07 c6 04 08 ff 8a 00"), 0, 7) == 0xFD9E, "checksum of the host's PARAM_SEND 8a 00 is fd 9e");

        ssiRow("the engine's CMD_ACK is an answer, never acknowledged", reads("04 d0 00 00 ff 2c"), "answer d0");
        ssiRow("CMD_NAK carries its cause", reads(packet(0xD1, 0, bytes("02"))), "answer d1 cause 2 02");
        ssiRow("decode data: delivered, then acknowledged", reads(ean), eanCode, "ack");
        ssiRow("two packets in one read", reads(join(ean, c128)), eanCode, "ack", c128Code, "ack");
        ssiRow("a packet split across reads", reads(Arrays.copyOfRange(ean, 0, 3), Arrays.copyOfRange(ean, 3, 10),
                Arrays.copyOfRange(ean, 10, ean.length)), eanCode, "ack");
        ssiRow("damaged checksum: CMD_NAK cause 1, nothing delivered", reads(damaged), "nak 1");
        ssiRow("damaged, then the engine's resend", reads(damaged, decode(1, 0x0B, "4006381333931")), "nak 1", eanCode, "ack");
        ssiRow("parameter reply: acknowledged, handed over as an answer",
                reads(packet(0xC6, 0, bytes("ff 8a 08"))), "ack", "answer c6 ff 8a 08");
        ssiRow("noise that cannot start a packet is skipped",
                reads("00 01 02 03 ff 12 34 0d 0a", ean, "7e 7e"), eanCode, "ack");
        ssiRow("the host's own frames (source 04) are not engine packets",
                reads("04 d0 04 00 ff 28", "07 c6 04 08 ff 8a 00 fd 9e", ean), eanCode, "ack");
        ssiRow("a false start in noise does not swallow the packet after it",
                reads("0a f3 00 11", ean, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                "nak 1", eanCode, "ack");
        ssiRow("continuation packets make one code with the first packet's type",
                reads(decode(2, 0x03, "SCANSIM-"), decode(2, 0x03, "00"), decode(0, 0x03, "01")),
                "ack", "ack", c128Code, "ack");
        ssiRow("a resent packet (retransmit bit) repeating the last is acknowledged, not delivered again",
                reads(ean, decode(1, 0x0B, "4006381333931")), eanCode, "ack", "ack");
        ssiRow("a resent middle packet of a continued code is not joined twice",
                reads(decode(2, 0x03, "SCANSIM-"), decode(3, 0x03, "SCANSIM-"), decode(0, 0x03, "0001")),
                "ack", "ack", c128Code, "ack");
        ssiRow("the same code read twice (no retransmit bit) is delivered twice",
                reads(ean, ean), eanCode, "ack", eanCode, "ack");
        ssiRow("a resent packet that differs from the last is delivered",
                reads(ean, decode(1, 0x03, "SCANSIM-0001")), eanCode, "ack", c128Code, "ack");
        ssiRow("a started packet whose rest comes after the idle gap is given up",
                reads(Arrays.copyOfRange(ean, 0, 7), ms(25), Arrays.copyOfRange(ean, 7, ean.length), c128),
                c128Code, "ack");
        ssiRow("a packet with pauses shorter than the idle gap is whole",
                reads(Arrays.copyOfRange(ean, 0, 7), ms(15), Arrays.copyOfRange(ean, 7, ean.length)), eanCode, "ack");
        ssiRow("an answer between the packets of a continued code",
                reads(decode(2, 0x03, "SCANSIM-"), "04 d0 00 00 ff 2c", decode(0, 0x03, "0001")),
                "ack", "answer d0", c128Code, "ack");
    }

    // ---- plain codes -----------------------------------------------------------------

    static void textRow(String name, byte[] prefix, byte[] suffix, boolean ssi, Object[] reads, String... expected) {
        row("text: " + name, new TextCutter(GAP, prefix, suffix, ssi ? new SsiCutter(GAP) : null),
                new TextCutter(GAP, prefix, suffix, ssi ? new SsiCutter(GAP) : null), reads, expected);
    }

    static void textTable() {
        System.out.println("== plain codes");
        byte[] none = new byte[0];
        byte[] menuPre = ScanSession.MENU_PREFIX, menuSuf = ScanSession.MENU_SUFFIX;
        byte[] dmPre = ScanSession.DM30_PREFIX, dmSuf = ScanSession.DM30_SUFFIX;
        String abc = "code - 41 42 43";
        String xyz = "code - 58 59 5a";

        textRow("CR LF ends a line", none, none, false, reads("\"ABC\" 0d 0a"), abc);
        textRow("CR and LF each end one, empty lines skipped", none, none, false,
                reads("\"ABC\" 0d \"XYZ\" 0a 0d 0a 0a"), abc, xyz);
        textRow("the idle gap ends a line without a terminator", none, none, false,
                reads("\"AB\"", ms(5), "\"C\"", ms(30), "\"XYZ\""), abc, xyz);
        textRow("a leading prefix is stripped from a line", bytes("02"), none, false, reads("02 \"ABC\" 0d"), abc);
        textRow("menu framing: prefix and suffix stripped", menuPre, menuSuf, false,
                reads("02 5c 80 \"ABC\" 03 04"), abc);
        textRow("menu framing: bytes outside a frame are skipped, frames back to back", menuPre, menuSuf, false,
                reads("ff 02 5c 02 5c 80 \"ABC\" 03 04 0d 0a 02 5c 80 \"XYZ\" 03 04"), abc, xyz);
        textRow("menu framing: a suffix byte alone inside the code is data", menuPre, menuSuf, false,
                reads("02 5c 80 \"A\" 03 \"B\" 04 03 04"), "code - 41 03 42 04");
        textRow("menu framing: a frame without its suffix is given up at the idle gap", menuPre, menuSuf, false,
                reads("02 5c 80 \"AB\"", ms(30), "02 5c 80 \"XYZ\" 03 04"), xyz);
        textRow("DM30 framing", dmPre, dmSuf, false, reads("02 5c 80 5c 89 03 \"ABC\" 04"), abc);
        textRow("SSI raw mode: the bare code ends at the idle gap", none, none, true,
                reads("\"4006381333931\"", ms(30)), "code - " + h(bytes("\"4006381333931\"")));
        textRow("SSI raw mode: the engine's answers still come as packets", none, none, true,
                reads("04 d0 00 00 ff 2c", ms(30), "\"ABC\"", ms(30), packet(0xC6, 0, bytes("ff 0a 0d"))),
                "answer d0", abc, "ack", "answer c6 ff 0a 0d");
    }

    // ---- the randomized stream -------------------------------------------------------

    static void ssiRandomStream(long seed) {
        System.out.println("== SSI: randomized stream, seed " + seed);
        Random rnd = new Random(seed);
        ByteArrayOutputStream line = new ByteArrayOutputStream();
        List<byte[]> sent = new ArrayList<>();
        int maxPart = 40;
        for (int n = 0; n < 5000; ++n) {
            byte[] code = new byte[1 + rnd.nextInt(n % 10 == 0 ? 200 : 20)];
            for (int i = 0; i < code.length; ++i)
                code[i] = (byte) (0x20 + rnd.nextInt(0x5F));
            sent.add(code);
            for (int off = 0; off < code.length; off += maxPart) {
                int len = Math.min(maxPart, code.length - off);
                byte[] data = new byte[len + 1];
                data[0] = 0x03;
                System.arraycopy(code, off, data, 1, len);
                boolean more = off + len < code.length;
                byte[] p = packet(0xF3, more ? 2 : 0, data);
                int fate = rnd.nextInt(100);
                if (fate < 3) { // damaged in transit, then resent
                    byte[] bad = p.clone();
                    bad[4 + rnd.nextInt(bad.length - 4)] ^= (byte) (1 + rnd.nextInt(255));
                    line.write(bad, 0, bad.length);
                    p = packet(0xF3, more ? 3 : 1, data);
                }
                line.write(p, 0, p.length);
                if (fate >= 3 && fate < 8) { // the acknowledgement got lost: resent
                    byte[] again = packet(0xF3, more ? 3 : 1, data);
                    line.write(again, 0, again.length);
                }
                int noise = rnd.nextInt(4) == 0 ? rnd.nextInt(12) : 0;
                for (int i = 0; i < noise; ++i)
                    line.write(rnd.nextInt(256));
            }
        }
        line.write(new byte[300], 0, 300); // the line idles: completes any false start
        byte[] stream = line.toByteArray();

        SsiCutter c = new SsiCutter(GAP);
        Recorder r = new Recorder();
        for (int off = 0; off < stream.length;) {
            int n = Math.min(stream.length - off, 1 + rnd.nextInt(rnd.nextBoolean() ? 8 : 300));
            c.feed(stream, off, n, 0, r);
            off += n;
        }
        int got = r.codes.size();
        int firstBad = -1;
        for (int i = 0; i < Math.min(got, sent.size()) && firstBad < 0; ++i)
            if (!Arrays.equals(sent.get(i), r.codes.get(i)))
                firstBad = i;
        boolean ok = got == sent.size() && firstBad < 0;
        check(ok, sent.size() + " codes in " + stream.length + " bytes: each delivered once, in order (got " + got
                + (firstBad >= 0 ? ", first difference at code " + firstBad : "") + "; " + c.repeats + " resends ignored, "
                + c.damaged + " checksums failed, " + c.skipped + " bytes skipped)");
        if (!ok)
            System.out.println("       seed " + seed + " (rerun: CutterTest " + seed + ")");
    }

    static void noiseKeepsMemoryBounded() {
        System.out.println("== noise");
        Random rnd = new Random(7);
        byte[] noise = new byte[1 << 20];
        rnd.nextBytes(noise);
        for (int i = 0; i < noise.length; ++i) // no line ends, no framing: the worst case for each cutter
            if (noise[i] == '\r' || noise[i] == '\n' || noise[i] == 0x02)
                noise[i] = 0x55;
        Cutter[] cutters = {new SsiCutter(GAP), new TextCutter(GAP, new byte[0], new byte[0], null),
                new TextCutter(GAP, new byte[0], ScanSession.MENU_SUFFIX, null)};
        String[] names = {"SSI packets", "lines", "frames"};
        for (int k = 0; k < cutters.length; ++k) {
            Recorder r = new Recorder();
            for (int off = 0; off < noise.length; off += 512)
                cutters[k].feed(noise, off, 512, 0, r);
            long codes = r.codes.stream().filter(b -> b.length > Cutter.MAX_CODE).count();
            long bound = Cutter.MAX_CODE + 1024; // the code buffer and a few packet-sized arrays
            check(codes == 0 && heldBytes(cutters[k]) <= bound,
                    names[k] + ": 1 MiB of noise holds at most " + bound + " bytes (" + heldBytes(cutters[k]) + ")");
        }
    }

    /** Bytes the cutter holds in its buffers, found by reflection so the test needs no hook in the class. */
    static long heldBytes(Cutter c) {
        long total = 0;
        for (Class<?> k = c.getClass(); k != null; k = k.getSuperclass())
            for (java.lang.reflect.Field f : k.getDeclaredFields()) {
                try {
                    f.setAccessible(true);
                    Object v = f.get(c);
                    if (v instanceof byte[])
                        total += ((byte[]) v).length;
                    else if (v instanceof Cutter.Buffer)
                        total += ((Cutter.Buffer) v).bytes.length;
                } catch (ReflectiveOperationException e) {
                    throw new AssertionError(e);
                }
            }
        return total;
    }
}
