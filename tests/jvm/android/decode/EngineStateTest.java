package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;

import static android.decode.LinkRig.bytes;
import static android.decode.LinkRig.h;
import static android.decode.LinkRig.join;
import static android.decode.LinkRig.ms;
import static android.decode.LinkRig.reads;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The engine state in the protocol core, on LinkRig's fake clock: every
 * setting that changes what the data port carries (EE, 2D, 5E, E9) switches
 * the session's reading exactly where the engine's CMD_ACK of the send that
 * brought it ends; a CMD_NAK or an answer written off leaves it, a late
 * CMD_ACK still switches it, doDefaultSet brings the defaults at its two
 * answers. And the engine's "NR" is a no-read where 5E is 1.
 */
public final class EngineStateTest {
    static final String ACK = "04 d0 00 00 ff 2c";
    static final String EAN = "4006381333931";

    /** One tracked setting: how the engine sends a code before and after it took the new value, and what the session makes of it. */
    static final class Setting {
        final String name;
        final int number;
        final int value;
        final byte[] before;
        final List<String> beforeEvents;
        final byte[] after;
        final List<String> afterEvents;

        Setting(String name, int number, int value, byte[] before, List<String> beforeEvents, byte[] after,
                List<String> afterEvents) {
            this.name = name;
            this.number = number;
            this.value = value;
            this.before = before;
            this.beforeEvents = beforeEvents;
            this.after = after;
            this.afterEvents = afterEvents;
        }

        LinkRig.Cmd cmd(int maxSends) {
            LinkRig.Cmd k = new LinkRig.Cmd("set", Answer.ACK, 1, maxSends, 1000);
            k.brings = new int[][] {{number, value}};
            return k;
        }
    }

    static List<String> l(String... s) {
        return Arrays.asList(s);
    }

    static String code(String type, String text) {
        return "code " + type + " " + h(bytes("\"" + text + "\""));
    }

    static final Setting[] SETTINGS = {
        new Setting("EE 0 (bare codes)", 0xEE, 0, decode(0, 0x0B, EAN), l(code("0b", EAN), "ack"),
                bytes("\"" + EAN + "\""), l(code("-", EAN))),
        new Setting("2D 1 (AIM identifiers)", 0x2D, 1, decode(0, 0x03, "]C0ABC-123"), l(code("03", "]C0ABC-123"), "ack"),
                decode(0, 0x03, "]C0ABC-123"), l(code("03", "]C0ABC-123") + " aim", "ack")),
        new Setting("5E 1 (NR)", 0x5E, 1, decode(0, 0x00, "NR"), l(code("00", "NR"), "ack"),
                decode(0, 0x00, "NR"), l("no-read", "ack")),
        new Setting("E9 1 (ECI escapes)", 0xE9, 1, decode(0, 0x03, "A\\B"), l(code("03", "A\\B"), "ack"),
                decode(0, 0x03, "A\\B"), l(code("03", "A\\B") + " esc 1", "ack")),
    };

    public static void main(String[] args) {
        System.out.println("== every tracked setting x where its CMD_ACK comes");
        for (Setting s : SETTINGS)
            settingRows(s);
        System.out.println("== the table marks exactly these settings");
        List<String> tracked = new ArrayList<>();
        for (SsiParameter p : SsiParameter.values())
            if (EngineState.tracks(p.getNumberValue()))
                tracked.add(p.name());
        check.that(tracked.equals(l("DECODE_DATA_PACKET_FORMAT", "TRANSMIT_CODE_ID", "TRANSMIT_NO_READ", "ESCAPE_CHARACTERS")),
                "tracked: " + tracked);
        otherRows();
        check.finish();
    }

    /** Runs reads on a session's port; checks the commands' events and the data port's events apart (their order between them depends on how a code ends). */
    static LinkRig.Rig row(String name, Object[] reads, List<String> commands, List<String> data) {
        LinkRig.Rig r = new LinkRig.Rig(LinkRig.PORT);
        r.run(reads, false);
        List<String> gotCommands = new ArrayList<>();
        List<String> gotData = new ArrayList<>();
        for (String e : r.events)
            (e.startsWith("write ") || e.startsWith("done ") || e.startsWith("fail ") ? gotCommands : gotData).add(e);
        boolean ok = commands.equals(gotCommands) && data.equals(gotData);
        check.that(ok, name);
        if (!ok)
            System.out.println("       want " + commands + " " + data + "\n       got  " + gotCommands + " " + gotData);
        return r;
    }

    static List<String> plus(List<String> a, List<String> b) {
        List<String> out = new ArrayList<>(a);
        out.addAll(b);
        return out;
    }

    static void settingRows(Setting s) {
        String n = s.name + ": ";
        List<String> done = l("write set", "done set");
        row(n + "a code before the CMD_ACK in the same read is read the old way",
                reads(s.cmd(3), join(s.before, bytes(ACK)), ms(30)), done, s.beforeEvents);
        row(n + "a code right behind the CMD_ACK in the same read is read the new way",
                reads(s.cmd(3), join(bytes(ACK), s.after), ms(30)), done, s.afterEvents);
        row(n + "a code in a later read is read the new way",
                reads(s.cmd(3), ACK, ms(100), s.after, ms(30)), done, s.afterEvents);
        row(n + "CMD_NAK: the engine did not take it; nothing changes",
                reads(s.cmd(3), join(packet(0xD1, 0, new byte[] {2}), s.before), ms(30)), l("write set", "fail set NAK 2"),
                s.beforeEvents);
        LinkRig.Rig r = row(n + "no answer, written off: nothing changes",
                reads(s.cmd(1), ms(4000), s.before, ms(30)), l("write set", "fail set TIMEOUT"), s.beforeEvents);
        check.that(r.counters.answersWrittenOff == 1, n + "... the owed answer written off: " + r.counters.answersWrittenOff);
        r = row(n + "a CMD_ACK after the command timed out still switches",
                reads(s.cmd(1), ms(1500), join(bytes(ACK), s.after), ms(30)), l("write set", "fail set TIMEOUT"), s.afterEvents);
        check.that(r.counters.answersLate == 1, n + "... and is counted late: " + r.counters.answersLate);
        LinkRig.Cmd defaults = new LinkRig.Cmd("defaults", Answer.ACK, 2, 3, 1000);
        defaults.brings = EngineState.defaultSet();
        row(n + "doDefaultSet: factory defaults (bare codes) at its first CMD_ACK, packets at its second",
                reads(s.cmd(3), ACK, defaults, ACK, "\"XY\"", ms(30), join(bytes(ACK), s.before), ms(30)),
                l("write set", "done set", "write defaults", "done defaults"), plus(l(code("-", "XY")), s.beforeEvents));
    }

    static void otherRows() {
        System.out.println("== no-reads, and the switch inside what the packet core holds");
        LinkRig.Cmd rawNr = new LinkRig.Cmd("set", Answer.ACK, 1, 3, 1000);
        rawNr.brings = new int[][] {{0xEE, 0, 0x5E, 1}};
        LinkRig.Rig r = row("bare codes with NR on: a line NR is a no-read, NRX a code",
                reads(rawNr, ACK, "\"NR\" 0d \"NRX\" 0d", ms(30)), l("write set", "done set"), l("no-read", code("-", "NRX")));
        check.that(r.counters.noReads == 1, "... counted as a no-read: " + r.counters.noReads);
        LinkRig.Cmd nr = new LinkRig.Cmd("set", Answer.ACK, 1, 3, 1000);
        nr.brings = new int[][] {{0x5E, 1}};
        row("NR on: NR of another code type is a code", reads(nr, ACK, decode(0, 0x03, "NR"), ms(30)),
                l("write set", "done set"), l(code("03", "NR"), "ack"));
        LinkRig.Cmd bare = new LinkRig.Cmd("bare", Answer.ACK, 1, 3, 1000);
        bare.brings = new int[][] {{0xEE, 0}};
        LinkRig.Cmd packets = new LinkRig.Cmd("packets", Answer.ACK, 1, 3, 1000);
        packets.brings = new int[][] {{0xEE, 1}};
        r = row("a bare code, then packets from the CMD_ACK in the middle of a read: the answer ends the bare code,"
                + " the packet behind it is a packet",
                reads(bare, ACK, packets, join(bytes("\"AB\""), bytes(ACK), decode(0, 0x0B, EAN)), ms(30)),
                l("write bare", "done bare", "write packets", "done packets"), l(code("-", "AB"), code("0b", EAN), "ack"));
        check.that(r.counters.partialsGivenUp == 0 && r.counters.noiseSkipped == 0, "... nothing given up or skipped: "
                + r.counters.partialsGivenUp + ", " + r.counters.noiseSkipped);
        // a false start swallows the CMD_ACK and the code behind it; when its checksum fails they are searched
        // again: the answer switches to bare codes, and the bytes after it go to the bare-code core
        row("bytes the packet core still held after the CMD_ACK are read as bare codes",
                reads(bare, "0a d0 00 " + ACK + " \"ABC\"", ms(30)), l("write bare", "done bare"), l("nak 1", code("-", "ABC")));
    }
}
