import static rig.Check.check;

import rig.Bytes;
import rig.Devices;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;

import android.decode.ScanNative;
import sim.DevSim;

/**
 * The data port channel through openSerialFd / serialRead / closeSerialFd in
 * a real JVM, on a pseudo-terminal standing in for the engine's UART.
 */
public final class DataPortTest {
    static String path;

    public static void main(String[] args) throws Exception {
        DevSim.load();
        Class.forName("android.decode.ScanNative");
        path = DevSim.ptyOpen();
        check.that(path != null, "the rig gives a pty: " + path);

        check.group("round trip of raw bytes", DataPortTest::roundTrip);
        check.group("serialRead never takes more than the array holds", DataPortTest::sizeLargerThanArray);
        check.group("serialRead changes only the first n elements", DataPortTest::onlyFirstElements);
        check.group("serialRead with a negative size", DataPortTest::negativeSize);
        check.group("closeSerialFd from another thread wakes a blocked serialRead", DataPortTest::closeWakesReader);
        check.group("handles that name no open channel", DataPortTest::deadHandles);
        check.group("openSerialFd failures give 0", DataPortTest::openFailures);
        check.group("null arguments", DataPortTest::nullArguments);
        DevSim.ptyClose();
        check.finish();
    }

    /**
     * The open descriptors of the kinds openSerialFd opens (the pty, and the
     * sockets of its wake-up pair), as "fd -> target", sorted. The JVM's own
     * threads open and close other files at any time (more so on a loaded
     * machine), so a count of every descriptor is not the channel's.
     */
    static String channelDescriptors() throws IOException {
        String pty = Path.of(path).toRealPath().toString();
        StringBuilder found = new StringBuilder();
        try (Stream<Path> s = Files.list(Path.of("/proc/self/fd"))) {
            s.sorted().forEach(fd -> {
                String target;
                try {
                    target = Files.readSymbolicLink(fd).toString();
                } catch (IOException e) {
                    return; // closed meanwhile (the listing's own descriptor among them)
                }
                if (target.equals(pty) || target.startsWith("socket:"))
                    found.append(fd.getFileName()).append(" -> ").append(target).append("; ");
            });
        }
        return found.toString();
    }

    static int open() {
        int h = ScanNative.openSerialFd(path, 9600, 0);
        check.that(h != 0, "openSerialFd(pty, 9600, 0) gives a handle");
        return h;
    }

    // Sends bytes as the engine and lets the pty pass them on.
    static void engineSends(byte[] bytes) throws Exception {
        check.that(Devices.engineSends(path, bytes), "the engine sends " + bytes.length + " bytes and they arrive");
    }

    // Reads until n bytes came, with an array of the given size.
    static byte[] readBytes(int h, int n, int arraySize) {
        ByteArrayOutputStream got = new ByteArrayOutputStream();
        byte[] buf = new byte[arraySize];
        while (got.size() < n) {
            int r = ScanNative.serialRead(h, buf, buf.length);
            if (!check.that(r > 0, "serialRead returns a count > 0: " + r))
                break;
            got.write(buf, 0, r);
        }
        return got.toByteArray();
    }

    static void roundTrip() throws Exception {
        String before = channelDescriptors();
        int h = open();
        String open = channelDescriptors();
        check.equal(before.split(";").length + 3, open.split(";").length,
                "the open channel holds the pty and a socket pair: " + open);
        // control characters and bytes a cooked tty would eat or translate
        byte[] data = Bytes.wire("03 0d 0a 11 13 00 ff 7f 1b 04 1a \"ok\"");
        engineSends(data);
        check.bytes(Bytes.hex(data), readBytes(h, data.length, 64), "the bytes arrive unchanged");
        check.equal(0, ScanNative.closeSerialFd(h), "closeSerialFd returns 0");
        check.equal(before, channelDescriptors(), "the close gives back every descriptor the open took");
    }

    static void sizeLargerThanArray() throws Exception {
        int h = open();
        engineSends(Bytes.ascii("0123456789"));
        byte[] small = Bytes.filled(4, 0x55);
        int n = ScanNative.serialRead(h, small, 100);
        check.equal(4, n, "serialRead(h, byte[4], 100) with 10 bytes waiting reads 4");
        check.bytes(Bytes.wireHex("\"0123\""), small, "... the first four");
        check.bytes(Bytes.wireHex("\"456789\""), readBytes(h, 6, 64), "the other six stay queued for the next reads");
        ScanNative.closeSerialFd(h);
    }

    static void onlyFirstElements() throws Exception {
        int h = open();
        engineSends(Bytes.wire("01 02 03"));
        byte[] buf = Bytes.filled(16, 0x55);
        int n = ScanNative.serialRead(h, buf, buf.length);
        check.equal(3, n, "serialRead returns 3");
        check.bytes("01 02 03" + " 55".repeat(13), buf, "elements from index 3 on are untouched");
        check.equal(0, ScanNative.closeSerialFd(h), "closeSerialFd returns 0");
        byte[] after = buf.clone();
        check.equal(-1, ScanNative.serialRead(h, buf, buf.length), "serialRead on the closed handle returns -1");
        check.that(Arrays.equals(after, buf), "... and leaves the array as it was");
    }

    static void negativeSize() throws Exception {
        int h = open();
        engineSends(Bytes.ascii("A"));
        byte[] buf = Bytes.filled(8, 0x55);
        check.equal(-1, ScanNative.serialRead(h, buf, -1), "serialRead(h, buf, -1) returns -1");
        check.equal(-1, ScanNative.serialRead(h, buf, Integer.MIN_VALUE), "serialRead(h, buf, MIN_VALUE) returns -1");
        check.bytes(" 55".repeat(8).substring(1), buf, "... the array is untouched");
        check.bytes(Bytes.wireHex("\"A\""), readBytes(h, 1, 1), "the waiting byte is still there");
        ScanNative.closeSerialFd(h);
    }

    static void closeWakesReader() throws Exception {
        int h = open();
        DevSim.reset();
        AtomicInteger result = new AtomicInteger(Integer.MIN_VALUE);
        byte[] buf = Bytes.filled(8, 0x55);
        Thread reader = new Thread(() -> result.set(ScanNative.serialRead(h, buf, buf.length)), "reader");
        reader.start();
        // the read logs its entry before it waits: the one sign, from Java,
        // that the reader is inside
        for (int i = 0; i < 500 && Devices.transcript("log I/tesma_scan: -----------tesma_scan_read------------fd:").isEmpty(); ++i)
            Thread.sleep(10);
        reader.join(200); // gives a reader that would not block the time to return
        check.that(reader.isAlive(), "the reader is blocked in serialRead with no data");

        check.equal(0, ScanNative.closeSerialFd(h), "closeSerialFd from the main thread returns 0");
        reader.join(5000);
        check.that(!reader.isAlive(), "the reader returned within 5 s");
        check.equal(-1, result.get(), "the blocked serialRead returned -1");
        check.bytes(" 55".repeat(8).substring(1), buf, "... without touching the array");
        check.equal(-1, ScanNative.serialRead(h, buf, buf.length), "a later serialRead on that handle returns -1");
    }

    static void deadHandles() throws Exception {
        byte[] buf = Bytes.filled(8, 0x55);
        check.equal(0, ScanNative.closeSerialFd(0), "closeSerialFd(0) returns 0");
        check.equal(-1, ScanNative.serialRead(0, buf, buf.length), "serialRead(0, ...) returns -1");
        for (int made : new int[] {1, 0x12345678, -1, Integer.MIN_VALUE, 0x7fffffff}) {
            check.equal(0, ScanNative.closeSerialFd(made), "closeSerialFd(" + made + ") returns 0");
            check.equal(-1, ScanNative.serialRead(made, buf, buf.length), "serialRead(" + made + ", ...) returns -1");
        }

        int old = open();
        check.equal(0, ScanNative.closeSerialFd(old), "closeSerialFd(h) returns 0");
        check.equal(0, ScanNative.closeSerialFd(old), "closeSerialFd(h) again returns 0");
        int live = open();
        check.that(live != old, "a new channel gets a handle other than the closed one's");
        engineSends(Bytes.ascii("xyz"));
        check.equal(-1, ScanNative.serialRead(old, buf, buf.length), "serialRead of the closed handle returns -1 while another channel is open");
        check.equal(0, ScanNative.closeSerialFd(old), "closeSerialFd of the closed handle returns 0 ...");
        for (int made : new int[] {live ^ 0x100, live ^ 0x1, live + 0x10000}) {
            check.equal(-1, ScanNative.serialRead(made, buf, buf.length), "serialRead of made-up handle " + made + " returns -1");
            check.equal(0, ScanNative.closeSerialFd(made), "closeSerialFd of made-up handle " + made + " returns 0 ...");
        }
        check.bytes(" 55".repeat(8).substring(1), buf, "none of them touched the array");
        check.bytes(Bytes.wireHex("\"xyz\""), readBytes(live, 3, 8), "... and the open channel still reads its bytes");
        check.equal(0, ScanNative.closeSerialFd(live), "closeSerialFd of the open channel returns 0");
    }

    static void openFailures() throws Exception {
        String before = channelDescriptors();
        DevSim.reset();
        check.equal(0, ScanNative.openSerialFd(path, 100, 0), "openSerialFd at 100 baud returns 0");
        check.equal(0, ScanNative.openSerialFd("/nonexistent/ttyX", 9600, 0), "openSerialFd of a missing device returns 0");
        check.equal(before, channelDescriptors(), "no descriptor is left behind");
    }

    static void nullArguments() throws Exception {
        check.equal(0, ScanNative.openSerialFd(null, 9600, 0), "openSerialFd(null, 9600, 0) returns 0");
        int h = open();
        engineSends(Bytes.ascii("N"));
        check.equal(-1, ScanNative.serialRead(h, null, 10), "serialRead(h, null, 10) returns -1");
        check.bytes(Bytes.wireHex("\"N\""), readBytes(h, 1, 4), "the waiting byte is still there");
        check.equal(0, ScanNative.closeSerialFd(h), "closeSerialFd returns 0");
    }
}
