package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;

import static android.decode.LinkRig.*;

import java.util.Arrays;
import java.util.Map;

/**
 * The engine's own events and the reading modes without natives or threads:
 * EVENT packets through the SSI core (in packet and raw mode), the session's
 * repeat window on a fake clock, and the settings each event choice and each
 * reading mode sends.
 */
public final class EventsTest {

    public static void main(String[] args) {
        eventRows();
        repeatWindow();
        eventSettings();
        modeSettings();
        check.finish();
    }

    static byte[] event(int status, int code) {
        return packet(0xF6, status, new byte[] {(byte) code});
    }

    static final byte[] EAN = decode(0, 0x0B, "4006381333931");
    static final String EAN_CODE = "code 0b " + h(bytes("\"4006381333931\""));

    static void eventRows() {
        System.out.println("== EVENT packets");
        check.that(h(event(0, 0x03)).equals("05 f6 00 00 03 ff 02"), "the boot-up event packet is 05 f6 00 00 03 ff 02");
        ssiRow("each event code is handed on and acknowledged, in order with the codes",
                reads(event(0, 0x03), EAN, event(0, 0x01), event(0, 0x08), event(0, 0x0A), event(0, 0x07),
                        event(0, 0x0F), event(0, 0x42)),
                "event 03", "ack", EAN_CODE, "ack", "event 01", "ack", "event 08", "ack", "event 0a", "ack",
                "event 07", "ack", "event 0f", "ack", "event 42", "ack");
        ssiRow("decode event after its code, and before the next",
                reads(EAN, event(0, 0x01), event(0, 0x01), EAN), EAN_CODE, "ack", "event 01", "ack", "event 01", "ack",
                EAN_CODE, "ack");
        ssiRow("an event resent because its acknowledgement was lost: acknowledged again, handed on once",
                reads(event(0, 0x03), event(1, 0x03)), "event 03", "ack", "ack");
        ssiRow("the same event twice, the second a first send: two events",
                reads(event(0, 0x01), event(0, 0x01)), "event 01", "ack", "event 01", "ack");
        ssiRow("an event whose first copy came damaged: CMD_NAK, then its resend is handed on",
                reads(damagedLast(event(0, 0x08)), event(1, 0x08)), "nak 1", "event 08", "ack");
        ssiRow("an event between two packets of a continued code, resent in between: one code, one event",
                reads(decode(2, 0x03, "SCANSIM-"), event(0, 0x01), event(1, 0x01), decode(0, 0x03, "0001")),
                "ack", "event 01", "ack", "ack", "code 03 " + h(bytes("\"SCANSIM-0001\"")), "ack");
        // a request sent while the engine boots goes unanswered and times out; the next command's answer
        byte[] answer = packet(0xC6, 0, bytes("ff 9f 01"));
        ssiRow("a boot-up event writes off the request the booting engine ignored: the next command takes its answer",
                reads(new Cmd("probe", Answer.PARAMS, 1, 1, 1000), ms(300), event(0, 0x03), ms(800), getCmd("get"), answer),
                "write probe", "event 03", "ack", "fail probe TIMEOUT", "write get", "ack", "done get 9f 01");
        ssiRow("without it the answer pays the ignored request, and the next command waits for its resend",
                reads(new Cmd("probe", Answer.PARAMS, 1, 1, 1000), ms(1100), getCmd("get"), answer, ms(1000), answer),
                "write probe", "fail probe TIMEOUT", "write get", "ack", "write get", "ack", "done get 9f 01");
        ssiRow("an EVENT packet without a code byte is acknowledged, nothing handed on",
                reads(packet(0xF6, 0, new byte[0])), "ack");

        // raw mode: bare codes, and the engine's packets among them
        LinkMaker raw = (l, c) -> new TextLink(l, c, new byte[0], new byte[0], new SsiLink(l, c, false));
        row("raw: an event right after a bare code ends the code and is handed on", raw, true,
                reads(join(bytes("\"SCANSIM-0001\""), event(0, 0x01)), ms(50)),
                "code - " + h(bytes("\"SCANSIM-0001\"")), "event 01", "ack");
        row("raw: an event before a bare code line", raw, true,
                reads(join(event(0, 0x01), bytes("\"4006381333931\" 0d")), ms(50)),
                "event 01", "ack", "code - " + h(bytes("\"4006381333931\"")));
    }

    static byte[] damagedLast(byte[] p) {
        byte[] d = p.clone();
        d[d.length - 1] ^= 0x55;
        return d;
    }

    // ---- the session's repeat window ----------------------------------------------------

    /** Codes at times (ms): "data@ms" or "data/type@ms"; the answer: which were let through. */
    static void windowRow(String name, long windowMs, String codes, String expected) {
        RepeatFilter f = new RepeatFilter();
        f.setWindowNanos(windowMs * MS);
        StringBuilder got = new StringBuilder();
        for (String c : codes.split(" ")) {
            String[] at = c.split("@");
            String[] dt = at[0].split("/");
            int type = dt.length > 1 ? Integer.parseInt(dt[1], 16) : 0x03;
            byte[] data = bytes("\"" + dt[0] + "\"");
            long t = Long.parseLong(at[1]) * MS;
            if (!f.repeat(type, data, 0, data.length, t))
                got.append(got.length() == 0 ? "" : " ").append(c);
        }
        boolean ok = got.toString().equals(expected);
        check.that(ok, "repeat window: " + name);
        if (!ok)
            System.out.println("       want " + expected + "\n       got  " + got);
    }

    static void repeatWindow() {
        System.out.println("== the session's repeat window");
        windowRow("off: every code", 0, "A@0 A@1 A@2", "A@0 A@1 A@2");
        windowRow("the window's edges: 1 ms inside is a repeat, at the edge it is new", 500,
                "A@0 A@499 A@500 A@999 A@1001", "A@0 A@500 A@1001");
        windowRow("the window counts from the code let through, not from the repeats", 500,
                "A@0 A@300 A@600 A@900 A@1200", "A@0 A@600 A@1200");
        windowRow("other data is no repeat, and ends the run", 500, "A@0 B@100 A@200", "A@0 B@100 A@200");
        windowRow("the same data of another symbology is no repeat", 500, "A/03@0 A/01@100 A/01@200",
                "A/03@0 A/01@100");
        windowRow("a longer code that starts like the last is no repeat", 500, "AB@0 ABC@100 AB@200", "AB@0 ABC@100 AB@200");
        RepeatFilter f = new RepeatFilter();
        f.setWindowNanos(500 * MS);
        byte[] a = bytes("\"A\"");
        f.repeat(3, a, 0, 1, 0);
        f.setWindowNanos(0);
        f.setWindowNanos(500 * MS);
        check.that(!f.repeat(3, a, 0, 1, 100 * MS), "repeat window: turning it off forgets the last code");
    }

    // ---- what each choice sends ------------------------------------------------------------

    static String pairs(Map<SsiParameter, Integer> values) {
        byte[] all = new byte[0];
        for (byte[] p : SsiSettings.setCommands(values))
            all = join(all, p);
        return h(all);
    }

    static void eventSettings() {
        System.out.println("== event settings");
        Object[][] rows = {
            {new EngineEvent.Kind[0], "f0 00 00 f0 02 00 f0 03 00"},
            {new EngineEvent.Kind[] {EngineEvent.Kind.BOOT_UP}, "f0 00 00 f0 02 01 f0 03 00"},
            {new EngineEvent.Kind[] {EngineEvent.Kind.DECODE, EngineEvent.Kind.BOOT_UP}, "f0 00 01 f0 02 01 f0 03 00"},
            {new EngineEvent.Kind[] {EngineEvent.Kind.DEFAULTS_SET}, "f0 00 00 f0 02 00 f0 03 01"},
            {new EngineEvent.Kind[] {EngineEvent.Kind.PARAMETER_STORED, EngineEvent.Kind.NUMBER_EXPECTED},
                "f0 00 00 f0 02 00 f0 03 01"},
        };
        for (Object[] r : rows) {
            EngineEvent.Kind[] kinds = (EngineEvent.Kind[]) r[0];
            String got = pairs(EngineEvents.settings(kinds));
            check.that(got.equals(r[1]), "events " + Arrays.toString(kinds) + " send " + r[1] + (got.equals(r[1]) ? "" : ": got " + got));
        }
        boolean refused = false;
        try {
            EngineEvents.settings(EngineEvent.Kind.OTHER);
        } catch (IllegalArgumentException e) {
            refused = true;
        }
        check.that(refused, "OTHER cannot be turned on: refused");
        String kinds = "";
        for (int code : new int[] {0x01, 0x03, 0x07, 0x08, 0x0A, 0x0F, 0x00, 0x02, 0xFF})
            kinds += EngineEvent.Kind.of(code) + " ";
        check.that(kinds.equals("DECODE BOOT_UP PARAMETER_ENTRY_ERROR PARAMETER_STORED DEFAULTS_SET NUMBER_EXPECTED OTHER OTHER OTHER "),
                "event codes by kind: " + kinds);
    }

    static void modeSettings() {
        System.out.println("== reading mode settings");
        Object[][] rows = {
            {ReadMode.TRIGGER, -1, "8a 00 f1 89 00"},
            {ReadMode.TRIGGER, 500, "8a 00 f1 89 00"},
            {ReadMode.PRESENTATION, -1, "8a 07 f1 89 00"},
            {ReadMode.PRESENTATION, 1240, "8a 07 f1 89 00 89 0c"},
            {ReadMode.CONTINUOUS, 0, "8a 00 f1 89 01 89 00"},
            {ReadMode.CONTINUOUS, 9900, "8a 00 f1 89 01 89 63"},
        };
        for (Object[] r : rows) {
            String got = pairs(ReadModes.settings((ReadMode) r[0], (Integer) r[1]));
            check.that(got.equals(r[2]), r[0] + " with window " + r[1] + " sends " + r[2] + (got.equals(r[2]) ? "" : ": got " + got));
        }
    }
}
