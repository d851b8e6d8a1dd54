package android.decode;

/**
 * One command that waits for the engine's answer, as the protocol core and
 * the waiting thread share it. Fields change only under the session's lock.
 */
final class Command {
    final String name;
    /** What a send waits for: {@link Answer#ACK}, {@link Answer#PARAMS} or {@link Answer#TEXT}. */
    final Answer answer;
    /** Answers one send owes: doDefaultSet writes two frames in one call. */
    final int answersPerSend;
    /** First send and resends. */
    final int maxSends;
    final long timeoutNanos;
    /**
     * The native call pauses this long before its write and again after it
     * (doGetZdwVersion: 1 s each); 0 for the calls that write at once.
     */
    long pauseNanos;
    /**
     * What the engine's data port carries once the engine took a send, per
     * answer of the send (number, value, ... of {@link EngineState}'s
     * settings; null: nothing changes): a PARAM_SEND's tracked settings,
     * doDefaultSet's defaults. Null for commands that change none.
     */
    int[][] brings;

    /** Sends started so far; the latest is number {@code sends}. */
    int sends;
    /** The core wants the command written (again); the waiting thread does it. */
    boolean wantWrite = true;
    /** When the latest send counts as unanswered; Long.MAX_VALUE while none is due. */
    long deadline = Long.MAX_VALUE;
    boolean done;
    ScanException failure;
    byte[] payload;

    Command(String name, Answer answer, int answersPerSend, int maxSends, long timeoutNanos) {
        this.name = name;
        this.answer = answer;
        this.answersPerSend = answersPerSend;
        this.maxSends = maxSends;
        this.timeoutNanos = timeoutNanos;
    }
}
