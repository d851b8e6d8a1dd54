package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The rig of the protocol-core tables (LinkTest, CoreSettingsTest): bytes
 * written as hex and "quoted ASCII", a fake clock, commands, and a core fed
 * read by read with the actions it asks for recorded as events.
 */
final class LinkRig {
    static final long MS = 1_000_000L;

    private LinkRig() {
    }

    // ---- bytes -------------------------------------------------------------------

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

    static String h(byte[] b) {
        return Link.hex(b, 0, b.length);
    }

    static byte[] join(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts)
            out.write(p, 0, p.length);
        return out.toByteArray();
    }

    static byte[] part(byte[] b, int from, int to) {
        return Arrays.copyOfRange(b, from, to);
    }

    // ---- the rig -------------------------------------------------------------------

    /** Time passes while the reader waits on the port (the timer ticks every millisecond). */
    static Long ms(long m) {
        return m * MS;
    }

    /** Time passes while the reader is busy (writing its acknowledgements): no tick counts it as quiet. */
    static final class Busy {
        final long nanos;

        Busy(long ms) {
            nanos = ms * MS;
        }
    }

    /** The app sends a command; the rig writes whatever the core asks for at once. */
    static final class Cmd {
        final String name;
        final Answer answer;
        final int perSend;
        final int maxSends;
        final long timeoutNanos;
        /** The native call sleeps this long before its write and again after it. */
        long pauseNanos;
        /** What the engine's data port carries once the engine took the send, per answer ({@link Command#brings}). */
        int[][] brings;

        Cmd(String name, Answer answer, int perSend, int maxSends, long timeoutMs) {
            this.name = name;
            this.answer = answer;
            this.perSend = perSend;
            this.maxSends = maxSends;
            this.timeoutNanos = timeoutMs * MS;
        }
    }

    /** The zdw version request: a line of text, no resend, and the native's 1 s before and after its write. */
    static Cmd versionCmd() {
        Cmd k = new Cmd("version", Answer.TEXT, 1, 1, 1000);
        k.pauseNanos = 1000 * MS;
        return k;
    }

    static Cmd setCmd(String name) {
        return new Cmd(name, Answer.ACK, 1, 3, 1000);
    }

    static Cmd getCmd(String name) {
        return new Cmd(name, Answer.PARAMS, 1, 3, 1000);
    }

    interface LinkMaker {
        Link make(Ledger ledger, Counters counters);
    }

    static final class Rig implements LinkOut {
        final Counters counters = new Counters();
        final Ledger ledger = new Ledger(counters);
        final Link link;
        final List<String> events = new ArrayList<>();
        final List<Command> live = new ArrayList<>();
        /** Commands whose native call is still running (it pauses), with when it returns. */
        final List<Command> calling = new ArrayList<>();
        final List<Long> returns = new ArrayList<>();
        final List<byte[]> codes = new ArrayList<>();
        long now = 1_000 * MS;
        long waitStart = now;

        Rig(LinkMaker maker) {
            link = maker.make(ledger, counters);
        }

        @Override
        public void writeAck() {
            events.add("ack");
        }

        @Override
        public void writeNak(int cause) {
            events.add("nak " + cause);
        }

        @Override
        public void code(int codeType, byte[] b, int off, int len, long nanos) {
            // the engine state as of the code's last byte, where it is not the starting one
            EngineState e = ledger.engine;
            events.add("code " + (codeType < 0 ? "-" : String.format("%02x", codeType)) + " " + Link.hex(b, off, len)
                    + (e.aimIds() ? " aim" : "") + (e.escapes() != 0 ? " esc " + e.escapes() : ""));
            codes.add(Arrays.copyOfRange(b, off, off + len));
        }

        @Override
        public void event(int code, long nanos) {
            events.add(String.format("event %02x", code));
        }

        @Override
        public void noRead(long nanos) {
            events.add("no-read");
        }

        @Override
        public void report(ScanException error) {
            events.add("report " + error.getReason());
        }

        @Override
        public void commandChanged() {
        }

        void feed(byte[] b, int off, int n) {
            link.feed(b, off, n, waitStart, now, this);
            waitStart = now;
            settle();
        }

        void waitFor(long nanos) {
            long end = now + nanos;
            while (now < end) {
                now = Math.min(end, now + MS);
                link.tick(now, waitStart, this);
                for (int i = 0; i < calling.size(); ++i)
                    if (returns.get(i) <= now) {
                        ledger.writeDone(calling.get(i), true, now, this);
                        calling.remove(i);
                        returns.remove(i--);
                    }
                ledger.tick(now, this);
                settle();
            }
        }

        void busy(long nanos) {
            now += nanos;
            waitStart = now;
        }

        void send(Cmd k) {
            Command c = new Command(k.name, k.answer, k.perSend, k.maxSends, k.timeoutNanos);
            c.pauseNanos = k.pauseNanos;
            c.brings = k.brings;
            ledger.submit(c, now);
            live.add(c);
            settle();
        }

        /** Writes what the core wants written; records what ended. */
        void settle() {
            for (int i = 0; i < live.size(); ++i) {
                Command c = live.get(i);
                if (c.done) {
                    events.add(c.failure == null ? "done " + c.name + (c.payload == null ? "" : " " + h(c.payload))
                            : "fail " + c.name + " " + c.failure.getReason()
                                    + (c.failure.getNakCause() >= 0 ? " " + c.failure.getNakCause() : ""));
                    live.remove(i--);
                } else if (c.wantWrite && !calling.contains(c)) {
                    events.add("write " + c.name);
                    ledger.writeStarted(c, now);
                    if (c.pauseNanos == 0) {
                        ledger.writeDone(c, true, now, this);
                    } else { // the native call returns later; bytes come meanwhile
                        calling.add(c);
                        returns.add(now + 2 * c.pauseNanos);
                    }
                }
            }
        }

        void run(Object[] reads, boolean oneByte) {
            for (Object read : reads) {
                if (read instanceof Long) {
                    waitFor((Long) read);
                } else if (read instanceof Busy) {
                    busy(((Busy) read).nanos);
                } else if (read instanceof Cmd) {
                    send((Cmd) read);
                } else {
                    byte[] b = read instanceof String ? bytes((String) read) : (byte[]) read;
                    if (!oneByte)
                        feed(b, 0, b.length);
                    else
                        for (int i = 0; i < b.length; ++i)
                            feed(b, i, 1);
                }
            }
        }
    }

    /** One row: fed as written, and again one byte per read (unless the row is about read boundaries). */
    static void row(String name, LinkMaker maker, boolean bothWays, Object[] reads, String... expected) {
        for (int pass = 0; pass < (bothWays ? 2 : 1); ++pass) {
            Rig r = new Rig(maker);
            r.run(reads, pass == 1);
            List<String> want = Arrays.asList(expected);
            boolean ok = want.equals(r.events);
            check.that(ok, name + (pass == 0 ? "" : " (one byte per read)"));
            if (!ok)
                System.out.println("       want " + want + "\n       got  " + r.events);
        }
    }

    static Object[] reads(Object... r) {
        return r;
    }

    static final LinkMaker SSI = (l, c) -> new SsiLink(l, c, true);

    /** An SSI session's port: packets or bare codes, switched with the engine state. */
    static final LinkMaker PORT = (l, c) -> {
        SsiLink packets = new SsiLink(l, c, true);
        return new SsiPort(l, c, packets, new TextLink(l, c, new byte[0], new byte[0], packets));
    };

    static void ssiRow(String name, Object[] reads, String... expected) {
        row("ssi: " + name, SSI, true, reads, expected);
    }
}
