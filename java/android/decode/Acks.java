package android.decode;

/**
 * The session's acknowledgements (CMD_ACK and CMD_NAK) on their way to the
 * engine, written in the order the cores asked for them, so that reading
 * never waits behind a command. The reading thread and the timer queue them
 * after they handed on the codes they acknowledge; the session's
 * acknowledging thread ("scan-acker") writes them, waiting for the write
 * lock (a command's wake pause) and for CTS (a slow line) while the reader
 * goes on reading and timing bytes.
 *
 * <p>After the session ended (closed, taken over, the port failed) an
 * acknowledgement of a code is written only when the code reached the
 * listener or scanOnce; one still queued for the listener is taken back
 * instead and not acknowledged, so that the engine's resend reaches the next
 * session once ({@link Callbacks#giveUp}). NAKs are not written then, nor
 * anything once the teardown's bounded waits are over (an engine that waits
 * for each acknowledgement before it sends on leaves one or two owed; only
 * a line flooded without handshaking leaves more).
 *
 * <p>Fields are guarded by this object's monitor, a leaf lock: no other lock
 * is taken while it is held.
 */
final class Acks implements Runnable {
    /** A code delivered to scanOnce: always acknowledged. */
    static final long TAKEN_BY_SCAN_ONCE = -2;
    /** An acknowledgement of no code (an answer, a part of a code, a repeat). */
    static final long NO_CODE = -3;

    private static final EngineOwner.NativeCall ACK = new EngineOwner.NativeCall() {
        @Override
        public boolean call() {
            return ScanNative.doAck();
        }
    };

    private final Lifecycle life;
    private final Callbacks callbacks;
    // a ring of writes: -1 CMD_ACK, else CMD_NAK with that cause; the code acknowledged
    private int[] what = new int[16];
    private long[] number = new long[16];
    private Barcode[] code = new Barcode[16];
    private int head;
    private int count;
    /** The acknowledging thread writes from the ring now (it goes on until the ring is empty). */
    private boolean writing;
    /** Writes were handed over: the acknowledging thread's turn. */
    private boolean handedOff;
    private boolean shut;

    Acks(Lifecycle life, Callbacks callbacks) {
        this.life = life;
        this.callbacks = callbacks;
    }

    /** Queues one write; call {@link #flush} after the last of a batch. */
    synchronized void add(int write, long codeNumber, Barcode acknowledged) {
        if (count == what.length) {
            int n = what.length * 2;
            int[] w = new int[n];
            long[] c = new long[n];
            Barcode[] b = new Barcode[n];
            for (int i = 0; i < count; ++i) {
                int j = (head + i) % what.length;
                w[i] = what[j];
                c[i] = number[j];
                b[i] = code[j];
            }
            what = w;
            number = c;
            code = b;
            head = 0;
        }
        int at = (head + count++) % what.length;
        what[at] = write;
        number[at] = codeNumber;
        code[at] = acknowledged;
    }

    /**
     * Hands what is queued to the acknowledging thread: the caller (the
     * reader, the timer) goes back to the port at once, whatever the
     * command port does (a command's wake pause, a slow CTS).
     */
    void flush() {
        synchronized (this) {
            if (writing || handedOff || count == 0)
                return;
            handedOff = true;
            notifyAll();
        }
    }

    /** The acknowledging thread: writes what the others could not, until the session is torn down. */
    @Override
    public void run() {
        while (true) {
            synchronized (this) {
                while (!(handedOff && !writing) && !(shut && count == 0)) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        // only the end stops this thread
                    }
                }
                if (!handedOff) // shut and nothing left
                    return;
                handedOff = false;
                writing = true;
            }
            write();
        }
    }

    /** The session was torn down: the acknowledging thread ends once nothing is handed to it. */
    synchronized void shut() {
        shut = true;
        notifyAll();
    }

    /** Writes from the ring while it has writes, waiting for the write lock. */
    private void write() {
        while (true) {
            int w;
            long n;
            Barcode b;
            synchronized (this) {
                if (count == 0) {
                    writing = false;
                    notifyAll();
                    return;
                }
                w = what[head];
                n = number[head];
                b = code[head];
            }
            boolean skip = !life.isOpen() && (w >= 0 || life.pastTearDown()
                    || (n != NO_CODE && n != TAKEN_BY_SCAN_ONCE && callbacks.giveUp(n, b)));
            boolean ok = true;
            if (!skip) {
                EngineOwner.WRITE_LOCK.lock();
                try {
                    ok = w < 0 ? ACK.call() : ScanNative.doNack(w);
                } finally {
                    EngineOwner.WRITE_LOCK.unlock();
                }
            }
            synchronized (this) {
                code[head] = null;
                head = (head + 1) % what.length;
                --count;
            }
            if (!ok && life.isOpen() && callbacks.add(new ScanException(ScanException.Reason.NATIVE_FAILED,
                    w < 0 ? "doAck() failed: the engine will send again" : "doNack(" + w + ") failed")))
                callbacks.kick();
        }
    }

}
