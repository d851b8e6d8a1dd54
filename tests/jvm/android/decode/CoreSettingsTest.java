package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;

import static android.decode.LinkRig.bytes;
import static android.decode.LinkRig.h;
import static android.decode.LinkRig.ms;
import static android.decode.LinkRig.part;
import static android.decode.LinkRig.reads;

import java.util.Arrays;
import java.util.List;

/**
 * The cores' settings, changed in place between two runs of bytes and
 * times (LinkRig's fake clock): a setting never costs what the
 * core knows, and a new value holds from the next byte or tick. Also the
 * framed core's one report of bytes that never frame.
 */
public final class CoreSettingsTest {
    interface Setting {
        void apply(Link link);
    }

    public static void main(String[] args) {
        ssi();
        text();
        rawMode();
        check.finish();
    }

    static void row(String name, LinkRig.LinkMaker maker, Object[] before, Setting setting, Object[] after, String... expected) {
        LinkRig.Rig r = new LinkRig.Rig(maker);
        r.run(before, false);
        setting.apply(r.link);
        r.run(after, false);
        List<String> want = Arrays.asList(expected);
        boolean ok = want.equals(r.events);
        check.that(ok, name);
        if (!ok)
            System.out.println("       want " + want + "\n       got  " + r.events);
    }

    static final byte[] EAN = decode(0, 0x0B, "4006381333931");
    static final byte[] EAN_RESENT = decode(1, 0x0B, "4006381333931");
    static final String EAN_CODE = "code 0b " + h(bytes("\"4006381333931\""));

    static void ssi() {
        System.out.println("== SSI core: the packet gap set in place");
        Setting same = l -> ((SsiLink) l).setPacketGapNanos(SsiLink.DEFAULT_PACKET_GAP_NANOS);
        row("between a code and its resend: the resend is acknowledged, not a second code", LinkRig.SSI,
                reads(EAN), same, reads(EAN_RESENT), EAN_CODE, "ack", "ack");
        row("between two halves of a packet: one code", LinkRig.SSI,
                reads(part(EAN, 0, 5), ms(20)), l -> ((SsiLink) l).setPacketGapNanos(300 * LinkRig.MS),
                reads(ms(200), part(EAN, 5, EAN.length)), EAN_CODE, "ack");
        row("between two parts of a continued code: one code", LinkRig.SSI,
                reads(decode(2, 0x03, "AB")), same, reads(decode(0, 0x03, "CD")), "ack", "code 03 41 42 43 44", "ack");
        row("a shorter gap holds from the next tick: the half packet is given up", LinkRig.SSI,
                reads(part(EAN, 0, 5), ms(10)), l -> ((SsiLink) l).setPacketGapNanos(20 * LinkRig.MS),
                reads(ms(15)), "report NOT_PACKETS");
    }

    static LinkRig.LinkMaker text(byte[] prefix, byte[] suffix, String fix) {
        return (l, c) -> {
            TextLink t = new TextLink(l, c, prefix, suffix, null);
            t.setFramingFix(fix);
            return t;
        };
    }

    static void text() {
        System.out.println("== text core: the idle gap and the framing set in place; bytes that never frame");
        byte[] none = {};
        byte[] pre = FamilyProfile.MENU_PREFIX;
        byte[] suf = FamilyProfile.MENU_SUFFIX;
        String abcd = "code - 41 42 43 44";
        row("idle gap raised inside a line: the line goes on", text(none, none, null),
                reads("\"AB\"", ms(10)), l -> ((TextLink) l).setIdleGapNanos(500 * LinkRig.MS),
                reads(ms(100), "\"CD\" 0d"), abcd);
        row("idle gap lowered inside a line: it ends the line at the next tick", text(none, none, null),
                reads("\"ABCD\"", ms(5)), l -> ((TextLink) l).setIdleGapNanos(5 * LinkRig.MS), reads(ms(2)), abcd);
        row("the same framing again inside a frame: one code", text(pre, suf, "restoreDefaults()"),
                reads("02 5c 80 \"AB\""), l -> ((TextLink) l).setFraming(pre, suf), reads("\"CD\" 03 04"), abcd);
        row("other framing inside a frame: that frame is given up", text(pre, suf, null),
                reads("02 5c 80 \"AB\""), l -> ((TextLink) l).setFraming(bytes("01"), bytes("0d")),
                reads("\"CD\" 03 04 01 \"ABCD\" 0d"), abcd);
        row("bare codes on a framed core: reported once at the quiet line, with the fix", text(pre, suf, "restoreDefaults()"),
                reads("\"4006381333931\" 0d 0a", ms(30)), l -> { },
                reads("\"4006381333931\" 0d 0a", ms(30)), "report NOT_FRAMED");
        row("bare codes: reported once a whole sample never framed, without waiting", text(pre, suf, "restoreDefaults()"),
                reads("\"0123456789ABCDEFG\""), l -> { }, reads(), "report NOT_FRAMED");
        row("stray bytes before a frame are not reported: they end where the frame begins", text(pre, suf, "restoreDefaults()"),
                reads("ff ff 02 5c 80 \"ABCD\" 03 04", ms(30)), l -> { }, reads(), abcd);
        row("no fix set: unframed bytes are only counted", text(pre, suf, null),
                reads("\"4006381333931\" 0d 0a", ms(30)), l -> { }, reads(), new String[0]);
    }

    static LinkRig.LinkMaker raw(byte[] prefix, byte[] suffix) {
        return (l, c) -> new TextLink(l, c, prefix, suffix, new SsiLink(l, c, false));
    }

    static void rawMode() {
        System.out.println("== SSI raw mode: framing and packet mode set while an answer may be coming");
        byte[] none = {};
        String cd = "code - 43 44";
        row("a new prefix that overlaps itself: a stray byte of it, then the frame", text(none, none, null),
                reads(), l -> ((TextLink) l).setFraming(bytes("02 02 41"), bytes("03")),
                reads("02 02 02 41 \"CD\" 03"), cd);
        row("new framing while a packet begun in a frame may still come: held bytes do not join the next code",
                raw(none, bytes("03")), reads("\"AB\" 04 d0 00"), l -> ((TextLink) l).setFraming(none, bytes("0d")),
                reads("\"CD\" 0d"), cd);
        LinkRig.LinkMaker framedWithFix = (l, c) -> {
            TextLink t = new TextLink(l, c, FamilyProfile.MENU_PREFIX, FamilyProfile.MENU_SUFFIX, new SsiLink(l, c, false));
            t.setFramingFix("restoreDefaults()");
            return t;
        };
        row("framed, an answer between frames: its bytes are not reported as unframed", framedWithFix,
                reads("02 5c 80 \"CD\" 03 04 04 d0 00 00 ff 2c", ms(30)), l -> { }, reads(), cd);
        // the session's raw-mode core while decode packets are read: what it held does not join what comes after
        Session session = new Session(EngineFamily.SSI, new ScanListener() {
            @Override public void onBarcode(Barcode b) {}
            @Override public void onError(ScanException e) {}
        }, Runnable::run);
        session.setDecodePackets(false);
        Link rawCore;
        synchronized (session.lock) {
            rawCore = session.link();
        }
        row("half a line, then decode packets on and off again: the next line alone", (l, c) -> rawCore,
                reads("\"AB\""), l -> { session.setDecodePackets(true); session.setDecodePackets(false); },
                reads("\"CD\" 0d"), cd);
    }
}
