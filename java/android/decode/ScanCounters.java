package android.decode;

/**
 * What a {@link ScanSession} did since it was opened, as of one moment
 * ({@link ScanSession#getCounters()}): codes, the engine's packets and what
 * the session did about them, commands and their answers, the reading
 * thread and the callbacks. Counting costs a field increment per event, so
 * it is always on; only taking a snapshot allocates.
 *
 * <p>Telling the engine's doing from the app's: a code the engine sent again
 * because its acknowledgement got lost is counted in
 * {@link #getRepeatsDropped()} and is <em>not</em> in
 * {@link #getCodesDelivered()}; a code scanned twice by the user is two codes
 * delivered, with a packet acknowledged for each. A code that never came may
 * show as a partial packet given up, noise skipped, or CMD_NAKs sent for
 * damaged packets without the engine's resend.
 */
public final class ScanCounters {
    private final long codesDelivered;
    private final long emptyCodes;
    private final long packetsAcknowledged;
    private final long naksSentDamaged;
    private final long repeatsDropped;
    private final long continuationsJoined;
    private final long partialsGivenUp;
    private final long noiseBytesSkipped;
    private final long aimPrefixesMissing;
    private final long engineEvents;
    private final long repeatsSuppressed;
    private final long noReads;
    private final long commandsSent;
    private final long commandsResent;
    private final long commandsRefused;
    private final long commandsTimedOut;
    private final long answersWrittenOff;
    private final long answersLate;
    private final long answersUnowed;
    private final long readRetries;
    private final int callbacksPendingMax;
    private final long backPressureWaits;

    /** A copy of c; the caller holds the lock c is written under. */
    ScanCounters(Counters c) {
        codesDelivered = c.codesDelivered;
        emptyCodes = c.emptyCodes;
        packetsAcknowledged = c.packetsAcked;
        naksSentDamaged = c.naksDamaged;
        repeatsDropped = c.repeatsDropped;
        continuationsJoined = c.continuationsJoined;
        partialsGivenUp = c.partialsGivenUp;
        noiseBytesSkipped = c.noiseSkipped;
        aimPrefixesMissing = c.aimPrefixesMissing;
        engineEvents = c.engineEvents;
        repeatsSuppressed = c.repeatsSuppressed;
        noReads = c.noReads;
        commandsSent = c.commandsSent;
        commandsResent = c.commandsResent;
        commandsRefused = c.commandsRefused;
        commandsTimedOut = c.commandsTimedOut;
        answersWrittenOff = c.answersWrittenOff;
        answersLate = c.answersLate;
        answersUnowed = c.answersUnowed;
        readRetries = c.readRetries;
        callbacksPendingMax = c.callbacksPendingMax;
        backPressureWaits = c.backPressureWaits;
    }

    /**
     * Codes handed to the app: to the listener or returned by
     * {@link ScanSession#scanOnce}. Each is one code the engine read once.
     *
     * @return the count
     */
    public long getCodesDelivered() {
        return codesDelivered;
    }

    /**
     * Codes without a single code byte: SSI decode-data packets without data
     * (acknowledged, not delivered), frames with nothing between their
     * prefix and suffix, and, with
     * {@link ScanSession#setAimIdPrefixes AIM prefixes} on, codes that were
     * only their identifier ({@code ]C0} and nothing after it): not delivered.
     *
     * @return the count
     */
    public long getEmptyCodes() {
        return emptyCodes;
    }

    /**
     * SSI: the engine's packets (decode data, parameter answers) the session
     * acknowledged with CMD_ACK, resent ones included.
     *
     * @return the count
     */
    public long getPacketsAcknowledged() {
        return packetsAcknowledged;
    }

    /**
     * SSI: CMD_NAK cause 1 sent because a packet's checksum failed (the line
     * damaged it); the engine then sends it again.
     *
     * @return the count
     */
    public long getNaksSentDamaged() {
        return naksSentDamaged;
    }

    /**
     * SSI: packets the engine sent again (retransmit bit) that repeated the
     * one last taken, because it did not get the acknowledgement: acknowledged
     * again, not delivered twice.
     *
     * @return the count
     */
    public long getRepeatsDropped() {
        return repeatsDropped;
    }

    /**
     * SSI: continuation packets joined to the packets before them into one
     * code or answer.
     *
     * @return the count
     */
    public long getContinuationsJoined() {
        return continuationsJoined;
    }

    /**
     * Started packets, frames, lines or joined messages given up: the rest
     * did not come within the gap, another kind came in between, the code
     * grew too long, or a change of framing or packet mode gave it up. Each
     * may be a code lost on the line.
     *
     * @return the count
     */
    public long getPartialsGivenUp() {
        return partialsGivenUp;
    }

    /**
     * Bytes skipped while looking for the start of a packet or a frame: line
     * noise, or an engine that sends something else than the session expects.
     *
     * @return the count
     */
    public long getNoiseBytesSkipped() {
        return noiseBytesSkipped;
    }

    /**
     * Codes that came without a well-formed AIM identifier in front while
     * {@link ScanSession#setAimIdPrefixes} says the engine sends one:
     * delivered whole. More than a few: the engine is not set to send them.
     *
     * @return the count
     */
    public long getAimPrefixesMissing() {
        return aimPrefixesMissing;
    }

    /**
     * SSI: events the engine reported on its own (EVENT packets) that the
     * listener was called with ({@link ScanListener#onEngineEvent}). A
     * resent event that repeated the one before is not in it.
     *
     * @return the count
     */
    public long getEngineEvents() {
        return engineEvents;
    }

    /**
     * Codes the session itself left out as repeats: the same data of the
     * same symbology within the repeat window
     * ({@link ScanSession#setRepeatSuppressionMillis}) where the engine's
     * reading mode has no same-symbol timeout of its own. Repeats the engine
     * suppresses never come and are not in it.
     *
     * @return the count
     */
    public long getRepeatsSuppressed() {
        return repeatsSuppressed;
    }

    /**
     * SSI: the engine's no-read messages ("NR", sent while
     * {@link SsiParameter#TRANSMIT_NO_READ} is 1): reads that ended without
     * a code. They are no codes: not in {@link #getCodesDelivered()}; the
     * listener hears them through {@link ScanListener#onNoRead}, a waiting
     * {@link ScanSession#scanOnce} fails with NO_CODE.
     *
     * @return the count
     */
    public long getNoReads() {
        return noReads;
    }

    /**
     * Command writes, first sends and resends.
     *
     * @return the count
     */
    public long getCommandsSent() {
        return commandsSent;
    }

    /**
     * Command writes that were resends, after CMD_NAK cause 1 or silence.
     *
     * @return the count
     */
    public long getCommandsResent() {
        return commandsResent;
    }

    /**
     * Commands the engine refused with CMD_NAK (another cause than 1, or
     * cause 1 after the last resend).
     *
     * @return the count
     */
    public long getCommandsRefused() {
        return commandsRefused;
    }

    /**
     * Commands that got no answer after their resends.
     *
     * @return the count
     */
    public long getCommandsTimedOut() {
        return commandsTimedOut;
    }

    /**
     * Sends whose answer never came within the write-off time
     * ({@link ScanSession#setAnswerWriteOffMillis}): the engine missed the
     * frame or its answer was lost; later answers then pay their own sends.
     *
     * @return the count
     */
    public long getAnswersWrittenOff() {
        return answersWrittenOff;
    }

    /**
     * Answers that came for a send whose command had already ended: read and
     * dropped.
     *
     * @return the count
     */
    public long getAnswersLate() {
        return answersLate;
    }

    /**
     * Answers that came while no send expected one.
     *
     * @return the count
     */
    public long getAnswersUnowed() {
        return answersUnowed;
    }

    /**
     * Reads of the data port that returned -2 (a signal or an exceptional
     * condition) and were tried again.
     *
     * @return the count
     */
    public long getReadRetries() {
        return readRetries;
    }

    /**
     * The most callbacks that were waiting to run at one time: how far the
     * listener fell behind.
     *
     * @return the count
     */
    public int getCallbacksPendingMax() {
        return callbacksPendingMax;
    }

    /**
     * Times the reading thread stopped reading until the listener caught up.
     *
     * @return the count
     */
    public long getBackPressureWaits() {
        return backPressureWaits;
    }

    /**
     * Every counter, one per line, {@code name value}, in the order of the
     * getters, as the demo prints them.
     *
     * @return the lines, each ended by a newline
     */
    @Override
    public String toString() {
        Object[] rows = {
            "codes delivered", codesDelivered,
            "empty codes", emptyCodes,
            "packets acknowledged", packetsAcknowledged,
            "NAKs sent (damaged packet)", naksSentDamaged,
            "repeats dropped", repeatsDropped,
            "continuations joined", continuationsJoined,
            "partials given up", partialsGivenUp,
            "noise bytes skipped", noiseBytesSkipped,
            "AIM prefixes missing", aimPrefixesMissing,
            "engine events", engineEvents,
            "repeats suppressed", repeatsSuppressed,
            "no-reads (NR)", noReads,
            "commands sent", commandsSent,
            "commands resent", commandsResent,
            "commands refused", commandsRefused,
            "commands timed out", commandsTimedOut,
            "answers written off", answersWrittenOff,
            "answers late", answersLate,
            "answers unowed", answersUnowed,
            "read retries (-2)", readRetries,
            "callbacks pending at most", callbacksPendingMax,
            "back-pressure waits", backPressureWaits,
        };
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < rows.length; i += 2)
            s.append(String.format("%-27s %d%n", rows[i], rows[i + 1]));
        return s.toString();
    }
}
