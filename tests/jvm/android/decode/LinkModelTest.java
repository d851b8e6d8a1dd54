package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;

import static rig.Ssi.checksum;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;

/**
 * The SSI core and the ledger against a model of the engine and the line,
 * on a fake clock in millisecond steps: random read boundaries, a reader
 * that is sometimes busy, noise, damaged packets, lost acknowledgements,
 * slow and missing answers, identical codes in a row, codes over
 * continuation packets, commands in between, the app's setting calls at
 * random points (the session's own setters on its own cores). Every code must be delivered
 * exactly once and in order, and every command must end with its own answer
 * or a timeout. The seed is fixed and printed; another one is run with
 * {@code LinkModelTest <seed>}.
 *
 * The engine is stop-and-wait, as SSI engines are: it sends the next packet
 * that needs an acknowledgement only once the last one was acknowledged,
 * resending it (retransmit bit set) on CMD_NAK or after its acknowledgement
 * timeout. Its CMD_ACK and CMD_NAK answers go out between packets whenever
 * they are due, in the order of the sends. Damage hits first copies only,
 * and noise comes only while the engine waits for nothing: a resend that
 * follows a lost acknowledgement and a CMD_NAK is indistinguishable from a
 * new code (the host counts it as one), so the model keeps the two apart.
 */
public final class LinkModelTest {
    static final long MS = 1_000_000L;
    static final int CODES = 3000;
    /**
     * The engine's acknowledgement timeout, well above the reader's longest
     * pause: a timeout resend that crosses the host's CMD_ACK on the line
     * makes the engine take the CMD_ACK of that resend for its next packet,
     * which no host can tell apart (stop-and-wait has no sequence numbers).
     */
    static final long ACK_TIMEOUT = 500 * MS;
    /** An answer that goes out this long after its send may reach the host after the command's timeout. */
    static final long LATE = 700 * MS;

    public static void main(String[] args) {
        long seed = args.length > 0 ? Long.parseLong(args[0]) : 20261217L;
        check.that(run(seed), "every code delivered once and in order, every command ended by its own answer or a timeout (seed "
                + seed + ")");
        check.finish();
    }

    /** A message the engine sends stop-and-wait: its packets (parts of one code, or a PARAM_SEND). */
    static final class Message {
        final List<byte[]> parts = new ArrayList<>();
        /** For a PARAM_SEND answer: the command's index and the time of its send. */
        int command = -1;
        long sentNanos;
        int next;
        boolean damageFirstCopy;
    }

    /** A command the host sent, as the engine and the checks see it. */
    static final class Sent {
        Command command;
        long submitted;
        int owedAtSubmit;
        int id;
        boolean params;
        boolean refused;
        boolean answerLateOrLost;
    }

    static final class Model implements LinkOut {
        final Random rnd;
        /** The session's own cores, ledger and counters, and its setters: never started, fed by hand. */
        final Session session = new Session(EngineFamily.SSI, new ScanListener() {
            @Override public void onBarcode(Barcode b) {}
            @Override public void onError(ScanException e) {}
        }, Runnable::run);
        final Counters counters = session.counters;
        final Ledger ledger = session.ledger;
        Link link;
        int settings;
        long now = 1000 * MS;

        // the line: bytes the engine sent that the reader has not read yet
        byte[] line = new byte[1 << 16];
        int lineLen;
        int lineRead;
        long waitStart = now;
        long busyUntil;

        // the engine
        final ArrayDeque<Message> outbox = new ArrayDeque<>();
        byte[] current;
        boolean currentIsResend;
        long ackDeadline;
        boolean resendNow;
        final List<long[]> answersDue = new ArrayList<>(); // {time, kind, value}; kind 0 ack, 1 nak, 2 params
        Message paramsAnswer; // a PARAM_SEND answer not yet acknowledged
        final List<byte[]> codesSent = new ArrayList<>();

        // the host
        final List<byte[]> delivered = new ArrayList<>();
        final List<Sent> commands = new ArrayList<>();
        Sent inFlight;
        boolean settling;
        /**
         * Until then an answer may pay another send than its own: one was
         * never sent (its send stays owed until written off), or one came
         * after its send was written off. A command then may time out or,
         * in the second case, take an answer not its own; counted, not failed.
         */
        long skewedUntil;
        /** An answer was lost: sends of the same kind in a row stay shifted by one until a quiet spell writes it off. */
        boolean lostAny;
        int excused;
        final List<String> problems = new ArrayList<>();

        Model(long seed) {
            rnd = new Random(seed);
        }

        // ---- the host's actions ----

        @Override
        public void writeAck() {
            if (rnd.nextInt(100) < 5)
                return; // lost on the way
            if (current != null) {
                if (paramsAnswer != null && current == paramsAnswer.parts.get(0))
                    paramsAnswer = null;
                current = null;
                resendNow = false;
            }
        }

        @Override
        public void writeNak(int cause) {
            if (current != null)
                resendNow = true;
        }

        @Override
        public void code(int codeType, byte[] b, int off, int len, long nanos) {
            delivered.add(Arrays.copyOfRange(b, off, off + len));
        }

        @Override
        public void noRead(long nanos) {
            problems.add("a no-read, with no NR sent");
        }

        @Override
        public void report(ScanException error) {
        }

        @Override
        public void commandChanged() {
        }

        void write(Sent s) {
            ledger.writeStarted(s.command, now);
            ledger.writeDone(s.command, true, now, this);
            int fate = rnd.nextInt(100);
            if (fate < 4) {
                s.answerLateOrLost = true; // the engine never answers this send
                lostAny = true;
                return;
            }
            long delay = fate < 12 ? 1000 + rnd.nextInt(600) : 5 + rnd.nextInt(60);
            answersDue.add(new long[] {now + delay * MS, s.params ? 2 : s.refused ? 1 : 0, s.id, now, commands.indexOf(s)});
        }

        // ---- the engine ----

        void queueCode(byte[] code) {
            codesSent.add(code);
            Message m = new Message();
            int max = 20;
            for (int off = 0; off < code.length; off += max) {
                int n = Math.min(max, code.length - off);
                byte[] data = new byte[n + 1];
                data[0] = 0x03;
                System.arraycopy(code, off, data, 1, n);
                m.parts.add(packet(0xF3, off + n < code.length ? 2 : 0, data));
            }
            m.damageFirstCopy = rnd.nextInt(100) < 4;
            outbox.add(m);
        }

        void send(byte[] b) {
            for (byte x : b)
                put(x);
        }

        void put(int b) {
            if (lineLen == line.length)
                line = Arrays.copyOf(line, line.length * 2);
            line[lineLen++] = (byte) b;
        }

        void engineStep() {
            // answers in the order of the sends: the next only once the one before is out
            while (!answersDue.isEmpty() && answersDue.get(0)[0] <= now && paramsAnswer == null) {
                long[] a = answersDue.remove(0);
                if (a[1] != 2)
                    judgeDelay((int) a[4], a[3]);
                if (a[1] == 0) {
                    send(packet(0xD0, 0, new byte[0]));
                } else if (a[1] == 1) {
                    send(packet(0xD1, 0, new byte[] {2}));
                } else { // PARAM_SEND: stop-and-wait like a code, after the code being sent
                    paramsAnswer = new Message();
                    paramsAnswer.command = (int) a[4];
                    paramsAnswer.sentNanos = a[3];
                    paramsAnswer.parts.add(packet(0xC6, 0, new byte[] {(byte) 0xFF, 0x01, (byte) a[2]}));
                    Message started = outbox.peek();
                    if (started != null && started.next > 0) {
                        outbox.poll();
                        outbox.addFirst(paramsAnswer);
                        outbox.addFirst(started);
                    } else {
                        outbox.addFirst(paramsAnswer);
                    }
                }
            }
            if (current != null) {
                if (resendNow || now >= ackDeadline) {
                    byte[] again = current.clone();
                    again[3] |= 1;
                    checksum(again);
                    send(again);
                    resendNow = false;
                    ackDeadline = now + ACK_TIMEOUT;
                }
                return;
            }
            Message m = outbox.peek();
            if (m == null)
                return;
            if (m.next == 0 && rnd.nextInt(100) < 10) { // noise while the engine waits for nothing
                int n = 1 + rnd.nextInt(12);
                for (int i = 0; i < n; ++i)
                    put(rnd.nextInt(256));
                if (rnd.nextInt(4) == 0)
                    send(new byte[] {0x40, (byte) 0xF3, 0x00, 0x00}); // a false start that swallows what follows
            }
            if (m.command >= 0)
                judgeDelay(m.command, m.sentNanos);
            current = m.parts.get(m.next++);
            if (m.next == m.parts.size())
                outbox.poll();
            ackDeadline = now + ACK_TIMEOUT;
            if (m.damageFirstCopy && m.next == 1) {
                byte[] bad = current.clone();
                bad[rnd.nextInt(bad.length)] ^= (byte) (1 + rnd.nextInt(255));
                send(bad);
            } else {
                send(current);
            }
        }

        /** An answer goes on the line now for a send made at sent. */
        void judgeDelay(int command, long sent) {
            Sent s = commands.get(command);
            if (now - sent >= LATE)
                s.answerLateOrLost = true; // behind packets and resends, or slow on purpose
            if (now - sent >= ledger.writeOffNanos - LATE)
                skewedUntil = now + ledger.writeOffNanos + 3 * s.command.timeoutNanos;
        }

        // ---- the reader and the app ----

        /** A setting call of the app, at a random point of the stream: the core must keep what it knows. */
        void setting() {
            ++settings;
            switch (rnd.nextInt(5)) {
                case 0: session.setPacketGapNanos((100 + rnd.nextInt(200)) * MS); break;
                case 1: session.setIdleGapNanos((1 + rnd.nextInt(100)) * MS); break;
                case 2: session.setDecodePackets(true); break;
                case 3: session.setFraming(new byte[0], new byte[0]); break;
                default: session.setAnswerWriteOffNanos(ledger.writeOffNanos); break;
            }
        }

        void hostStep() {
            if (rnd.nextInt(50) == 0)
                setting();
            synchronized (session.lock) {
                link = session.link();
            }
            byte[] all = line;
            int waiting = lineLen - lineRead;
            if (now >= busyUntil && waiting > 0 && rnd.nextInt(3) > 0) {
                int n = Math.min(waiting, 1 + rnd.nextInt(rnd.nextBoolean() ? 8 : 300));
                link.feed(all, lineRead, n, waitStart, now, this);
                lineRead += n;
                if (rnd.nextInt(10) == 0)
                    busyUntil = now + (1 + rnd.nextInt(100)) * MS; // writing acknowledgements, a slow listener
                waitStart = Math.max(now, busyUntil);
            } else if (now >= busyUntil) {
                link.tick(now, waitStart, this);
            }
            ledger.tick(now, this);
            if (inFlight != null) {
                Command c = inFlight.command;
                if (c.done) {
                    judge(inFlight);
                    inFlight = null;
                } else if (c.wantWrite) {
                    write(inFlight);
                }
            } else if (!settling && rnd.nextInt(400) == 0) {
                Sent s = new Sent();
                s.id = commands.size() & 0x7F;
                s.params = rnd.nextBoolean();
                s.refused = !s.params && rnd.nextInt(5) == 0;
                s.submitted = now;
                s.owedAtSubmit = ledger.owed();
                s.command = new Command("cmd" + commands.size(), s.params ? Answer.PARAMS : Answer.ACK,
                        1, 3, 1000 * MS);
                commands.add(s);
                inFlight = s;
                ledger.submit(s.command, now);
                write(s);
            }
        }

        void judge(Sent s) {
            Command c = s.command;
            boolean skewed = s.submitted < skewedUntil || (s.owedAtSubmit > 0 && lostAny);
            String what = c.name + (s.params ? " (request " + s.id + ")" : s.refused ? " (refused)" : " (setting)");
            if (c.failure == null) {
                boolean own = s.params ? c.payload != null && c.payload.length == 2 && c.payload[1] == (byte) s.id
                        : !s.refused && c.payload == null;
                if (!own && skewed)
                    ++excused;
                else if (!own)
                    problems.add(what + " completed with an answer not its own: "
                            + (c.payload == null ? "CMD_ACK" : Link.hex(c.payload, 0, c.payload.length)));
            } else if (c.failure.getReason() == ScanException.Reason.TIMEOUT) {
                if (!s.answerLateOrLost && skewed)
                    ++excused;
                else if (!s.answerLateOrLost)
                    problems.add(what + " timed out though the engine answered every send in time (submitted "
                            + s.submitted / MS + ", " + s.owedAtSubmit + " sends owed then)");
            } else if (c.failure.getReason() == ScanException.Reason.NAK) {
                if (!s.refused)
                    problems.add(what + " failed " + c.failure.getMessage());
            } else {
                problems.add(what + " failed " + c.failure);
            }
        }
    }

    static boolean run(long seed) {
        System.out.println("== SSI core against a model engine, seed " + seed);
        Model m = new Model(seed);
        Random codes = new Random(seed ^ 0x5DEECE66DL);
        byte[] last = null;
        int queued = 0;
        long end = Long.MAX_VALUE;
        for (long step = 0; step < 50_000_000L && m.now < end; ++step) {
            if (queued < CODES && m.outbox.size() < 3 && codes.nextInt(20) == 0) {
                byte[] code;
                if (last != null && codes.nextInt(5) == 0) {
                    code = last; // the same code scanned again
                } else {
                    code = new byte[1 + codes.nextInt(codes.nextInt(10) == 0 ? 90 : 16)];
                    for (int i = 0; i < code.length; ++i)
                        code[i] = (byte) (0x20 + codes.nextInt(0x5F));
                }
                m.queueCode(code);
                last = code;
                ++queued;
            }
            m.engineStep();
            m.hostStep();
            m.now += MS;
            if (queued == CODES && end == Long.MAX_VALUE && m.outbox.isEmpty() && m.current == null) {
                end = m.now + 8000 * MS; // let answers and commands settle
                m.settling = true;
            }
        }
        int firstBad = -1;
        for (int i = 0; i < Math.min(m.delivered.size(), m.codesSent.size()) && firstBad < 0; ++i)
            if (!Arrays.equals(m.codesSent.get(i), m.delivered.get(i)))
                firstBad = i;
        boolean codesOk = m.delivered.size() == m.codesSent.size() && firstBad < 0;
        System.out.println((codesOk ? "  ok   " : "  FAIL ") + m.codesSent.size() + " codes sent, " + m.delivered.size()
                + " delivered" + (firstBad >= 0 ? ", first difference at code " + firstBad : "") + ": each once, in order ("
                + m.counters.naksDamaged + " CMD_NAK, " + m.counters.repeatsDropped + " repeats dropped, "
                + m.counters.continuationsJoined + " continuations, " + m.counters.partialsGivenUp + " given up, "
                + m.counters.noiseSkipped + " bytes skipped, " + m.settings + " setting calls at random points)");
        if (firstBad >= 0)
            for (int i = Math.max(0, firstBad - 2); i <= firstBad + 1 && i < m.delivered.size(); ++i)
                System.out.println("       code " + i + ": sent " + new String(m.codesSent.get(i), java.nio.charset.StandardCharsets.ISO_8859_1)
                        + " | delivered " + new String(m.delivered.get(i), java.nio.charset.StandardCharsets.ISO_8859_1));
        if (m.inFlight != null)
            m.problems.add(m.inFlight.command.name + " still waits at the end");
        boolean commandsOk = m.problems.isEmpty();
        System.out.println((commandsOk ? "  ok   " : "  FAIL ") + m.commands.size() + " commands, each its own answer or a timeout ("
                + m.counters.commandsResent + " resends, " + m.counters.commandsTimedOut + " timed out, "
                + m.counters.answersLate + " late answers dropped, " + m.counters.answersWrittenOff + " written off, "
                + m.excused + " ended otherwise while a lost or very late answer skewed the count)");
        for (String p : m.problems.subList(0, Math.min(10, m.problems.size())))
            System.out.println("       " + p);
        return codesOk && commandsOk;
    }
}
