package android.decode;

import java.util.EnumMap;

/**
 * Every fact the session keeps about an engine family, in one table: how its
 * codes are framed on the data port, which protocol core reads them, the
 * serial trigger's type, and per command its native call, the answer it
 * waits for and how many answers one send owes. The facade checks a command
 * against its family's row and hands the row's contract to the shell; no
 * other class branches on the family.
 */
final class FamilyProfile {
    /** How the data port is read. */
    enum Core {
        /** SSI packets, acknowledged by the host ({@link SsiLink}). */
        PACKETS,
        /** Codes between a prefix and a suffix ({@link TextLink}, framed). */
        FRAMES,
        /** Codes as lines ended by CR, LF or the idle gap ({@link TextLink}). */
        LINES
    }

    /** Every command the session sends, with its native call's name and its answer contract. */
    enum Op {
        DEFAULT_SET("doDefaultSet", Answer.ACK, 2, () -> ScanNative.doDefaultSet()),
        SET_PROPERTIES("setProperties", Answer.ACK, 1, null),
        GET_PROPERTIES("getProperties", Answer.PARAMS, 1, null),
        LOCK_TRIGGER("lockTriggle", Answer.ACK, 1, () -> ScanNative.lockTriggle()),
        UNLOCK_TRIGGER("unlockTriggle", Answer.ACK, 1, () -> ScanNative.unlockTriggle()),
        SET_TRIGGER_MODE("setTriggerMode", Answer.ACK, 1, null),
        MENU_DEFAULTS("dohonywareset", Answer.NONE, 0, () -> ScanNative.dohonywareset()),
        MENU_COMMAND("setHWProperties", Answer.NONE, 0, null),
        DM30_DEFAULTS("resetDM30Scanner", Answer.NONE, 0, () -> ScanNative.resetDM30Scanner()),
        DM30_COMMAND("setDM30Properties", Answer.NONE, 0, null),
        SOFTWARE_TRIGGER("triggerCmd", Answer.NONE, 0, null),
        ESC_DEFAULTS("doopticonset", Answer.NONE, 0, () -> ScanNative.doopticonset()),
        ESC_OPTIONS("setOptionParams", Answer.NONE, 0, null),
        MINJIE_DEFAULTS("dominjiedefaultset", Answer.NONE, 0, () -> ScanNative.dominjiedefaultset()),
        /** doGetZdwVersion sleeps 1 s before it writes the request and again after. */
        ZDW_VERSION("doGetZdwVersion", Answer.TEXT, 1, 1_000_000_000L, () -> ScanNative.doGetZdwVersion()),
        ZDW_ACK("doAckzdw", Answer.NONE, 0, () -> ScanNative.doAckzdw());

        /** The native method of {@link ScanNative}, as messages name it. */
        final String nativeName;
        final Answer answer;
        /** Answers one send owes: doDefaultSet writes two frames in one call. */
        final int answersPerSend;
        /**
         * How long the native call pauses before its write and again after
         * it: answers read before the write are not this command's.
         */
        final long pauseNanos;
        /** The native call for commands without arguments; null where the facade passes the arguments. */
        final EngineOwner.NativeCall call;

        Op(String nativeName, Answer answer, int answersPerSend, EngineOwner.NativeCall call) {
            this(nativeName, answer, answersPerSend, 0, call);
        }

        Op(String nativeName, Answer answer, int answersPerSend, long pauseNanos, EngineOwner.NativeCall call) {
            this.nativeName = nativeName;
            this.answer = answer;
            this.answersPerSend = answersPerSend;
            this.pauseNanos = pauseNanos;
            this.call = call;
        }
    }

    /** Prefix and suffix the menu-command engines' default sequence sets. */
    static final byte[] MENU_PREFIX = {0x02, 0x5C, (byte) 0x80};
    static final byte[] MENU_SUFFIX = {0x03, 0x04};
    /** Prefix and suffix the DM30 engines' default sequence sets. */
    static final byte[] DM30_PREFIX = {0x02, 0x5C, (byte) 0x80, 0x5C, (byte) 0x89, 0x03};
    static final byte[] DM30_SUFFIX = {0x04};
    private static final byte[] NONE = {};

    private static final EnumMap<EngineFamily, FamilyProfile> TABLE = new EnumMap<EngineFamily, FamilyProfile>(EngineFamily.class);

    static {
        row(EngineFamily.SSI, Core.PACKETS, NONE, NONE, -1, Op.DEFAULT_SET,
                Op.SET_PROPERTIES, Op.GET_PROPERTIES, Op.LOCK_TRIGGER, Op.UNLOCK_TRIGGER, Op.SET_TRIGGER_MODE);
        row(EngineFamily.MENU, Core.FRAMES, MENU_PREFIX, MENU_SUFFIX, 3, Op.MENU_DEFAULTS,
                Op.MENU_COMMAND, Op.SOFTWARE_TRIGGER);
        row(EngineFamily.DM30, Core.FRAMES, DM30_PREFIX, DM30_SUFFIX, 5, Op.DM30_DEFAULTS,
                Op.DM30_COMMAND, Op.SOFTWARE_TRIGGER);
        row(EngineFamily.ESC, Core.LINES, NONE, NONE, -1, Op.ESC_DEFAULTS, Op.ESC_OPTIONS);
        row(EngineFamily.ZDW, Core.LINES, NONE, NONE, -1, null, Op.ZDW_VERSION, Op.ZDW_ACK);
        row(EngineFamily.MINJIE, Core.LINES, NONE, NONE, -1, Op.MINJIE_DEFAULTS);
    }

    final EngineFamily family;
    final Core core;
    private final byte[] prefix;
    private final byte[] suffix;
    /** The type argument of {@code triggerCmd}; -1 where the family has no serial trigger. */
    final int triggerType;
    /** {@link ScanSession#restoreDefaults()}; null where the family has no default sequence. */
    final Op defaults;
    private final java.util.EnumSet<Op> ops;

    private FamilyProfile(EngineFamily family, Core core, byte[] prefix, byte[] suffix, int triggerType, Op defaults, Op[] ops) {
        this.family = family;
        this.core = core;
        this.prefix = prefix;
        this.suffix = suffix;
        this.triggerType = triggerType;
        this.defaults = defaults;
        this.ops = java.util.EnumSet.noneOf(Op.class);
        if (defaults != null)
            this.ops.add(defaults);
        for (Op o : ops)
            this.ops.add(o);
    }

    private static void row(EngineFamily f, Core core, byte[] prefix, byte[] suffix, int triggerType, Op defaults, Op... ops) {
        TABLE.put(f, new FamilyProfile(f, core, prefix, suffix, triggerType, defaults, ops));
    }

    static FamilyProfile of(EngineFamily family) {
        return TABLE.get(family);
    }

    /** The bytes before every code as the engine's defaults set them (a copy). */
    byte[] prefix() {
        return prefix.clone();
    }

    /** The bytes after every code as the engine's defaults set them (a copy). */
    byte[] suffix() {
        return suffix.clone();
    }

    /** The family sends the command. */
    boolean has(Op op) {
        return ops.contains(op);
    }

    /**
     * What a fresh engine of the family needs before its codes read as the
     * session expects; null where it needs nothing.
     */
    String freshEngineFix() {
        switch (core) {
            case PACKETS:
                return "setParameters(new byte[] {(byte) 0xEE, 0x01}) or restoreDefaults()";
            case FRAMES:
                return "restoreDefaults()";
            default:
                return null;
        }
    }
}
