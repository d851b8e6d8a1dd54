import android.decode.ScanNative;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

import sim.DevSim;
import sim.SimEngine;

/**
 * scansim.jar in a JVM that preloads libdevsim.so and libscanengine.so and
 * names neither anywhere else: the classes find their natives, the engine
 * starts only once the library is loaded, settings change at run time, the
 * handshake shows in the counters, the rig's CTS fault holds with the engine
 * loaded, and urgent data and a hang-up of the data port reach serialRead. Exits 1 on the first failed check.
 */
public final class SimEngineCheck {
    private static final LinkedBlockingQueue<byte[]> READ = new LinkedBlockingQueue<>();

    static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) {
            System.out.println("---- engine transcript\n" + SimEngine.transcript());
            System.exit(1);
        }
    }

    static void refused(String name, String value, String expect) {
        try {
            SimEngine.set(name, value);
            check(false, name + "=" + value + " refused");
        } catch (IllegalArgumentException e) {
            check(e.getMessage().contains(expect), name + "=" + value + " refused: " + e.getMessage());
        }
    }

    /** Bytes that arrive within ms (stops early once want bytes came). */
    static byte[] receive(int want, long ms) throws InterruptedException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(ms);
        while (out.size() < want) {
            long left = end - System.nanoTime();
            byte[] b = left > 0 ? READ.poll(left, TimeUnit.NANOSECONDS) : null;
            if (b == null) {
                break;
            }
            out.write(b, 0, b.length);
        }
        return out.toByteArray();
    }

    public static void main(String[] args) throws Exception {
        String port = System.getenv("SCANSIM_DATA_PORT");
        new File(port).delete(); // a symlink a killed run left behind
        check(!new File(port).exists(), "no engine (no data port) before the JVM loads the library");
        check(ScanNative.openScan(), "openScan");
        check(new File(port).exists(), "the engine started with the library: data port published");
        check(port.equals(SimEngine.dataPort()), "SimEngine.dataPort() is SCANSIM_DATA_PORT");

        refused("SCANSIM_NO_SUCH", "1", "no such setting");
        refused("SCANSIM_FAULT_NOISE", "lots", "want a whole number");
        refused("SCANSIM_FAULT_WRITE", "x:1", "want N or N:BYTES");
        try {
            SimEngine.count("nothing");
            check(false, "unknown counter refused");
        } catch (IllegalArgumentException e) {
            check(true, "unknown counter refused");
        }

        final int h = ScanNative.openSerialFd(port, 9600, 0);
        check(h > 0, "openSerialFd on the data port");
        Thread reader = new Thread(() -> {
            byte[] buf = new byte[512];
            for (int n; (n = ScanNative.serialRead(h, buf, buf.length)) != -1;) {
                if (n > 0) {
                    byte[] got = new byte[n];
                    System.arraycopy(buf, 0, got, 0, n);
                    READ.add(got);
                }
            }
        });
        reader.start();

        // decode-data packets on (the defaults), then one code left unacknowledged
        check(ScanNative.doDefaultSet(), "doDefaultSet");
        receive(12, 2000); // the two CMD_ACKs
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "100");
        SimEngine.set("SCANSIM_BARCODES", "ABC");
        check(ScanNative.scanDown(), "scanDown");
        byte[] first = receive(10, 2000);
        check(first.length == 10 && (first[1] & 0xFF) == 0xF3 && first[3] == 0, "DECODE_DATA, status 00");
        byte[] again = receive(10, 2000);
        check(again.length == 10 && again[3] == 1, "sent again with the retransmit bit after 100 ms without CMD_ACK");
        check(ScanNative.doAck(), "doAck");
        check(receive(1, 400).length == 0, "acknowledged: nothing more comes");
        check(SimEngine.count("resends") == 1 && SimEngine.count("host_ack") == 1
                && SimEngine.count("packets_sent") >= 2 && SimEngine.count("codes") == 1, "counters");
        check(SimEngine.transcript().contains("host acknowledged barcode"), "transcript() holds the engine's lines");
        ScanNative.scanUp();

        // the rig's CTS fault holds with the engine driving CTS
        DevSim.setCtsAfter(-1);
        int from = DevSim.transcript().length();
        check(ScanNative.doAck(), "doAck with CTS never");
        String rig = DevSim.transcript().substring(from);
        check(rig.contains("TIOCMGET 0x4") && !rig.contains("TIOCMGET 0x24"), "CTS stayed low (TIOCMGET without 0x20)");
        DevSim.setCtsAfter(0);

        // the same fault by its setting's name; reset lifts it
        SimEngine.set("SCANSIM_FAULT_CTS_NEVER", "1");
        int before = DevSim.transcript().length();
        check(ScanNative.doAck() && !DevSim.transcript().substring(before).contains("TIOCMGET 0x24"),
                "SCANSIM_FAULT_CTS_NEVER keeps CTS low");
        SimEngine.reset();
        check(SimEngine.count("host_ack") == 0 && SimEngine.transcript().trim().endsWith("counters zero")
                && !SimEngine.transcript().contains("acknowledged"), "reset: counters zero, transcript from the reset on");
        before = DevSim.transcript().length();
        check(ScanNative.doAck() && DevSim.transcript().substring(before).contains("TIOCMGET 0x24"),
                "after reset CTS answers RTS again");

        check(ScanNative.closeSerialFd(h) == 0, "closeSerialFd");
        reader.join(2000);
        check(!reader.isAlive(), "reader ended");

        // faults of the data port itself: urgent data, then a hang-up
        int h2 = ScanNative.openSerialFd(port, 9600, 0);
        check(h2 > 0, "openSerialFd again");
        byte[] buf = new byte[64];
        SimEngine.raiseUrgent();
        check(ScanNative.serialRead(h2, buf, buf.length) == -2, "raiseUrgent: serialRead returns -2");
        SimEngine.hangUp();
        check(ScanNative.serialRead(h2, buf, buf.length) == 0, "hangUp: serialRead returns 0 (end of file)");
        check(ScanNative.serialRead(h2, buf, buf.length) == 0, "hangUp: and again 0");
        check(ScanNative.closeSerialFd(h2) == 0, "closeSerialFd of the hung-up channel");
        int h3 = ScanNative.openSerialFd(port, 9600, 0);
        check(h3 > 0, "a fresh data port at the same path after the hang-up");
        check(ScanNative.scanDown() && ScanNative.serialRead(h3, buf, buf.length) > 0, "the next code comes on it");
        ScanNative.scanUp();
        check(ScanNative.closeSerialFd(h3) == 0, "closeSerialFd");
        check(ScanNative.closeScan(), "closeScan");
        System.out.println("SimEngineCheck: all checks passed");
    }
}
