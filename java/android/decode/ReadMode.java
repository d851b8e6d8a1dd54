package android.decode;

/**
 * How an SSI engine reads, as an app means it; set with
 * {@link ScanSession#setReadMode}, each as one call that sends the engine's
 * settings for it and reads them back.
 */
public enum ReadMode {
    /**
     * A code per trigger press: trigger mode level (8A = 0), continuous
     * read off (F1 89 = 0). The engine has no same-symbol timeout here:
     * repeats are left out by the session
     * ({@link ScanSession#setRepeatSuppressionMillis}).
     */
    TRIGGER(0, 0),
    /**
     * Hands-free: the engine reads the codes shown to it without a press
     * (8A = 7, presentation; F1 89 = 0). The same code is read again only
     * after the same-symbol timeout (89).
     */
    PRESENTATION(7, 0),
    /**
     * Codes one after another while the trigger is held: trigger mode level
     * (8A = 0) with continuous read on (F1 89 = 1). The same code is read
     * again only after the same-symbol timeout (89).
     */
    CONTINUOUS(0, 1);

    /** The values of 8A and F1 89 that make the mode. */
    final int triggerMode;
    final int continuous;

    ReadMode(int triggerMode, int continuous) {
        this.triggerMode = triggerMode;
        this.continuous = continuous;
    }

    /** The engine's same-symbol timeout (89) keeps repeats out in this mode. */
    boolean engineSuppresses() {
        return this != TRIGGER;
    }
}
