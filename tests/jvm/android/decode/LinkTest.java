package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;

import static android.decode.LinkRig.*;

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

    public static void main(String[] args) {
        ssiTable();
        answerTable();
        textTable();
        noiseKeepsMemoryBounded();
        bareCodesAmongAnswers(false);
        bareCodesAmongAnswers(true);
        check.finish();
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
        check.that(h(packet(0xD0, 0, new byte[0])).equals(ACK), "the test's packets carry the engine's checksum (CMD_ACK " + ACK + ")");
        check.that(SsiLink.checksum(bytes("07 c6 04 08 ff 8a 00"), 0, 7) == 0xFD9E, "checksum of the host's PARAM_SEND 8a 00 is fd 9e");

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
        ssiRow("an event packet between the parts of a code does not break it",
                reads(decode(2, 0x03, "SCAN"), packet(0xF6, 0, bytes("01")), decode(0, 0x03, "X")),
                "ack", "event 01", "ack", "code 03 53 43 41 4e 58", "ack");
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
            @Override public void noRead(long nanos) {}
            @Override public void report(ScanException error) {
                messages.add(error.getMessage());
            }
            @Override public void commandChanged() {}
        });
        String m = messages.isEmpty() ? "" : messages.get(0);
        check.that(m.contains("EE") && m.contains("setDecodePackets(false)") && m.contains("34 30 30 36"),
                "the report names the cause (EE 1 or raw mode) and the first bytes: " + m);
        check.that(r.counters.noiseSkipped == 15, "the bytes are counted as skipped: " + r.counters.noiseSkipped);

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
        answerRow("a setting never answered is written off after its bound: the next setting gets its own CMD_ACK",
                reads(setCmd("set1"), ms(3000), ms(3000), setCmd("set2"), ACK),
                "write set1", "write set1", "write set1", "fail set1 TIMEOUT", "write set2", "done set2");
        answerRow("a request never answered is written off after its bound: the next request gets its own PARAM_SEND",
                reads(getCmd("get1"), ms(3000), ms(3000), getCmd("get2"), params("8a 02")),
                "write get1", "write get1", "write get1", "fail get1 TIMEOUT", "write get2", "ack", "done get2 8a 02");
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
        textRow("menu framing: a frame without a code byte is no code", menuPre, menuSuf, false,
                reads("02 5c 80 03 04 02 5c 80 \"ABC\" 03 04"), abc);
        textRow("menu framing: a damaged suffix does not merge two codes", menuPre, menuSuf, false,
                reads("02 5c 80 \"ABC\" 03 ff 02 5c 80 \"XYZ\" 03 04"), xyz);
        textRow("DM30 framing: a damaged suffix does not merge two codes", dmPre, dmSuf, false,
                reads("02 5c 80 5c 89 03 \"ABC\" 02 5c 80 5c 89 03 \"XYZ\" 04"), xyz);
        textRow("menu framing: a frame without its suffix is given up at the idle gap", menuPre, menuSuf, false,
                reads("02 5c 80 \"AB\"", ms(30), "02 5c 80 \"XYZ\" 03 04"), xyz);
        // a framing whose prefix or suffix overlaps itself: the match goes on from the longest partial match
        byte[] selfPre = bytes("02 02 \"A\""), selfSuf = bytes("03 03 \"B\"");
        textRow("a prefix that overlaps itself, after a stray byte of it", selfPre, bytes("03"), false,
                reads("02 02 02 \"A\" \"ABC\" 03 02 02 02 02 \"A\" \"XYZ\" 03"), abc, xyz);
        textRow("a prefix that overlaps itself, broken off after two bytes", selfPre, bytes("03"), false,
                reads("02 02 ff 02 02 \"A\" \"ABC\" 03"), abc);
        textRow("a suffix that overlaps itself", bytes("02"), selfSuf, false,
                reads("02 \"AB\" 03 03 03 \"B\" 02 \"XYZ\" 03 03 \"B\""), "code - 41 42 03", xyz);
        textRow("framing with an empty prefix: the suffix ends each code", none, bytes("0d"), false,
                reads("\"ABC\" 0d \"XYZ\" 0d"), abc, xyz);
        textRow("SSI raw mode: the bare code ends at the idle gap", none, none, true,
                reads("\"4006381333931\"", ms(30)), "code - " + h(bytes("\"4006381333931\"")));
        row("text: SSI raw mode: the engine's answers still come as packets",
                (l, c) -> new TextLink(l, c, none, none, new SsiLink(l, c, false)), false,
                reads(getCmd("get"), "\"ABC\"", ms(30), params("0a 0d")), "write get", abc, "ack", "done get 0a 0d");
        // bare codes have no terminator: an engine packet right behind one ends it, wherever it starts
        LinkMaker raw = (l, c) -> new TextLink(l, c, none, none, new SsiLink(l, c, false));
        String ean = "code - " + h(bytes("\"4006381333931\""));
        row("text: SSI raw mode: a bare code, then the command's CMD_ACK 5 ms later", raw, true,
                reads(setCmd("set"), "\"4006381333931\"", ms(5), ACK, ms(30)), "write set", ean, "done set");
        row("text: SSI raw mode: a bare code and a PARAM_SEND holding LF and CR in one read", raw, true,
                reads(getCmd("get"), join(bytes("\"ABC\""), params("0a 0d")), ms(30)),
                "write get", abc, "ack", "done get 0a 0d");
        row("text: SSI raw mode: lines, a packet after one, lines ended by CR LF", raw, true,
                reads(setCmd("set"), "\"ABC\" 0d 0a", ACK, "\"XYZ\" 0d 0a 0d", ms(30)), "write set", abc, "done set", xyz);
        row("text: SSI raw mode: a false start inside a code holds its line end back only until it fails", raw, false,
                reads("\"AB\" 04 d0 00 \"C\" 0d \"XYZ\" 0d", ms(30)), "code - 41 42 04 d0 00 43", xyz);
        row("text: SSI raw mode: a false start at the end of a code is given up at the idle gap", raw, false,
                reads("\"AB\" 04 d0 00 \"C\" 0d", ms(30)), "code - 41 42 04 d0 00 43");
        LinkMaker crlf = (l, c) -> new TextLink(l, c, none, bytes("0d 0a"), new SsiLink(l, c, false));
        LinkMaker stx = (l, c) -> new TextLink(l, c, bytes("02"), bytes("03"), new SsiLink(l, c, false));
        row("text: SSI raw mode, framed with a suffix only: the answer after a code", crlf, true,
                reads(setCmd("set"), "\"ABC\" 0d 0a", ms(5), ACK, "\"XYZ\" 0d 0a", ms(30)), "write set", abc, "done set", xyz);
        row("text: SSI raw mode, framed: the answer between two codes, a PARAM_SEND holding the prefix", stx, true,
                reads(getCmd("get"), "02 \"ABC\" 03", params("02 03"), "02 \"XYZ\" 03", ms(30)),
                "write get", abc, "ack", "done get 02 03", xyz);
        row("text: SSI raw mode, framed: a PARAM_SEND holding a whole frame is no code", stx, true,
                reads(getCmd("get"), "02 \"ABC\" 03", params("02 41 03"), ms(30)), "write get", abc, "ack", "done get 02 41 03");
        row("text: SSI raw mode, framed with a suffix only: a PARAM_SEND holding the suffix is no code", crlf, true,
                reads(getCmd("get"), params("0d 0a"), "\"XYZ\" 0d 0a", ms(30)), "write get", "ack", "done get 0d 0a", xyz);
        Rig framedRig = new Rig(stx);
        framedRig.run(reads(getCmd("get"), "ff 02 \"ABC\" 03", params("02 41 03"), "02 \"XYZ\" 03", ms(30)), true);
        Counters fc = framedRig.counters;
        check.that(fc.noiseSkipped == 1 && fc.emptyCodes == 0 && fc.partialsGivenUp == 0 && framedRig.codes.size() == 2,
                "text: SSI raw mode, framed: the answer's bytes are neither noise nor codes (noise " + fc.noiseSkipped
                        + ", empty " + fc.emptyCodes + ", given up " + fc.partialsGivenUp + ", codes " + framedRig.codes.size() + ")");
        row("text: the zdw version: the line owed to the request is its answer, the next a code",
                (l, c) -> new TextLink(l, c, none, none, null), false,
                reads(new Cmd("version", Answer.TEXT, 1, 1, 3000), "\"V1.0\" 0d", "\"ABC\" 0d"),
                "write version", "done version 56 31 2e 30", abc);

        // the zdw version is owed from its write (1 s into the native call) until the command ends
        LinkMaker lines = (l, c) -> new TextLink(l, c, none, none, null);
        String version = "done version 56 31 2e 30";
        row("text: zdw: a line before the request was written is a code; the line after it the answer", lines, false,
                reads(versionCmd(), ms(500), "\"ABC\" 0d", ms(600), "\"V1.0\" 0d", ms(1000)),
                "write version", abc, version);
        row("text: zdw: a line begun before the request was written and ended after it is a code", lines, false,
                reads(versionCmd(), ms(995), "\"AB\"", ms(10), "\"C\" 0d", ms(100), "\"V1.0\" 0d", ms(1000)),
                "write version", abc, version);
        row("text: zdw: a line after the request timed out is a code", lines, false,
                reads(versionCmd(), ms(3000), "\"ABC\" 0d"), "write version", "fail version TIMEOUT", abc);
        row("text: zdw: a line after the answer is a code, also while the native call still pauses", lines, false,
                reads(versionCmd(), ms(1100), "\"V1.0\" 0d", ms(100), "\"ABC\" 0d", ms(1000)),
                "write version", version, abc);
        Cmd patient = versionCmd();
        Cmd slowVersion = new Cmd("version", Answer.TEXT, 1, 1, 5000);
        slowVersion.pauseNanos = patient.pauseNanos;
        row("text: zdw: a line after the owed answer was written off (3 s after the write) is a code", lines, false,
                reads(slowVersion, ms(3990), new Busy(20), "\"ABC\" 0d", ms(3000)), "write version", abc,
                "fail version TIMEOUT");
        row("text: zdw: a request never answered does not take the next request's answer", lines, false,
                reads(versionCmd(), ms(3000), versionCmd(), ms(1100), "\"V1.0\" 0d", ms(1000)),
                "write version", "fail version TIMEOUT", "write version", version);
    }

    /**
     * SSI raw mode, at random (fixed seed): bare codes of any bytes but the
     * line ends (framed: but the prefix and suffix), each ended by the idle
     * gap, a line end, or an answer right behind it; answers (CMD_ACK,
     * PARAM_SEND of any bytes) to commands sent before the code; random
     * read boundaries. Every code arrives once and in order, every command
     * gets its own answer.
     */
    static void bareCodesAmongAnswers(boolean framed) {
        System.out.println("== SSI raw mode at random" + (framed ? ", framed 02 ... 03" : ", lines"));
        java.util.Random rnd = new java.util.Random(framed ? 2603 : 2602);
        byte[] none = new byte[0];
        Rig r = new Rig((l, c) -> new TextLink(l, c, framed ? bytes("02") : none, framed ? bytes("03") : none,
                new SsiLink(l, c, false)));
        List<String> sent = new ArrayList<>();
        List<String> answered = new ArrayList<>();
        int commands = 0;
        for (int i = 0; i < 1500; ++i) {
            byte[] code = new byte[1 + rnd.nextInt(30)];
            for (int k = 0; k < code.length; ++k) {
                do
                    code[k] = (byte) rnd.nextInt(256);
                while (framed ? code[k] == 2 || code[k] == 3 : code[k] == '\r' || code[k] == '\n');
            }
            sent.add(h(code));
            ByteArrayOutputStream wire = new ByteArrayOutputStream();
            if (framed)
                wire.write(2);
            wire.write(code, 0, code.length);
            int end = framed ? 3 : rnd.nextInt(4); // lines: 0 none, 1 CR, 2 LF, 3 CR LF
            if (end == 1 || end == 3)
                wire.write(framed ? 3 : '\r');
            if (end == 2 || end == 3)
                wire.write('\n');
            boolean answer = rnd.nextInt(100) < 40;
            if (answer) {
                ++commands;
                if (rnd.nextBoolean()) {
                    r.run(reads(setCmd("set" + i)), false);
                    wire.write(packet(0xD0, 0, new byte[0]), 0, 6);
                } else {
                    byte[] pairs = new byte[1 + rnd.nextInt(8)];
                    rnd.nextBytes(pairs);
                    r.run(reads(getCmd("get" + i)), false);
                    byte[] p = params(h(pairs));
                    wire.write(p, 0, p.length);
                    answered.add("done get" + i + " " + h(pairs));
                }
            }
            byte[] w = wire.toByteArray();
            for (int off = 0; off < w.length;) {
                int n = Math.min(w.length - off, 1 + rnd.nextInt(16));
                r.feed(w, off, n);
                off += n;
                r.waitFor(rnd.nextInt(3) * MS);
            }
            boolean ended = framed || end != 0 || answer;
            r.waitFor((ended ? rnd.nextInt(30) : 21 + rnd.nextInt(10)) * MS);
        }
        r.waitFor(100 * MS);
        List<String> got = new ArrayList<>();
        for (byte[] c : r.codes)
            got.add(h(c));
        int first = 0;
        while (first < Math.min(got.size(), sent.size()) && got.get(first).equals(sent.get(first)))
            ++first;
        check.that(got.equals(sent), sent.size() + " codes arrived once and in order" + (got.equals(sent) ? ""
                : ": " + got.size() + " arrived, first difference at " + first + ": sent "
                        + (first < sent.size() ? sent.get(first) : "-") + ", got " + (first < got.size() ? got.get(first) : "-")));
        int done = 0;
        int failed = 0;
        boolean ownValues = true;
        for (String e : r.events) {
            if (e.startsWith("done "))
                ++done;
            if (e.startsWith("fail "))
                ++failed;
            if (e.startsWith("done get") && !answered.contains(e))
                ownValues = false;
        }
        check.that(done == commands && failed == 0 && ownValues, commands + " commands each got their own answer (" + done
                + " done, " + failed + " failed" + (ownValues ? "" : ", a request got values not its own") + ")");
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
                (l, c) -> new TextLink(l, c, new byte[0], FamilyProfile.MENU_SUFFIX, null),
                (l, c) -> new TextLink(l, c, new byte[0], new byte[0], new SsiLink(l, c, false)),
                (l, c) -> new TextLink(l, c, new byte[0], FamilyProfile.MENU_SUFFIX, new SsiLink(l, c, false))};
        String[] names = {"SSI packets", "lines", "frames", "SSI bare codes among packets", "SSI framed codes among packets"};
        for (int k = 0; k < makers.length; ++k) {
            Rig r = new Rig(makers[k]);
            for (int off = 0; off < noise.length; off += 512)
                r.feed(noise, off, 512);
            long bound = Link.MAX_MESSAGE + 1024;
            long held = heldBytes(r.link);
            check.that(r.codes.isEmpty() && held <= bound, names[k] + ": 1 MiB of noise holds at most " + bound + " bytes (" + held + ")");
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
