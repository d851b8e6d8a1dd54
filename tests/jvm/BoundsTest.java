import static rig.Check.check;

import rig.Bytes;
import rig.Devices;

import java.io.ByteArrayOutputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.util.Arrays;
import java.util.function.Function;
import java.util.function.Predicate;

import android.decode.ScanNative;
import sim.DevSim;

/**
 * Every native of android.decode.ScanNative that takes a byte array, at the
 * edges of its bounds, in a real JVM (-Xcheck:jni: the elements the bridge
 * gets are guarded copies) against the simulated devices.
 *
 * <p>serialRead, with more bytes waiting on the port than the array holds:
 * a size one below, at and one above the array's length, far above it, 0 and
 * negative. Each row checks the count, every element of the array (those the
 * read may not touch keep their guard value) and the bytes left waiting.
 *
 * <p>The setting and property calls take the whole array, so the edges are
 * the lengths around their operation's limit: 0, 1, the limit less one, the
 * limit, one more, and far above. Each row checks the result, the bytes on
 * the command port and that the array is unchanged.
 */
public final class BoundsTest {
    static final byte GUARD = 0x55;
    static final int LEN = 8;         // the array of the read rows
    static final int WAITING = 2 * LEN; // bytes the engine has sent when a read starts
    static String path;

    record ReadRow(String name, int length, int size, int result) {}

    static final ReadRow[] READS = {
        new ReadRow("size length - 1", LEN, LEN - 1, LEN - 1),
        new ReadRow("size length", LEN, LEN, LEN),
        new ReadRow("size length + 1", LEN, LEN + 1, LEN),
        new ReadRow("size far above", LEN, 4096, LEN),
        new ReadRow("size MAX_VALUE", LEN, Integer.MAX_VALUE, LEN),
        new ReadRow("size 0", LEN, 0, 0),
        new ReadRow("size -1", LEN, -1, -1),
        new ReadRow("size MIN_VALUE", LEN, Integer.MIN_VALUE, -1),
        new ReadRow("empty array, size 1", 0, 1, 0),
    };

    // A native that takes a whole byte[]: the lengths it accepts, what it
    // sends for an accepted array and for a refused one.
    record ArrayNative(String name, Predicate<byte[]> call, int min, int max, Function<byte[], byte[]> wire,
                       String refusedWire) {}

    static final ArrayNative[] ARRAY_NATIVES = {
        new ArrayNative("getProperties", ScanNative::getProperties, 1, 250,
                        a -> concat(new byte[] {0}, ssiFrame(0xC7, 0x00, a)), "00"), // the wake byte goes first
        new ArrayNative("setProperties", ScanNative::setProperties, 1, 250,
                        a -> ssiFrame(0xC6, 0x08, concat(new byte[] {(byte) 0xFF}, a)), ""),
        new ArrayNative("setHWProperties", ScanNative::setHWProperties, 0, 60,
                        a -> block(Bytes.wire("16 4d 0d"), a, 0x2E, 64), ""),
        new ArrayNative("setDM30Properties", ScanNative::setDM30Properties, 0, 60,
                        a -> block(Bytes.wire("02 f0 03"), a, 0x2E, 64), ""),
        new ArrayNative("setOptionParams", ScanNative::setOptionParams, 0, 255,
                        a -> concat(block(Bytes.wire("1b"), a, 0x0D, 257), Bytes.wire("1b \"Z2\" 0d")), ""),
    };

    public static void main(String[] args) throws Exception {
        DevSim.load();
        Class.forName("android.decode.ScanNative");
        path = DevSim.ptyOpen();
        check.that(path != null, "the rig gives a pty: " + path);
        check.group("serialRead at the edges of its array", BoundsTest::serialReadEdges);
        check.group("byte[] settings at the edges of their limits", BoundsTest::arrayEdges);
        DevSim.ptyClose();
        check.finish();
    }

    // ---- serialRead ---------------------------------------------------------

    static void serialReadEdges() throws Exception {
        byte[] sent = counting(WAITING);
        for (ReadRow row : READS) {
            String name = "serialRead(h, byte[" + row.length() + "], " + row.size() + ") [" + row.name() + "]";
            int h = ScanNative.openSerialFd(path, 9600, 0);
            if (!check.that(h != 0, name + " channel opened"))
                continue;
            discardWaiting(); // what a failed row before left behind
            check.that(Devices.engineSends(path, sent), name + " " + WAITING + " bytes waiting");
            try {
                readRow(row, name, h, sent);
            } catch (RuntimeException e) { // the JVM's answer to a region past the array's end
                check.that(false, name + " throws nothing: " + e);
            } finally {
                check.equal(0, ScanNative.closeSerialFd(h), name + " channel closed");
            }
        }
    }

    static void readRow(ReadRow row, String name, int h, byte[] sent) throws IOException {
        byte[] array = Bytes.filled(row.length(), GUARD);

        int n = ScanNative.serialRead(h, array, row.size());

        int read = Math.max(row.result(), 0);
        byte[] expected = Bytes.filled(row.length(), GUARD);
        System.arraycopy(sent, 0, expected, 0, Math.min(read, row.length()));
        check.equal(row.result(), n, name + " returns");
        check.bytes(Bytes.hex(expected), array, name + " leaves in the array");
        check.equal(WAITING - read, waiting(), name + " leaves waiting a count of");
        check.bytes(Bytes.hex(Arrays.copyOfRange(sent, read, WAITING)), drain(h),
                    name + " leaves waiting the bytes");
    }

    // Bytes queued on the port that nobody has read.
    static int waiting() throws IOException {
        try (FileInputStream port = new FileInputStream(path)) {
            return port.available();
        }
    }

    static void discardWaiting() throws IOException {
        try (FileInputStream port = new FileInputStream(path)) {
            for (int n; (n = port.available()) > 0;)
                if (port.read(new byte[n]) <= 0)
                    break;
        }
    }

    // Reads what is waiting, never more: a read with nothing waiting would
    // block. The array holds twice as much, which keeps the bounds out of it.
    static byte[] drain(int h) throws IOException {
        ByteArrayOutputStream got = new ByteArrayOutputStream();
        for (int n; (n = waiting()) > 0;) {
            byte[] buf = new byte[2 * n];
            int r = ScanNative.serialRead(h, buf, n);
            if (r <= 0)
                break;
            got.write(buf, 0, r);
        }
        return got.toByteArray();
    }

    // ---- the byte[] settings ------------------------------------------------

    static void arrayEdges() {
        for (ArrayNative nat : ARRAY_NATIVES) {
            int[] lengths = {0, 1, nat.max() - 1, nat.max(), nat.max() + 1, 4096};
            for (int length : lengths) {
                String name = nat.name() + "(byte[" + length + "])";
                byte[] array = counting(length);
                byte[] before = array.clone();
                boolean accepted = length >= nat.min() && length <= nat.max();
                DevSim.reset();

                boolean result = nat.call().test(array);

                check.equal(accepted, result, name + " returns");
                String wire = accepted ? Bytes.hex(nat.wire().apply(before)) : Bytes.wireHex(nat.refusedWire());
                check.equal(wire, Bytes.hex(DevSim.ttyBytes()), name + " sends");
                check.that(Arrays.equals(before, array), name + " leaves the array as it was");
                check.equal(0, DevSim.openFds(), name + " leaves no device open");
            }
        }
    }

    // ---- bytes --------------------------------------------------------------

    // 00 01 02 ... ff 00 01 ...: 0x00 and 0x0D among them.
    static byte[] counting(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; ++i)
            b[i] = (byte) i;
        return b;
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] out = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }

    // An SSI frame as the engine checks it: length, opcode, source 04, status,
    // data, and the two bytes that bring the 16-bit sum of it all to 0.
    static byte[] ssiFrame(int opcode, int status, byte[] data) {
        byte[] head = {(byte) (4 + data.length), (byte) opcode, 0x04, (byte) status};
        byte[] frame = concat(head, data);
        int sum = 0;
        for (byte b : frame)
            sum += b & 0xff;
        int cs = (0x10000 - (sum & 0xffff)) & 0xffff;
        return concat(frame, new byte[] {(byte) (cs >> 8), (byte) cs});
    }

    // A lead-in, the payload, a closer, zeros up to size.
    static byte[] block(byte[] lead, byte[] payload, int closer, int size) {
        byte[] b = concat(concat(lead, payload), new byte[] {(byte) closer});
        return Arrays.copyOf(b, size);
    }
}
