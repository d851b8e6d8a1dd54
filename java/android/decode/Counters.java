package android.decode;

/**
 * What a session has counted since it was opened: plain fields, never
 * allocated per code. Guarded by the session's lock: the protocol core
 * writes them under it, the shell takes it for its own counters, and a
 * snapshot is read under it.
 */
final class Counters {
    // the data port
    /** Codes the app received: the listener was called with it, or scanOnce returned it. */
    long codesDelivered;
    /** Engine packets acknowledged with CMD_ACK. */
    long packetsAcked;
    /** CMD_NAK sent for a damaged packet (cause 1, send again). */
    long naksDamaged;
    /** Resent packets that repeated the packet last acknowledged: acknowledged again, not delivered. */
    long repeatsDropped;
    /** Continuation packets joined to the message before them. */
    long continuationsJoined;
    /** Started packets, frames, lines or joined messages given up (quiet line, another kind, too long). */
    long partialsGivenUp;
    /** Codes without a single code byte (a decode packet without data, a code that was only its AIM identifier): not delivered. */
    long emptyCodes;
    /** Codes without a well-formed AIM identifier in front while the session expects one. */
    long aimPrefixesMissing;
    /** The engine's no-read messages ("NR" while 5E is 1): reads that ended without a code. */
    long noReads;
    /** Bytes skipped while looking for the start of a packet or frame. */
    long noiseSkipped;
    /** SSI EVENT packets handed to the listener. */
    long engineEvents;
    /** Codes the session dropped itself as repeats within the repeat window (host-side suppression). */
    long repeatsSuppressed;

    // commands
    /** Command writes of every family, first sends and resends. */
    long commandsSent;
    /** Writes that were resends (after CMD_NAK cause 1 or silence). */
    long commandsResent;
    /** Commands the engine refused (CMD_NAK with a cause other than 1, or cause 1 after the last resend). */
    long commandsRefused;
    /** Commands that got no answer after their resends. */
    long commandsTimedOut;
    /** Owed answers that never came within the write-off bound. */
    long answersWrittenOff;
    /** Answers that paid a send whose command had already ended: read and dropped. */
    long answersLate;
    /** Answers that came while no send was owed one. */
    long answersUnowed;

    // the shell
    /** serialRead results of -2 that were retried. */
    long readRetries;
    /** The most callbacks that were waiting at one time. */
    int callbacksPendingMax;
    /** Times the reading thread waited for the listener to catch up. */
    long backPressureWaits;
}
