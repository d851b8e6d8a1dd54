package android.decode;

import java.nio.charset.Charset;

/** One decoded code, with all of the engine's framing removed. */
public final class Barcode {
    private final byte[] data;
    private final int codeType;
    private final long timestampNanos;

    Barcode(byte[] data, int codeType, long timestampNanos) {
        this.data = data;
        this.codeType = codeType;
        this.timestampNanos = timestampNanos;
    }

    /** The decoded bytes. The array belongs to the caller: it may keep or change it. */
    public byte[] getData() {
        return data;
    }

    /** The SSI code type byte of the decode-data packet (0x0B EAN-13, 0x03 Code 128, ...); -1 where the engine gives none. */
    public int getCodeType() {
        return codeType;
    }

    /** {@link System#nanoTime()} when the code's last byte was read from the data port. */
    public long getTimestampNanos() {
        return timestampNanos;
    }

    /** The bytes as text in the given character set (codes are mostly ASCII). */
    public String getText(Charset charset) {
        return new String(data, charset);
    }

    @Override
    public String toString() {
        StringBuilder s = new StringBuilder("Barcode[");
        for (byte b : data) {
            int c = b & 0xFF;
            if (c >= 0x20 && c < 0x7F)
                s.append((char) c);
            else
                s.append(String.format("\\x%02x", c));
        }
        if (codeType >= 0)
            s.append(String.format(", type %02x", codeType));
        return s.append(']').toString();
    }
}
