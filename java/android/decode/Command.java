package android.decode;

/**
 * One command that waits for the engine's answer, as the protocol core and
 * the waiting thread share it. Fields change only under the session's lock.
 */
final class Command {
    /** The command's send is answered with CMD_ACK. */
    static final int ANSWER_ACK = 1;
    /** ... with PARAM_SEND: the parameter values asked for. */
    static final int ANSWER_PARAMS = 2;
    /** ... with a line of text (the zdw version). */
    static final int ANSWER_TEXT = 3;

    final String name;
    final int answer;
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

    /** Sends started so far; the latest is number {@code sends}. */
    int sends;
    /** The core wants the command written (again); the waiting thread does it. */
    boolean wantWrite = true;
    /** When the latest send counts as unanswered; Long.MAX_VALUE while none is due. */
    long deadline = Long.MAX_VALUE;
    boolean done;
    ScanException failure;
    byte[] payload;

    Command(String name, int answer, int answersPerSend, int maxSends, long timeoutNanos) {
        this.name = name;
        this.answer = answer;
        this.answersPerSend = answersPerSend;
        this.maxSends = maxSends;
        this.timeoutNanos = timeoutNanos;
    }

    static String answerName(int answer) {
        return answer == ANSWER_ACK ? "CMD_ACK" : answer == ANSWER_PARAMS ? "PARAM_SEND" : "a line of text";
    }
}
