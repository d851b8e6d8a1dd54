package android.decode;

/**
 * Which answer belongs to which send. The engine answers the frames it gets
 * in order and its answers do not say what they answer, so every send owes
 * answers, an answer pays the oldest send still owed one, and a command is
 * settled only by an answer owed to one of its own sends. A send whose
 * answer never comes is written off after a bound and counted, so that the
 * answers after it find their own sends again.
 *
 * No threads, no locks, no clock: the caller passes the time and serialises
 * the calls. One command at a time is in flight; answers to the sends of a
 * command that already ended are read and dropped. An answer of a kind the
 * oldest owed send cannot take (CMD_ACK where a PARAM_SEND is owed) shows
 * that send's answer was lost: it is written off at once.
 *
 * A send is owed its answer only from its write on: where the native call
 * pauses before it writes (the zdw version request), an answer read before
 * then is not this send's. A line of text (the zdw version) is owed only
 * while its command waits: a line cannot show whether it answers or is a
 * code, so once the command ended (answered, timed out, failed) the lines
 * after it are codes.
 *
 * A send that changes what the data port carries ({@link Command#brings})
 * changes the {@link EngineState} when its CMD_ACK is taken, whether its
 * command still waits or already ended (a late answer: the engine took the
 * setting all the same); a CMD_NAK, or an answer written off, changes
 * nothing.
 */
final class Ledger {
    /** Default bound after which an owed answer is written off. */
    static final long DEFAULT_WRITE_OFF_NANOS = ScanSession.DEFAULT_ANSWER_WRITE_OFF_MS * 1_000_000L;

    /** One send and the answers it still owes. */
    private static final class Owed {
        Command command;
        int send;
        int remaining;
        /** Answers read before this are not this send's: the native call had not written it yet. */
        long opensNanos;
        /** When the send was written (at the latest): the write-off bound counts from here. */
        long sentNanos;
        int nakCause = -1;
        byte[] payload;
        Owed next;
    }

    private final Counters counters;
    /** What the engine sends on its data port; the cores read it as they read. */
    final EngineState engine = new EngineState();
    private Owed head;
    private Owed tail;
    private Command inFlight;
    long writeOffNanos = DEFAULT_WRITE_OFF_NANOS;

    Ledger(Counters counters) {
        this.counters = counters;
    }

    /** The command that waits for an answer now, or null. */
    Command inFlight() {
        return inFlight;
    }

    /** Sends still owed an answer. */
    int owed() {
        int n = 0;
        for (Owed o = head; o != null; o = o.next)
            ++n;
        return n;
    }

    /**
     * The oldest owed send waits for a line of text, and the line that began
     * at start and ended at now can be its answer: begun after the write, and
     * ended before the answer was written off.
     */
    boolean textOwed(long start, long now) {
        writeOff(now);
        return head != null && head.command.answer == Answer.TEXT && start - head.opensNanos >= 0;
    }

    /** Makes c the command in flight; it wants its first write. */
    void submit(Command c, long now) {
        writeOff(now);
        inFlight = c;
        c.wantWrite = true;
    }

    /**
     * The caller is about to make c's native call: the send owes its answers
     * from its write on, {@link Command#pauseNanos} from now. Called before
     * the call, because the engine can answer before the native call returns.
     */
    void writeStarted(Command c, long now) {
        c.wantWrite = false;
        c.deadline = Long.MAX_VALUE;
        ++c.sends;
        ++counters.commandsSent;
        if (c.sends > 1)
            ++counters.commandsResent;
        Owed o = new Owed();
        o.command = c;
        o.send = c.sends;
        o.remaining = c.answersPerSend;
        o.opensNanos = now + c.pauseNanos;
        o.sentNanos = o.opensNanos;
        if (tail == null)
            head = o;
        else
            tail.next = o;
        tail = o;
    }

    /** The write of c's latest send returned; ok false: nothing (or not all) went out. */
    void writeDone(Command c, boolean ok, long now, LinkOut out) {
        Owed mine = null;
        for (Owed o = head; o != null; o = o.next)
            if (o.command == c && o.send == c.sends)
                mine = o;
        if (!ok) {
            if (mine != null)
                remove(mine);
            if (!c.done)
                fail(c, new ScanException(ScanException.Reason.NATIVE_FAILED, c.name + "() failed"), out);
            return;
        }
        if (mine != null) // the call pauses after its write too
            mine.sentNanos = Math.max(mine.opensNanos, now - c.pauseNanos);
        if (!c.done && inFlight == c)
            c.deadline = now + c.timeoutNanos;
    }

    /**
     * An answer of the engine: kind ACK, NAK (with its cause), PARAMS (the
     * number/value pairs) or TEXT (the line).
     */
    void answer(Answer kind, int nakCause, byte[] payload, long now, LinkOut out) {
        writeOff(now);
        // The engine answers in order, so an owed send that cannot take this
        // kind of answer (a setting and a PARAM_SEND, a request and a CMD_ACK)
        // never got its own: written off, so that this answer finds its send.
        while (head != null && !takes(head.command, kind)) {
            ++counters.answersWrittenOff;
            remove(head);
        }
        Owed o = head;
        if (o == null || now - o.opensNanos < 0) { // nothing owed, or read before the request was written
            ++counters.answersUnowed;
            return;
        }
        if (kind == Answer.ACK) {
            int[][] brings = o.command.brings;
            int index = o.command.answersPerSend - o.remaining;
            if (brings != null && index < brings.length && brings[index] != null)
                engine.apply(brings[index]); // the engine took it: from the byte after this answer on
        }
        if (kind == Answer.NAK) {
            if (o.nakCause < 0)
                o.nakCause = nakCause < 0 ? 0 : nakCause;
        } else if (payload != null) {
            o.payload = payload;
        }
        if (--o.remaining > 0)
            return;
        remove(o);
        settle(o, out);
    }

    /** A send of c can be answered with kind: CMD_NAK answers every command. */
    private static boolean takes(Command c, Answer kind) {
        return kind == Answer.NAK || c.answer == kind;
    }

    private void settle(Owed o, LinkOut out) {
        Command c = o.command;
        if (c != inFlight || c.done) {
            ++counters.answersLate;
            return;
        }
        if (o.nakCause >= 0) {
            if (o.nakCause == ScanException.NAK_RESEND) {
                if (o.send < c.sends)
                    return; // a later send of the same command is still owed its answer
                if (c.sends < c.maxSends) {
                    c.wantWrite = true;
                    c.deadline = Long.MAX_VALUE;
                    out.commandChanged();
                    return;
                }
            }
            ++counters.commandsRefused;
            fail(c, ScanException.nak(c.name, o.nakCause), out);
            return;
        }
        c.done = true;
        c.payload = o.payload;
        inFlight = null;
        endText(c);
        out.commandChanged();
    }

    /**
     * The engine says it just powered up (its boot-up event): what it was
     * sent before is gone, so every send still owed an answer is written off
     * at once, and a command in flight resends when its timeout passes
     * instead of taking a later answer for one of those sends.
     */
    void engineRestarted() {
        while (head != null) {
            ++counters.answersWrittenOff;
            remove(head);
        }
    }

    /** Timeouts of the command in flight and write-offs, as of now. */
    void tick(long now, LinkOut out) {
        writeOff(now);
        Command c = inFlight;
        if (c == null || c.done || c.wantWrite || now < c.deadline)
            return;
        if (c.sends < c.maxSends) {
            c.wantWrite = true;
            c.deadline = Long.MAX_VALUE;
            out.commandChanged();
            return;
        }
        ++counters.commandsTimedOut;
        fail(c, new ScanException(ScanException.Reason.TIMEOUT, c.name + ": no answer from the engine within "
                + c.timeoutNanos / 1_000_000 + " ms, " + c.sends + (c.sends == 1 ? " send" : " sends")), out);
    }

    /** Fails c (also from outside: closed, interrupted) and takes it out of flight. */
    void fail(Command c, ScanException why, LinkOut out) {
        c.done = true;
        c.failure = why;
        if (inFlight == c)
            inFlight = null;
        endText(c);
        if (out != null)
            out.commandChanged();
    }

    /** c ended: a line it is still owed (a resend's) is no longer an answer. */
    private void endText(Command c) {
        if (c.answer != Answer.TEXT)
            return;
        for (Owed o = head, next; o != null; o = next) {
            next = o.next;
            if (o.command == c) {
                ++counters.answersWrittenOff;
                remove(o);
            }
        }
    }

    private void writeOff(long now) {
        while (head != null && now - head.sentNanos >= writeOffNanos) {
            ++counters.answersWrittenOff;
            remove(head);
        }
    }

    private void remove(Owed o) {
        Owed prev = null;
        for (Owed p = head; p != null; prev = p, p = p.next) {
            if (p != o)
                continue;
            if (prev == null)
                head = p.next;
            else
                prev.next = p.next;
            if (tail == p)
                tail = prev;
            p.next = null;
            return;
        }
    }
}
