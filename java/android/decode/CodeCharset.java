package android.decode;

import java.nio.charset.Charset;

/**
 * The app's charset for the text of codes without ECI, set through the
 * session and read when a code is made; null: by the rules of
 * {@link Barcode#getText()}.
 */
final class CodeCharset {
    /** Volatile: set without the session's lock, read under it. */
    private volatile Charset charset;

    void set(Charset c) {
        charset = c;
    }

    Charset get() {
        return charset;
    }
}
