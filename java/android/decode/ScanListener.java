package android.decode;

/**
 * What a {@link ScanSession} reports. Both methods run on the session's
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
}
