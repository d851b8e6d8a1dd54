package android.decode;

/**
 * Answers on the engine's side of a command: what a command waits for
 * ({@link #NONE}, {@link #ACK}, {@link #PARAMS}, {@link #TEXT}) and what the
 * engine sends back ({@link #ACK}, {@link #NAK}, {@link #PARAMS},
 * {@link #TEXT}).
 */
enum Answer {
    /** The command is not answered: it returns once its bytes were written. */
    NONE,
    /** SSI CMD_ACK. */
    ACK,
    /** SSI CMD_NAK, with a cause; it answers every kind of command. */
    NAK,
    /** SSI PARAM_SEND: the number/value pairs asked for. */
    PARAMS,
    /** A line of text (the zdw version). */
    TEXT
}
