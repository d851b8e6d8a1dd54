package android.decode;

/**
 * What a {@link ScanSession} reports. Every method runs on the session's
 * callback executor, one at a time, in the order the events happened.
 */
public interface ScanListener {
    /**
     * A code the engine read.
     *
     * @param barcode the code; it and its array are the listener's to keep
     */
    void onBarcode(Barcode barcode);

    /**
     * Something went wrong outside any method call of the app: the data port
     * failed, an acknowledgement could not be sent, the listener threw.
     *
     * @param error what went wrong; {@link ScanException#getReason()} says what kind
     */
    void onError(ScanException error);

    /**
     * Something the SSI engine reported on its own (an EVENT packet): it
     * powered up, decoded a code, stored a setting. Only the events turned on
     * come ({@link ScanSession#setEngineEvents}). Does nothing unless
     * overridden.
     *
     * @param event the event, its kind and its code
     */
    default void onEngineEvent(EngineEvent event) {
    }

    /**
     * The engine read nothing: its no-read message ("NR", sent when it is set
     * to, {@link SsiParameter#TRANSMIT_NO_READ}) came at the end of a read
     * without a code. It is no code: {@link #onBarcode} does not get it.
     * Does nothing unless overridden.
     *
     * @param timestampNanos when the message's last byte was read, on the
     *     {@link System#nanoTime()} clock
     */
    default void onNoRead(long timestampNanos) {
    }
}
