package android.decode;

/**
 * Something an SSI engine reports on its own, in an EVENT packet (opcode
 * F6, one event code): it powered up, it decoded a code, a setting was
 * stored. The engine sends the events that are turned on
 * ({@link ScanSession#setEngineEvents}); a session delivers each one it
 * receives, in order, to {@link ScanListener#onEngineEvent}.
 */
public final class EngineEvent {
    /** The kinds of event, by the engine's event code. */
    public enum Kind {
        /** 01: a code was decoded (turned on by parameter F0 00). */
        DECODE(0x01),
        /** 03: the engine powered up (turned on by parameter F0 02). */
        BOOT_UP(0x03),
        /** 07: a parameter bar code was scanned wrongly (turned on by F0 03, with the three below). */
        PARAMETER_ENTRY_ERROR(0x07),
        /** 08: a parameter was stored (F0 03). */
        PARAMETER_STORED(0x08),
        /** 0A: the defaults were set (F0 03). */
        DEFAULTS_SET(0x0A),
        /** 0F: the engine waits for a number, scanned from numeric bar codes (F0 03). */
        NUMBER_EXPECTED(0x0F),
        /** A code no other kind has; {@link EngineEvent#getCode()} says which. */
        OTHER(-1);

        private final int code;

        Kind(int code) {
            this.code = code;
        }

        /**
         * The engine's event code of this kind.
         *
         * @return the code, 0x01 to 0x0F; -1 for {@link #OTHER}
         */
        public int getCode() {
            return code;
        }

        /**
         * The kind of an event code.
         *
         * @param code the event byte, 0 to 255
         * @return its kind; {@link #OTHER} for a code none of them has
         */
        public static Kind of(int code) {
            for (Kind k : values())
                if (k.code == code)
                    return k;
            return OTHER;
        }
    }

    private final Kind kind;
    private final int code;
    private final long timestampNanos;

    EngineEvent(int code, long timestampNanos) {
        this.kind = Kind.of(code);
        this.code = code;
        this.timestampNanos = timestampNanos;
    }

    /**
     * What the engine reported.
     *
     * @return the kind; {@link Kind#OTHER} for a code this library does not know
     */
    public Kind getKind() {
        return kind;
    }

    /**
     * The event byte as the engine sent it.
     *
     * @return 0 to 255
     */
    public int getCode() {
        return code;
    }

    /**
     * When the packet's last byte was read, on the {@code System.nanoTime()}
     * clock, as {@link Barcode#getTimestampNanos()}.
     *
     * @return the time in nanoseconds
     */
    public long getTimestampNanos() {
        return timestampNanos;
    }

    /**
     * The kind and the code, e.g. {@code BOOT_UP (03)}.
     *
     * @return the text
     */
    @Override
    public String toString() {
        return kind + " (" + String.format("%02x", code) + ")";
    }
}
