package rig;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** Bytes as the tests write and print them. */
public final class Bytes {
    private Bytes() {
    }

    /** Hex pairs separated by blanks ("null" for null). */
    public static String hex(byte[] bytes) {
        if (bytes == null)
            return "null";
        StringBuilder sb = new StringBuilder();
        for (byte b : bytes) {
            if (sb.length() > 0)
                sb.append(' ');
            sb.append(String.format("%02x", b & 0xff));
        }
        return sb.toString();
    }

    /**
     * Bytes from a description: hex pairs, "quoted ASCII" and zeros*N for a run
     * of zero bytes, separated by blanks, e.g. {@code 16 4d 0d "DEFALT." zeros*3}.
     */
    public static byte[] wire(String text) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int i = 0;
        while (i < text.length()) {
            char c = text.charAt(i);
            if (c == ' ') {
                ++i;
            } else if (c == '"') {
                int end = text.indexOf('"', i + 1);
                byte[] a = ascii(text.substring(i + 1, end));
                out.write(a, 0, a.length);
                i = end + 1;
            } else {
                int end = text.indexOf(' ', i);
                if (end < 0)
                    end = text.length();
                String token = text.substring(i, end);
                if (token.startsWith("zeros*")) {
                    int n = Integer.parseInt(token.substring(6));
                    out.write(new byte[n], 0, n);
                } else {
                    out.write(Integer.parseInt(token, 16));
                }
                i = end;
            }
        }
        return out.toByteArray();
    }

    /** {@link #wire} as {@link #hex} prints it. */
    public static String wireHex(String text) {
        return hex(wire(text));
    }

    public static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    public static byte[] filled(int n, int value) {
        byte[] b = new byte[n];
        Arrays.fill(b, (byte) value);
        return b;
    }
}
