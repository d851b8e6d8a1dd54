package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * A session's SSI core (the session's own, never started, fed by hand on a
 * fake clock) against a model engine that switches what it sends exactly
 * when it answers a setting with CMD_ACK: packets or bare codes (EE), AIM
 * identifiers in front (2D), "NR" for a read without a code (5E). The app
 * toggles those settings at random points while codes stream; the engine
 * answers in time, late (after the command timed out: it took the setting
 * all the same), refuses (CMD_NAK), or never answers (it did not take it).
 * Reads cut the stream anywhere, also right behind an answer. Every code
 * must come exactly once, in order, with its data, code type and AIM
 * identifier, and every NR as a no-read. A fixed set of seeds; another one
 * as the argument.
 */
public final class EngineModelTest {
    static final long MS = 1_000_000L;
    static final int CODES = 1000;
    static final long TIMEOUT = 300 * MS;

    static final class Run implements LinkOut {
        final Random rnd;
        final Session session = new Session(EngineFamily.SSI, new ScanListener() {
            @Override public void onBarcode(Barcode b) {}
            @Override public void onError(ScanException e) {}
        }, Runnable::run);
        final Ledger ledger = session.ledger;
        long now = 1000 * MS;
        long waitStart = now;

        // the line: what the engine sent, and how far the reader read
        final ByteArrayOutputStream line = new ByteArrayOutputStream();
        int read;

        // the engine: its settings, what it owes, when it may send again
        int packets = 1;
        int codeId;
        int noRead;
        long quietUntil;
        /** {time, 0 ACK | 1 NAK, the pairs it brings (ACK)} */
        final List<Object[]> answers = new ArrayList<>();
        int codesSent;
        int noReadsSent;

        // the app
        Command inFlight;
        int commands;
        int late;
        int refused;
        int lost;

        final List<String> expected = new ArrayList<>();
        final List<String> got = new ArrayList<>();

        Run(long seed) {
            rnd = new Random(seed);
        }

        @Override public void writeAck() {}
        @Override public void writeNak(int cause) {}
        @Override public void report(ScanException error) {
            got.add("report " + error.getReason());
        }
        @Override public void commandChanged() {}

        @Override
        public void code(int codeType, byte[] bytes, int off, int len, long nanos) {
            // as the shell makes the Barcode: the engine state as of the code's last byte
            Barcode b = Barcode.of(codeType, bytes, off, len, session.engine().aimIds(), nanos, 0);
            got.add(new String(b.getData(), StandardCharsets.ISO_8859_1) + " " + b.getAimId() + " " + b.getCodeType());
        }

        @Override
        public void noRead(long nanos) {
            got.add("no-read");
        }

        void send(byte[] b) {
            line.write(b, 0, b.length);
        }

        // ---- the engine ----

        void engineStep() {
            for (int i = 0; i < answers.size(); ++i) {
                Object[] a = answers.get(i);
                if ((Long) a[0] > now)
                    continue;
                answers.remove(i--);
                if ((Integer) a[1] == 1) {
                    send(packet(0xD1, 0, new byte[] {2}));
                    continue;
                }
                send(packet(0xD0, 0, new byte[0]));
                int[] pairs = (int[]) a[2]; // taken now: what follows the answer is sent the new way
                for (int j = 0; j < pairs.length; j += 2) {
                    if (pairs[j] == EngineState.PACKETS)
                        packets = pairs[j + 1];
                    else if (pairs[j] == EngineState.CODE_ID)
                        codeId = pairs[j + 1];
                    else if (pairs[j] == EngineState.NO_READ)
                        noRead = pairs[j + 1];
                }
                if (rnd.nextBoolean())
                    scan(); // a code right behind the answer, often in the same read
            }
            if (codesSent < CODES && rnd.nextInt(12) == 0)
                scan();
        }

        void scan() {
            if (now < quietUntil)
                return;
            if (noRead == 1 && rnd.nextInt(6) == 0) {
                ++noReadsSent;
                expected.add("no-read");
                transmit(0x00, "NR".getBytes(StandardCharsets.ISO_8859_1));
                return;
            }
            boolean ean = rnd.nextBoolean();
            int type = ean ? 0x0B : 0x03;
            String aim = ean ? "]E0" : "]C0";
            String text = (ean ? "4006" : "K-") + (1000 + codesSent++);
            expected.add(text + " " + (codeId == 1 || packets == 1 ? aim : null) + " " + (packets == 1 ? type : -1));
            transmit(type, ((codeId == 1 ? aim : "") + text).getBytes(StandardCharsets.ISO_8859_1));
        }

        void transmit(int type, byte[] data) {
            if (packets == 1) {
                byte[] d = new byte[data.length + 1];
                d[0] = (byte) type;
                System.arraycopy(data, 0, d, 1, data.length);
                send(packet(0xF3, 0, d));
                return;
            }
            send(data);
            if (rnd.nextBoolean())
                send(new byte[] {'\r'});
            else
                quietUntil = now + 30 * MS; // a bare code ends at the quiet line
        }

        // ---- the reader and the app ----

        void hostStep() {
            byte[] all = line.toByteArray();
            Link link;
            synchronized (session.lock) {
                link = session.link();
            }
            if (all.length > read) {
                while (read < all.length) { // one to three reads, cut anywhere
                    int n = rnd.nextInt(3) == 0 ? all.length - read : 1 + rnd.nextInt(all.length - read);
                    link.feed(all, read, n, waitStart, now, this);
                    read += n;
                    waitStart = now;
                }
            } else {
                link.tick(now, waitStart, this);
            }
            ledger.tick(now, this);
            if (inFlight != null && inFlight.done)
                inFlight = null;
            if (inFlight == null && ledger.owed() == 0 && rnd.nextInt(40) == 0)
                setting();
        }

        /** The app sets one or two port settings by name; the engine's fate for it is drawn now. */
        void setting() {
            ByteArrayOutputStream pairs = new ByteArrayOutputStream();
            int[] numbers = {EngineState.PACKETS, EngineState.CODE_ID, EngineState.NO_READ};
            int first = rnd.nextInt(3);
            pairs.write(numbers[first]);
            pairs.write(rnd.nextInt(2));
            if (rnd.nextInt(4) == 0) {
                pairs.write(numbers[(first + 1) % 3]);
                pairs.write(rnd.nextInt(2));
            }
            byte[] p = pairs.toByteArray();
            int[] brought = EngineState.brought(SsiSettings.parsePairs(p));
            Command c = new Command("setProperties", Answer.ACK, 1, 1, TIMEOUT);
            c.brings = new int[][] {brought};
            ++commands;
            inFlight = c;
            ledger.submit(c, now);
            ledger.writeStarted(c, now);
            ledger.writeDone(c, true, now, this);
            int fate = rnd.nextInt(100);
            if (fate < 70) {
                answers.add(new Object[] {now + (2 + rnd.nextInt(40)) * MS, 0, brought});
            } else if (fate < 80) {
                ++late;
                answers.add(new Object[] {now + TIMEOUT + (50 + rnd.nextInt(400)) * MS, 0, brought});
            } else if (fate < 90) {
                ++refused;
                answers.add(new Object[] {now + (2 + rnd.nextInt(40)) * MS, 1, null});
            } else {
                ++lost; // the frame never reached the engine: it answers nothing and changes nothing
            }
        }
    }

    static boolean run(long seed) {
        Run r = new Run(seed);
        long end = Long.MAX_VALUE;
        for (long step = 0; step < 10_000_000L && r.now < end; ++step) {
            r.engineStep();
            r.hostStep();
            r.now += MS;
            if (r.codesSent == CODES && end == Long.MAX_VALUE)
                end = r.now + 5000 * MS;
        }
        int firstBad = -1;
        for (int i = 0; i < Math.min(r.got.size(), r.expected.size()) && firstBad < 0; ++i)
            if (!r.got.get(i).equals(r.expected.get(i)))
                firstBad = i;
        boolean ok = firstBad < 0 && r.got.size() == r.expected.size();
        check.that(ok, "seed " + seed + ": " + r.codesSent + " codes and " + r.noReadsSent + " NR sent, " + r.got.size()
                + " taken, each once, in order, as sent (" + r.commands + " settings: " + r.late + " answered late, "
                + r.refused + " refused, " + r.lost + " lost; " + r.session.counters.answersLate + " late answers counted)");
        if (!ok) {
            int from = Math.max(0, (firstBad < 0 ? Math.min(r.got.size(), r.expected.size()) : firstBad) - 2);
            for (int i = from; i < from + 5 && (i < r.got.size() || i < r.expected.size()); ++i)
                System.out.println("       " + i + ": sent " + (i < r.expected.size() ? r.expected.get(i) : "-")
                        + " | taken " + (i < r.got.size() ? r.got.get(i) : "-"));
        }
        return ok;
    }

    public static void main(String[] args) {
        System.out.println("== the SSI core against an engine that switches at its CMD_ACK");
        if (args.length > 0) {
            run(Long.parseLong(args[0]));
        } else {
            for (long seed : new long[] {1, 2, 3, 20261217})
                run(seed);
        }
        check.finish();
    }
}
