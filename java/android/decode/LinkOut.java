package android.decode;

/**
 * What a protocol core tells its caller to do. The core calls these from
 * inside feed and tick, in the order the protocol needs them, and does
 * nothing else: writing, delivering and waking happen in the caller.
 */
interface LinkOut {
    /** Write CMD_ACK for the engine's packet just taken. */
    void writeAck();

    /** Write CMD_NAK with the cause (1: the packet came damaged, send it again). */
    void writeNak(int cause);

    /**
     * One whole code: bytes[off..off+len), valid only during the call, read
     * at nanos. The core's {@link EngineState} (the ledger's) is the state
     * as of the code's last byte while the call runs.
     */
    void code(int codeType, byte[] bytes, int off, int len, long nanos);

    /**
     * An SSI EVENT packet's event code, read at nanos. Cores that never see
     * one need not say anything.
     */
    default void event(int code, long nanos) {
    }

    /** The engine's no-read message: a read ended without a code, at nanos. */
    void noRead(long nanos);

    /** Something the app should hear of through onError. */
    void report(ScanException error);

    /** The command in flight completed, failed or wants to be written again. */
    void commandChanged();
}
