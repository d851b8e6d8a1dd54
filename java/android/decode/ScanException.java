package android.decode;

import java.io.IOException;

/** A scan session operation that failed, with a reason a program can switch on. */
public class ScanException extends IOException {
    private static final long serialVersionUID = 1L;

    /** Why an operation failed. */
    public enum Reason {
        /** The engine refused the command with CMD_NAK; {@link #getNakCause()} says why. */
        NAK,
        /** The engine gave no answer in time (after the resends). */
        TIMEOUT,
        /** The session was closed before or while the operation ran. */
        CLOSED,
        /** A native call of {@link ScanNative} returned failure. */
        NATIVE_FAILED,
        /** {@link ScanSession#open} failed; {@link #getOpenStep()} says at which step. */
        OPEN_FAILED,
        /** Reading the data port failed (serialRead gave -1 while the session was open, or kept giving -2). */
        READ_FAILED,
        /** The listener threw; the throwable is the cause. */
        LISTENER_FAILED,
        /** The calling thread was interrupted while it waited for the engine. */
        INTERRUPTED,
        /**
         * A command that waits for the engine's answer was called on the
         * session's reading thread (a callback on a direct executor): only
         * that thread could read the answer.
         */
        ON_READING_THREAD,
        /**
         * Through onError, once: bytes that cannot be SSI packets came while
         * the session reads packets; the engine most likely sends bare codes.
         */
        NOT_PACKETS,
        /**
         * Through onError, once: bytes that are not framed with the prefix and
         * suffix the session expects came (a fresh menu-command or DM30 engine
         * sends bare codes until {@link ScanSession#restoreDefaults()}).
         */
        NOT_FRAMED,
        /** The data port hung up (serialRead returned 0): the session ended. */
        HUNG_UP,
        /** Another session of this process opened the same data port and took the engine over. */
        TAKEN_OVER,
        /**
         * The executor refused or failed to run a callback: the session ended,
         * and the message says how many codes it could not deliver.
         */
        DISPATCH_FAILED,
        /**
         * Through onError, once: the listener is slower than the engine, so
         * the session reads the data port only as fast as callbacks finish.
         */
        LISTENER_SLOW,
        /** {@link ScanSession#scanOnce}: no code was read within its time; the trigger was released. */
        NO_CODE,
        /** {@link ScanSession#scanOnce}: another scanOnce of the session is waiting. */
        BUSY,
        /**
         * The engine took the settings, but the values read back from it
         * differ from those sent or are missing ({@link ScanSession#applyProfile},
         * {@link ScanSession#setReadMode}): it lacks a value or keeps its own.
         * The message names each.
         */
        NOT_CONFIRMED
    }

    /** The steps of {@link ScanSession#open}, in order. */
    public enum OpenStep {
        /** {@code openScan()}: power on. */
        POWER_ON,
        /** {@code openSerialFd()}: the data port. */
        OPEN_DATA_PORT,
        /** Starting the reading thread. */
        START_READER
    }

    /** CMD_NAK cause 1: the frame came damaged, send it again. */
    public static final int NAK_RESEND = 1;
    /** CMD_NAK cause 2: the engine cannot take the command in its present state. */
    public static final int NAK_BAD_CONTEXT = 2;
    /** CMD_NAK cause 6: the engine refuses the command (a parameter or value it does not have). */
    public static final int NAK_DENIED = 6;

    /** Why the operation failed. */
    private final Reason reason;
    /** The CMD_NAK cause byte, -1 for none. */
    private final int nakCause;
    /** The step of open that failed, null for none. */
    private final OpenStep openStep;

    /**
     * An exception with a reason and a message.
     *
     * @param reason why the operation failed
     * @param message what failed, for logs
     */
    public ScanException(Reason reason, String message) {
        this(reason, message, -1, null, null);
    }

    /**
     * An exception with a reason, a message and the throwable behind it.
     *
     * @param reason why the operation failed
     * @param message what failed, for logs
     * @param cause the throwable behind it, or null
     */
    public ScanException(Reason reason, String message, Throwable cause) {
        this(reason, message, -1, null, cause);
    }

    ScanException(Reason reason, String message, int nakCause, OpenStep openStep, Throwable cause) {
        super(message, cause);
        this.reason = reason;
        this.nakCause = nakCause;
        this.openStep = openStep;
    }

    static ScanException nak(String command, int cause) {
        return new ScanException(Reason.NAK, command + ": the engine answered CMD_NAK cause " + cause, cause, null, null);
    }

    static ScanException open(OpenStep step, String message, Throwable cause) {
        return new ScanException(Reason.OPEN_FAILED, message, -1, step, cause);
    }

    /**
     * Why the operation failed.
     *
     * @return the reason, never null
     */
    public Reason getReason() {
        return reason;
    }

    /**
     * The engine's refusal.
     *
     * @return the CMD_NAK cause byte for {@link Reason#NAK}, else -1
     */
    public int getNakCause() {
        return nakCause;
    }

    /**
     * Where opening the session failed.
     *
     * @return the step for {@link Reason#OPEN_FAILED}, else null
     */
    public OpenStep getOpenStep() {
        return openStep;
    }
}
