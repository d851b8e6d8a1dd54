package rig;

import java.nio.charset.StandardCharsets;

/** SSI packets as the engine sends them, for the tests and the session benchmark. */
public final class Ssi {
    private Ssi() {
    }

    /**
     * A packet: length, opcode, source 00 (the decoder), status, data,
     * checksum (two's complement of the sum of the bytes before it, high
     * byte first).
     */
    public static byte[] packet(int opcode, int status, byte[] data) {
        byte[] p = new byte[data.length + 6];
        p[0] = (byte) (data.length + 4);
        p[1] = (byte) opcode;
        p[3] = (byte) status;
        System.arraycopy(data, 0, p, 4, data.length);
        checksum(p);
        return p;
    }

    /** The same, the data given byte by byte, e.g. {@code packet(0xD1, 0, 0x01)}. */
    public static byte[] packet(int opcode, int status, int... data) {
        byte[] b = new byte[data.length];
        for (int i = 0; i < data.length; ++i)
            b[i] = (byte) data[i];
        return packet(opcode, status, b);
    }

    /** DECODE_DATA (F3): the code type, then the text's bytes (ISO 8859-1). */
    public static byte[] decode(int status, int codeType, String text) {
        byte[] t = text.getBytes(StandardCharsets.ISO_8859_1);
        byte[] data = new byte[t.length + 1];
        data[0] = (byte) codeType;
        System.arraycopy(t, 0, data, 1, t.length);
        return packet(0xF3, status, data);
    }

    /** Writes the checksum of the bytes before them into a packet's last two bytes. */
    public static void checksum(byte[] p) {
        int sum = 0;
        for (int i = 0; i < p.length - 2; ++i)
            sum += p[i] & 0xFF;
        int c = 0x10000 - sum;
        p[p.length - 2] = (byte) (c >> 8);
        p[p.length - 1] = (byte) c;
    }
}
