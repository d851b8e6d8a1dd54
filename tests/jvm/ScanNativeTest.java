import static rig.Check.check;

import rig.Bytes;
import rig.Devices;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.List;
import java.util.function.BooleanSupplier;

import android.decode.ScanNative;
import sim.DevSim;

/**
 * android.decode.ScanNative in a real JVM against the simulated devices: the
 * load hook registers the whole table, every row reaches its operation with
 * the right bytes, and the boolean results follow the operations' status.
 */
public final class ScanNativeTest {
    static final List<String> WAKE_AROUND = List.of("LINE_SET_LEVEL 66 0", "LINE_SET_LEVEL 66 1");
    static final List<String> NO_LINES = List.of();

    // One native method call, what the command port must have taken, and the
    // control-line requests it must have made.
    record Row(int index, String call, BooleanSupplier method, String wire, List<String> lines) {}

    static final String MENU = "16 4d 0d ";
    static final String DM30 = "02 f0 03 ";

    static final Row[] ROWS = {
        new Row(0, "openScan()", ScanNative::openScan, "",
                List.of("LINE_CONFIGURE 98 0 1 0 0", "LINE_SET_LEVEL 98 1",
                        "LINE_CONFIGURE 66 0 1 0 0", "LINE_SET_LEVEL 66 1",
                        "LINE_CONFIGURE 62 0 1 0 0", "LINE_SET_LEVEL 62 0")),
        new Row(1, "closeScan()", ScanNative::closeScan, "", List.of("LINE_SET_LEVEL 98 0")),
        new Row(2, "scanUp()", ScanNative::scanUp, "", List.of("LINE_SET_LEVEL 62 0")),
        new Row(3, "scanDown()", ScanNative::scanDown, "", List.of("LINE_SET_LEVEL 62 1")),
        new Row(4, "lockTriggle()", ScanNative::lockTriggle, "00 00 04 ea 04 00 ff 0e", WAKE_AROUND),
        new Row(5, "unlockTriggle()", ScanNative::unlockTriggle, "00 00 04 e9 04 00 ff 0f", WAKE_AROUND),
        new Row(6, "doAck()", ScanNative::doAck, "04 d0 04 00 ff 28", NO_LINES),
        new Row(7, "doGetZdwVersion()", ScanNative::doGetZdwVersion, "ff 4d 0d \"8310133.\"", NO_LINES),
        new Row(8, "doAckzdw()", ScanNative::doAckzdw, "04", NO_LINES),
        new Row(9, "doNack(-1)", () -> ScanNative.doNack(-1), "05 d1 04 00 ff fe 27", NO_LINES),
        new Row(10, "doDefaultSet()", ScanNative::doDefaultSet,
                "04 c8 04 00 ff 30 "
                + "2c c6 04 08 ff 8a 08 ee 01 88 30 14 02 15 32 16 02 17 32 07 01 1a 02 1b 14 12 01 13 14 "
                + "f0 98 01 10 00 f2 b0 01 f2 b1 4a 38 01 8c 08 f4 89",
                WAKE_AROUND),
        new Row(11, "doopticonset()", ScanNative::doopticonset,
                "1b \"U2\" 0d 1b \"RY1B$2$3\" 0d 1b \"RZ1C\" 0d "
                + "1b \"B0S1Y3B3F0HEB6OGB2D5C0D9R4HNR8G0E1[D4LJS4A4GR1E4E86QR2R3R4R6E6\" 0d 1b \"Z2\" 0d",
                NO_LINES),
        new Row(12, "dohonywareset()", ScanNative::dohonywareset,
                MENU + "\"DEFALT.\" " + MENU + "\"PRECA2.\" " + MENU + "\"PREBK299025C80.\" "
                + MENU + "\"SUFCA2.\" " + MENU + "\"SUFBK2990304.\" " + MENU + "\"TRGSTO10000.\" "
                + MENU + "\"UPECKX1.\" " + MENU + "\"UPENSX1.\" " + MENU + "\"C93ENA0.\" "
                + MENU + "\"ISBENA1.\" " + MENU + "\"RSSENA0.\" " + MENU + "\"RSLENA0.\" "
                + MENU + "\"RSEENA0.\" " + MENU + "\"CPCENA1.\" " + MENU + "\"TELENA1.\" "
                + MENU + "\"PLSENA1.\"",
                NO_LINES),
        new Row(13, "dominjiedefaultset()", ScanNative::dominjiedefaultset,
                "32 76 01 21 51 43 01 21 51 c1 00 01 02 21 51 c2 00 01 04", NO_LINES),
        new Row(14, "setIndicatorRed(1)", () -> ScanNative.setIndicatorRed(1), "", NO_LINES),
        new Row(15, "setIndicatorBlue(0)", () -> ScanNative.setIndicatorBlue(0), "", NO_LINES),
        new Row(16, "setProperties({8a 00})", () -> ScanNative.setProperties(Bytes.wire("8a 00")),
                "07 c6 04 08 ff 8a 00 fd 9e", WAKE_AROUND),
        new Row(17, "getProperties({8a})", () -> ScanNative.getProperties(Bytes.wire("8a")),
                "00 05 c7 04 00 8a fe a6", WAKE_AROUND),
        new Row(18, "setTriggerMode(0x108)", () -> ScanNative.setTriggerMode(0x108),
                "07 c6 04 00 ff 8a 08 fd 9e", WAKE_AROUND),
        new Row(19, "setOptionParams(\"AB\")", () -> ScanNative.setOptionParams(Bytes.ascii("AB")),
                "1b \"AB\" 0d zeros*253 1b \"Z2\" 0d", NO_LINES),
        new Row(23, "setHWProperties(new byte[0])", () -> ScanNative.setHWProperties(new byte[0]),
                MENU + "2e zeros*60", NO_LINES),
        new Row(24, "setDM30Properties(\"0D0100\")", () -> ScanNative.setDM30Properties(Bytes.ascii("0D0100")),
                DM30 + "\"0D0100.\" zeros*54", NO_LINES),
        new Row(25, "resetDM30Scanner()", ScanNative::resetDM30Scanner,
                DM30 + "\"0D0100.\" " + DM30 + "\"08040099025C805C8903.\" " + DM30 + "\"0805009904.\" "
                + DM30 + "\"0E01055000.\" " + DM30 + "\"0218011.\" " + DM30 + "\"0234011.\" "
                + DM30 + "\"0210011.\"",
                NO_LINES),
        // action first, engine type second: swapped, type 1 would send 64 zero
        // bytes; the action lost, type 5 would send 02 f4 03
        new Row(26, "triggerCmd(1, 5)", () -> ScanNative.triggerCmd(1, 5), "02 f5 03 zeros*61", NO_LINES),
    };

    public static void main(String[] args) {
        DevSim.load();
        check.group("load and registration", ScanNativeTest::load);
        check.group("rows 0-19, 23-26 reach their operations", ScanNativeTest::commandRows);
        check.group("rows 20-22 reach the data port channel", ScanNativeTest::dataPortRows);
        check.group("boolean rule", ScanNativeTest::booleanRule);
        check.group("byte[] rows pass the whole array", ScanNativeTest::wholeArrays);
        check.group("null byte[] arguments", ScanNativeTest::nullArrays);
        check.finish();
    }

    static void load() throws Exception {
        DevSim.reset();
        Class<?> c = Class.forName("android.decode.ScanNative"); // runs System.loadLibrary
        check.equal(List.of("log I/Scan: JNI_OnLoad", "log I/Scan: find class sucess"), Devices.transcript(),
                    "transcript of the load (log lines only, no device touched)");

        int natives = 0;
        for (Method m : c.getDeclaredMethods())
            if (Modifier.isNative(m.getModifiers()) && Modifier.isStatic(m.getModifiers())
                && Modifier.isPublic(m.getModifiers()))
                ++natives;
        check.equal(27, natives, "public static native methods of the class, all registered by the load");
    }

    static void commandRows() {
        for (Row row : ROWS) {
            DevSim.reset();
            String name = "row " + row.index() + " " + row.call();
            boolean result = row.method().getAsBoolean();
            check.that(result, name + " returns true");
            check.equal(Bytes.wireHex(row.wire()), Bytes.hex(DevSim.ttyBytes()), name + " command port bytes");
            check.equal(row.lines(), Devices.transcript("LINE_"), name + " control-line requests");
            if (row.wire().isEmpty() && row.lines().isEmpty())
                check.equal(List.of(), Devices.transcript(), name + " touches nothing");
            check.equal(0, DevSim.openFds(), name + " leaves no simulated device open");
        }
    }

    static void dataPortRows() throws Exception {
        DevSim.reset();
        String path = DevSim.ptyOpen();
        try {
            int h = ScanNative.openSerialFd(path, 115200, 0);
            check.that(h != 0, "row 21 openSerialFd(pty, 115200, 0) gives a handle: " + h);
            check.equal(1, Devices.transcript("log D/tesma_scan: open(" + path + ") fd = ").size(),
                        "row 21 the path reaches the open");
            List<String> cflag = Devices.transcript("log E/tesma_scan: c_cflag new = 0x");
            int speed = cflag.isEmpty() ? -1
                : Integer.parseUnsignedInt(cflag.get(0).substring(cflag.get(0).indexOf("0x") + 2), 16) & 0x100F;
            check.equal(0x1002, speed, "row 21 the baud rate reaches the open (speed code of 115200)");

            check.that(Devices.engineSends(path, Bytes.ascii("hi")), "the engine's bytes arrive");
            byte[] buf = new byte[8];
            int n = ScanNative.serialRead(h, buf, buf.length);
            check.equal(2, n, "row 20 serialRead returns the count read");
            check.bytes("68 69 00 00 00 00 00 00", buf, "row 20 serialRead copies the bytes");
            check.that(Devices.indexOf("log I/tesma_scan: -----------tesma_scan_read-----------read-ret:2") >= 0,
                       "row 20 reaches tesma_scan_read");

            check.equal(0, ScanNative.closeSerialFd(h), "row 22 closeSerialFd returns 0");
            check.that(Devices.indexOf("usleep 50000") >= 0, "row 22 reaches tesma_scan_close_fd (its 50 ms wait)");
            check.equal(-1, ScanNative.serialRead(h, buf, buf.length), "the closed handle reads -1");
        } finally {
            DevSim.ptyClose();
        }
    }

    static void booleanRule() {
        // ()Z: control-line device missing
        DevSim.reset();
        DevSim.setPresent(DevSim.GPIO, false);
        check.that(!ScanNative.openScan(), "()Z openScan without the control-line device is false");
        DevSim.reset();
        check.that(ScanNative.openScan(), "()Z openScan with it is true");
        // ()Z: a failed write once the port opened
        DevSim.reset();
        DevSim.failTtyWrite(1, -1);
        check.that(!ScanNative.doAck(), "()Z doAck whose frame write fails is false");

        // (I)Z
        DevSim.reset();
        DevSim.setPresent(DevSim.TTY, false);
        check.that(!ScanNative.doNack(1), "(I)Z doNack without the command port is false");
        check.that(ScanNative.setIndicatorRed(-7) && ScanNative.setIndicatorBlue(Integer.MIN_VALUE),
                   "(I)Z the indicator methods are true for any argument, even without devices");
        DevSim.reset();
        check.that(ScanNative.doNack(1), "(I)Z doNack with it is true");

        // ([B)Z
        DevSim.reset();
        DevSim.setPresent(DevSim.TTY, false);
        check.that(!ScanNative.setHWProperties(Bytes.ascii("X")), "([B)Z setHWProperties without the command port is false");
        DevSim.reset();
        DevSim.failTtyWrite(1, 10);
        check.that(!ScanNative.setHWProperties(Bytes.ascii("X")), "([B)Z setHWProperties with a short write is false");
        DevSim.reset();
        check.that(!ScanNative.setProperties(new byte[0]), "([B)Z setProperties of an empty array is false");
        check.that(Devices.indexOf("log E/tesma_scan: ----------------==---setProperties params error------") >= 0,
                   "([B)Z ... through the operation's own argument check");
        DevSim.reset();
        check.that(ScanNative.setHWProperties(Bytes.ascii("X")), "([B)Z setHWProperties with the command port is true");

        // (II)Z
        DevSim.reset();
        DevSim.setPresent(DevSim.TTY, false);
        check.that(!ScanNative.triggerCmd(0, 3), "(II)Z triggerCmd without the command port is false");
        DevSim.reset();
        check.that(ScanNative.triggerCmd(0, 3), "(II)Z triggerCmd with it is true");
        check.bytes(Bytes.wireHex("16 54 0d 2e zeros*60"), DevSim.ttyBytes(), "(II)Z triggerCmd(0, 3) block");
    }

    static void wholeArrays() {
        byte[] full = Bytes.filled(255, 'A');
        DevSim.reset();
        check.that(ScanNative.setOptionParams(full), "setOptionParams of 255 bytes is true");
        check.equal(Bytes.wireHex("1b") + " " + Bytes.hex(full) + " " + Bytes.wireHex("0d 1b \"Z2\" 0d"),
                    Bytes.hex(DevSim.ttyBytes()), "... the block holds all 255 bytes and no zero byte");
        DevSim.reset();
        check.that(!ScanNative.setOptionParams(Bytes.filled(256, 'A')), "setOptionParams of 256 bytes is false");
        check.equal(List.of(), Devices.transcript(), "... and is refused before the command port is opened");

        byte[] sixty = Bytes.filled(60, 0x0D);
        DevSim.reset();
        check.that(ScanNative.setDM30Properties(sixty), "setDM30Properties of 60 bytes is true");
        check.equal(Bytes.wireHex(DM30) + " " + Bytes.hex(sixty) + " 2e", Bytes.hex(DevSim.ttyBytes()),
                    "... the block holds all 60 bytes (0x0D sent unchanged) and the closing '.'");
        DevSim.reset();
        check.that(!ScanNative.setHWProperties(new byte[61]), "setHWProperties of 61 bytes is false");
        check.equal(List.of(), Devices.transcript(), "... and is refused before the command port is opened");

        byte[] params = Bytes.filled(250, 0x8A);
        DevSim.reset();
        check.that(ScanNative.getProperties(params), "getProperties of 250 bytes is true");
        byte[] wire = DevSim.ttyBytes();
        check.equal(1 + 256, wire.length, "... wake byte and a 256-byte frame");
        check.equal(254, wire.length > 1 ? wire[1] & 0xff : -1, "... length byte 254");
    }

    static void nullArrays() {
        record Call(String name, BooleanSupplier method) {}
        Call[] calls = {
            new Call("setProperties(null)", () -> ScanNative.setProperties(null)),
            new Call("getProperties(null)", () -> ScanNative.getProperties(null)),
            new Call("setOptionParams(null)", () -> ScanNative.setOptionParams(null)),
            new Call("setHWProperties(null)", () -> ScanNative.setHWProperties(null)),
            new Call("setDM30Properties(null)", () -> ScanNative.setDM30Properties(null)),
        };
        for (Call c : calls) {
            DevSim.reset();
            check.that(!c.method().getAsBoolean(), c.name() + " is false");
            check.equal(0, DevSim.openFds(), c.name() + " leaves nothing open");
        }
    }
}
