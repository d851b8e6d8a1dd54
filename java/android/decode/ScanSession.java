package android.decode;

import java.io.Closeable;
import java.util.concurrent.Executor;
import java.util.concurrent.TimeUnit;

/**
 * A scan engine in use by an app: powered on, its data port read by a thread
 * of the session's own, codes cut out of the byte stream and handed to a
 * {@link ScanListener}, commands sent one at a time and, where the engine
 * answers, their answers waited for.
 *
 * <p>Threads. One reading thread loops on {@code serialRead}, hands the
 * codes it read on and acknowledges the engine's SSI packets itself; a timer
 * thread ends what the quiet line ends (and delivers or acknowledges what
 * that completes). Callbacks run on the executor given to
 * {@link #open(EngineFamily, String, int, Executor, ScanListener) open}
 * (default: one thread of the session's own), one at a time, in the order
 * the events happened, never under a lock of the session; at most 256 wait.
 * Commands may be called from any thread but the reading thread; they run
 * one at a time in the process. Settings may be changed at any time: they
 * never cost a code in flight.
 *
 * <p>State. {@link #getState()}: OPENING, OPEN, CLOSING, CLOSED, or FAILED
 * when the session ended on its own (the data port hung up or failed,
 * another session took the engine over, the executor refused a callback);
 * {@link #getEndReason()} says why, and every call after the end fails with
 * that reason.
 *
 * <p>Which methods wait for the engine: SSI commands
 * ({@link #setParameters}, {@link #getParameters}, {@link #restoreDefaults}
 * on SSI, {@link #lockTrigger}, {@link #unlockTrigger},
 * {@link #setTriggerMode}, {@link #setEngineEvents}, {@link #setReadMode})
 * return once the engine's answer came, resending
 * on CMD_NAK cause 1 or silence, and {@link #getZdwVersion} returns the
 * engine's version text. Every other command returns once its bytes were
 * written: those engines do not answer. {@link #awaitReady} waits for the
 * engine's boot-up event or its first answer.
 */
public final class ScanSession implements Closeable {
    /** Default idle gap that ends a code sent as plain bytes: about 20 characters at 9600 baud. */
    public static final int DEFAULT_IDLE_GAP_MS = 20;
    /** Default quiet time that gives up a started SSI packet: covers the engine's intercharacter delay (up to 99 ms). */
    public static final int DEFAULT_PACKET_GAP_MS = 150;
    /** Default time an answered command waits for the engine's answer, per attempt. */
    public static final int DEFAULT_ANSWER_TIMEOUT_MS = 1000;
    /** Default number of resends of an SSI command refused with cause 1 or not answered. */
    public static final int DEFAULT_RESENDS = 2;
    /** Default time after which an answer the engine owes and never sent is written off. */
    public static final int DEFAULT_ANSWER_WRITE_OFF_MS = 3000;

    /** Where a session is in its life. */
    public enum State {
        /** {@link #open} runs. */
        OPENING,
        /** Reading, commands accepted. */
        OPEN,
        /** {@link #close()} runs. */
        CLOSING,
        /** Closed by the app. */
        CLOSED,
        /** Ended on its own; {@link #getEndReason()} says why. */
        FAILED
    }

    /** Everything the session knows and does; this class checks arguments and delegates. */
    private final Session session;

    private ScanSession(EngineFamily family, ScanListener listener, Executor executor) {
        session = new Session(family, listener, executor);
    }

    /**
     * Same as {@link #open(EngineFamily, String, int, Executor, ScanListener)}
     * with callbacks on a thread of the session's own.
     *
     * @param family the engine's command syntax
     * @param dataPort the data port, {@code "/dev/ttyHSL1"} on a terminal
     * @param baud the data port's rate, 9600 unless the engine was set otherwise
     * @param listener gets the codes and the errors of the reading thread
     * @return the open session
     * @throws ScanException OPEN_FAILED, with the step in {@link ScanException#getOpenStep()}
     */
    public static ScanSession open(EngineFamily family, String dataPort, int baud, ScanListener listener)
            throws ScanException {
        return open(family, dataPort, baud, null, listener);
    }

    /**
     * Powers the engine on ({@code openScan}, unless another session of the
     * process keeps it on), opens the data port ({@code openSerialFd(dataPort,
     * baud, 0)}) and starts reading it. A session of this process that has
     * the same data port open ends with {@link ScanException.Reason#TAKEN_OVER}.
     * Sends nothing to the engine. If a step fails, what the earlier ones did
     * is undone and the exception ({@link ScanException.Reason#OPEN_FAILED})
     * names the step.
     *
     * @param family the engine's command syntax
     * @param dataPort the data port, {@code "/dev/ttyHSL1"} on a terminal
     * @param baud the data port's rate, 9600 unless the engine was set otherwise
     * @param executor runs the listener's callbacks, one at a time (an
     *     Android app passes its main thread's executor); null: a thread of
     *     the session's own
     * @param listener gets the codes and the errors of the reading thread
     * @return the open session
     * @throws ScanException OPEN_FAILED, with the step in {@link ScanException#getOpenStep()}
     * @throws NullPointerException when family, dataPort or listener is null
     */
    public static ScanSession open(EngineFamily family, String dataPort, int baud, Executor executor,
            ScanListener listener) throws ScanException {
        if (family == null || dataPort == null || listener == null)
            throw new NullPointerException("family, dataPort and listener must not be null");
        ScanSession s = new ScanSession(family, listener, executor);
        s.session.start(dataPort, baud);
        return s;
    }

    /**
     * The engine family the session was opened for.
     *
     * @return the family
     */
    public EngineFamily getFamily() {
        return session.profile.family;
    }

    /**
     * Whether the session is open.
     *
     * @return true while it is open; false once it is closing, closed or failed
     */
    public boolean isOpen() {
        return session.isOpen();
    }

    /**
     * Where the session is in its life.
     *
     * @return the state
     */
    public State getState() {
        return session.state();
    }

    /**
     * Why the session ended.
     *
     * @return CLOSED after close, the failure after FAILED; null while it is open
     */
    public ScanException getEndReason() {
        return session.endReason();
    }

    // ---- settings --------------------------------------------------------------

    /**
     * SSI engines: true (the default) when the engine sends decoded data as
     * DECODE_DATA packets (its parameter EE is 1, as the default sequence
     * sets it; a fresh engine sends bare codes until then), false when it
     * sends the bare code (raw mode). This only tells the session how to
     * read, from the next byte on, for an engine set outside the session:
     * the engine's EE set through this session ({@link #setDecodeDataPackets},
     * {@link #setParameters}, {@link #restoreDefaults}) switches the reading
     * by itself, at the engine's CMD_ACK.
     *
     * @param packets true for DECODE_DATA packets, false for bare codes
     * @throws IllegalStateException on an engine of another family
     */
    public void setDecodePackets(boolean packets) {
        if (session.profile.core != FamilyProfile.Core.PACKETS)
            throw new IllegalStateException("setDecodePackets is not an operation of " + session.profile.family + " engines");
        session.setDecodePackets(packets);
    }

    /**
     * Quiet time after the last byte that ends a code sent as plain bytes and
     * gives up a frame whose suffix does not come. Default
     * {@link #DEFAULT_IDLE_GAP_MS}; raise it for slow lines.
     *
     * @param ms the gap in milliseconds, more than 0
     * @throws IllegalArgumentException for 0 or less
     */
    public void setIdleGapMillis(int ms) {
        session.setIdleGapNanos(positiveMillis(ms, "idle gap"));
    }

    /**
     * SSI: quiet time that gives up a started packet whose rest does not
     * come (the line quiet while the reader waited). Default
     * {@link #DEFAULT_PACKET_GAP_MS}: an engine set to pause between
     * characters pauses up to 99 ms. Any family (only SSI packets use it).
     *
     * @param ms the gap in milliseconds, more than 0
     * @throws IllegalArgumentException for 0 or less
     */
    public void setPacketGapMillis(int ms) {
        session.setPacketGapNanos(positiveMillis(ms, "packet gap"));
    }

    /**
     * The bytes around every code. Menu-command and DM30 engines start with
     * the framing their default sequence sets; set what the engine was told
     * otherwise. An empty suffix reads codes as lines (CR, LF or the idle
     * gap ends one) and strips a leading prefix. Any family: ESC, zdw,
     * minjie and SSI bare-code sessions start with none.
     *
     * @param prefix the bytes before every code; empty for none
     * @param suffix the bytes after every code; empty for lines
     * @throws NullPointerException when either is null
     */
    public void setFraming(byte[] prefix, byte[] suffix) {
        if (prefix == null || suffix == null)
            throw new NullPointerException("prefix and suffix must not be null (use empty arrays)");
        session.setFraming(prefix.clone(), suffix.clone());
    }

    /**
     * Time an answered command waits for the answer, per attempt (default
     * {@link #DEFAULT_ANSWER_TIMEOUT_MS}).
     *
     * @param ms the time in milliseconds, more than 0
     * @throws IllegalArgumentException for 0 or less
     */
    public void setAnswerTimeoutMillis(int ms) {
        positiveMillis(ms, "answer timeout");
        session.setAnswerTimeoutMillis(ms);
    }

    /**
     * Resends of an SSI command refused with CMD_NAK cause 1 or left
     * unanswered (default {@link #DEFAULT_RESENDS}).
     *
     * @param n the resends, 0 or more
     * @throws IllegalArgumentException for a negative n
     */
    public void setResends(int n) {
        if (n < 0)
            throw new IllegalArgumentException("resends must not be negative: " + n);
        session.setResends(n);
    }

    /**
     * Time after a send at which an answer the engine owes and never sent is
     * written off (default {@link #DEFAULT_ANSWER_WRITE_OFF_MS}); until then
     * an answer that comes late pays the send it belongs to, not a later one.
     *
     * @param ms the time in milliseconds, more than 0
     * @throws IllegalArgumentException for 0 or less
     */
    public void setAnswerWriteOffMillis(int ms) {
        session.setAnswerWriteOffNanos(positiveMillis(ms, "write-off time"));
    }

    /**
     * Every family: whether the engine was set to send the AIM identifier
     * ({@code ]C0}, {@code ]E3}, ...) in front of every code. With true the
     * session takes a well-formed identifier off each code into
     * {@link Barcode#getAimId()}, and where the family gives no code type the
     * barcode's symbology follows from it; a code without one is delivered
     * whole and counted ({@link ScanCounters#getAimPrefixesMissing()}); a
     * code that is only its identifier is not delivered and is counted as
     * empty ({@link ScanCounters#getEmptyCodes()}).
     * Default false: the bytes are left as they come. This only tells the
     * session how to read, from the next code on, for an engine set outside
     * the session (other families: by the engine's own command); an SSI
     * engine's code ID set through this session ({@link #setAimIdentifiers},
     * {@link #setParameters}, {@link #restoreDefaults}) switches the reading
     * by itself, at the engine's CMD_ACK.
     *
     * @param prefixes whether codes start with an AIM identifier
     */
    public void setAimIdPrefixes(boolean prefixes) {
        session.setAimIdPrefixes(prefixes);
    }

    /**
     * Every family: the charset of codes that hold no ECI and are not UTF-8
     * ({@link Barcode#getText()}): GB18030 for labels printed in GBK, for
     * example. Valid UTF-8 with a multi-byte character stays UTF-8.
     *
     * @param charset the charset, or null (the default) for the symbology's
     *     default interpretation
     */
    public void setDefaultCharset(java.nio.charset.Charset charset) {
        session.setDefaultCharset(charset);
    }

    private static long positiveMillis(int ms, String what) {
        if (ms <= 0)
            throw new IllegalArgumentException(what + " must be positive: " + ms);
        return TimeUnit.MILLISECONDS.toNanos(ms);
    }

    // ---- every family --------------------------------------------------------

    /**
     * Every family: presses the trigger (trigger line high, {@code scanDown});
     * the code comes to the listener.
     *
     * @throws ScanException NATIVE_FAILED when the line could not be set;
     *     CLOSED (or why the session ended) after the end
     */
    public void pressTrigger() throws ScanException {
        session.plain("scanDown", () -> ScanNative.scanDown());
    }

    /**
     * Every family: releases the trigger ({@code scanUp}); a read still going
     * on is cancelled.
     *
     * @throws ScanException NATIVE_FAILED when the line could not be set;
     *     CLOSED (or why the session ended) after the end
     */
    public void releaseTrigger() throws ScanException {
        session.plain("scanUp", () -> ScanNative.scanUp());
    }

    /**
     * Every family: presses the trigger, waits for the first code read and
     * returns it, and releases the trigger on every way out (a code, the
     * timeout, close, an interrupt). The code returned goes to this call
     * only: the listener does not get it. Codes read before the call and
     * after it returned go to the listener as always. One call per session
     * waits at a time; a second one fails at once.
     *
     * @param timeoutMillis how long to wait for a code, more than 0
     * @return the code, never null
     * @throws ScanException NO_CODE when no code came in time, or the
     *     engine's no-read message came (the engine set to send "NR"); BUSY when
     *     another scanOnce of the session is waiting; CLOSED (or the reason
     *     the session ended) when it ended before or while waiting;
     *     INTERRUPTED when the calling thread was interrupted (its interrupt
     *     flag stays set); NATIVE_FAILED when the trigger could not be
     *     pressed; ON_READING_THREAD on the session's reading thread
     * @throws IllegalArgumentException for a timeout of 0 or less
     */
    public Barcode scanOnce(long timeoutMillis) throws ScanException {
        return session.scanOnce(timeoutMillis);
    }

    /**
     * What the session did since it was opened, as of now: codes, packets,
     * acknowledgements, commands, answers, retries. Also after the session
     * ended. Counting is always on; only this call allocates.
     *
     * @return a snapshot that does not change afterwards
     */
    public ScanCounters getCounters() {
        return session.counters();
    }

    /**
     * Every family: the red indicator ({@code setIndicatorRed}); this
     * terminal has none, so nothing changes.
     *
     * @param on on or off
     * @throws ScanException CLOSED (or why the session ended) after the end
     */
    public void setRedIndicator(final boolean on) throws ScanException {
        session.plain("setIndicatorRed", () -> ScanNative.setIndicatorRed(on ? 1 : 0));
    }

    /**
     * Every family: the blue indicator ({@code setIndicatorBlue}); this
     * terminal has none, so nothing changes.
     *
     * @param on on or off
     * @throws ScanException CLOSED (or why the session ended) after the end
     */
    public void setBlueIndicator(final boolean on) throws ScanException {
        session.plain("setIndicatorBlue", () -> ScanNative.setIndicatorBlue(on ? 1 : 0));
    }

    /** Refuses op on a family that does not send it. */
    private void require(String what, FamilyProfile.Op op) {
        if (!session.profile.has(op))
            throw new IllegalStateException(what + " is not an operation of " + session.profile.family + " engines");
    }


    /**
     * The engine's default settings, by family: SSI {@code doDefaultSet}
     * (waits for the engine's CMD_ACK of both of its commands; the session's
     * reading follows the engine: at the first, no AIM identifiers, no "NR",
     * no escapes, bare codes; at the second, decode data in packets), MENU {@code dohonywareset}, DM30
     * {@code resetDM30Scanner} (both also put the session's framing back to
     * the prefix and suffix these sequences set), ESC {@code doopticonset},
     * MINJIE {@code dominjiedefaultset}.
     *
     * @throws ScanException SSI: NAK, TIMEOUT, ON_READING_THREAD; every
     *     family: NATIVE_FAILED, CLOSED (or why the session ended), INTERRUPTED
     * @throws IllegalStateException on a zdw engine, which has no default sequence
     */
    public void restoreDefaults() throws ScanException {
        if (session.profile.defaults == null)
            throw new IllegalStateException(session.profile.family + " engines have no default sequence");
        session.restoreDefaults();
    }

    // ---- SSI -------------------------------------------------------------------

    /**
     * SSI: stores parameters permanently ({@code setProperties}): number and
     * value pairs, e.g. {@code {0xEE, 0x01}}, numbers above EF with their
     * prefix ({@code {0xF0, 0x24, 0x01}}, {@code {0xF8, 0x04, 0xE6, 0x00}}).
     * Returns once the engine's CMD_ACK came. The settings among the pairs
     * that change what the engine sends on its data port (decode data
     * packets EE, code ID 2D, no-read message 5E, escape characters E9;
     * {@link SsiParameter#TRANSMIT_CODE_ID} and the others the table marks)
     * switch the session's reading where that CMD_ACK ends in the data
     * port's bytes, as the engine switches: also when the call failed but
     * the engine's CMD_ACK came after all, never when the engine refused.
     *
     * @param numberValuePairs parameter numbers each followed by its value, 1 to 250 bytes
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void setParameters(byte[] numberValuePairs) throws ScanException {
        require("setParameters", FamilyProfile.Op.SET_PROPERTIES);
        session.setRaw(numberValuePairs.clone());
    }

    /**
     * SSI: asks for parameter values ({@code getProperties}; 0xFE alone asks
     * for all) and returns the number and value pairs of the engine's
     * PARAM_SEND answer, joined when it came over continuation packets.
     *
     * @param numbers the parameter numbers, 1 to 250 bytes, numbers above EF
     *     with their prefix (F0, F1, F2 and a byte; F8 and two bytes)
     * @return the engine's number and value pairs
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public byte[] getParameters(byte[] numbers) throws ScanException {
        require("getParameters", FamilyProfile.Op.GET_PROPERTIES);
        return session.getRaw(numbers.clone());
    }

    // ---- SSI parameters by name ------------------------------------------------------------

    /**
     * SSI: sets one parameter permanently; see {@link #setParameters(java.util.Map)}.
     *
     * @param p the parameter
     * @param value its value ({@link SsiParameter#getChoices()}, {@link SsiParameter#getMin()} to {@link SsiParameter#getMax()})
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException for a value the parameter does not take (nothing is sent)
     * @throws IllegalStateException on an engine of another family
     */
    public void setParameter(SsiParameter p, int value) throws ScanException {
        java.util.Map<SsiParameter, Integer> one = new java.util.LinkedHashMap<>();
        one.put(p, value);
        setParameters(one);
    }

    /**
     * SSI: sets parameters permanently by name, in one {@code setProperties}
     * (several only where one packet cannot hold them all), in the map's
     * order. Every value is checked first: a value out of range is refused
     * with the parameter's name and range, and nothing is sent. Returns once
     * the engine acknowledged every command. The session's reading follows
     * the engine at the byte where the engine's CMD_ACK ends:
     * {@link SsiParameter#TRANSMIT_CODE_ID} 1 (AIM) turns the session's AIM
     * prefix parsing on, any other value off;
     * {@link SsiParameter#DECODE_DATA_PACKET_FORMAT} switches between
     * packets and bare codes; {@link SsiParameter#TRANSMIT_NO_READ} 1 makes
     * the engine's "NR" a no-read ({@link ScanListener#onNoRead}), not a
     * code. Named settings are SSI-only.
     *
     * @param values parameter to value
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException for an empty map or a value a parameter does not take
     * @throws NullPointerException for a null parameter or value
     * @throws IllegalStateException on an engine of another family
     */
    public void setParameters(java.util.Map<SsiParameter, Integer> values) throws ScanException {
        require("setParameters", FamilyProfile.Op.SET_PROPERTIES);
        session.setNamed(values);
    }

    /**
     * SSI: the engine's value of one parameter; see {@link #getParameters(SsiParameter...)}.
     *
     * @param p the parameter
     * @return its value, or -1 when the engine's answer left it out (the engine does not know it)
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public int getParameter(SsiParameter p) throws ScanException {
        Integer v = getParameters(p).get(p);
        return v == null ? -1 : v;
    }

    /**
     * SSI: the engine's values of parameters, asked for in one
     * {@code getProperties} (several only where one packet cannot hold the
     * numbers) and read from its PARAM_SEND answer, whichever prefix
     * notation the answer uses and over however many continuation packets.
     *
     * @param ps the parameters
     * @return parameter to value, in the order asked; a parameter the
     *     engine's answer left out (one it does not know) is missing
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException when no parameter is given
     * @throws IllegalStateException on an engine of another family
     */
    public java.util.Map<SsiParameter, Integer> getParameters(SsiParameter... ps) throws ScanException {
        require("getParameters", FamilyProfile.Op.GET_PROPERTIES);
        return session.getNamed(ps);
    }

    /**
     * SSI: turns symbologies on, in one command.
     *
     * @param symbologies enable parameters ({@link SsiParameter#isSymbology()}): {@code CODE_39}, {@code QR_CODE}, ...
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException for a parameter that is not a symbology enable
     * @throws IllegalStateException on an engine of another family
     */
    public void enableSymbologies(SsiParameter... symbologies) throws ScanException {
        require("enableSymbologies", FamilyProfile.Op.SET_PROPERTIES);
        session.enable(true, symbologies);
    }

    /**
     * SSI: turns symbologies off, in one command: their codes are not read.
     *
     * @param symbologies enable parameters ({@link SsiParameter#isSymbology()})
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException for a parameter that is not a symbology enable
     * @throws IllegalStateException on an engine of another family
     */
    public void disableSymbologies(SsiParameter... symbologies) throws ScanException {
        require("disableSymbologies", FamilyProfile.Op.SET_PROPERTIES);
        session.enable(false, symbologies);
    }

    /**
     * SSI: the decode session timeout ({@link SsiParameter#DECODE_SESSION_TIMEOUT}):
     * a trigger press that reads nothing ends after it.
     *
     * @param ms 500 to 9900, rounded to the nearest 100
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException out of range (nothing is sent)
     * @throws IllegalStateException on an engine of another family
     */
    public void setDecodeSessionTimeoutMillis(int ms) throws ScanException {
        require("setDecodeSessionTimeoutMillis", FamilyProfile.Op.SET_PROPERTIES);
        session.setMillis(SsiParameter.DECODE_SESSION_TIMEOUT, ms);
    }

    /**
     * SSI: how long the same code must be out of view before it is read
     * again in presentation and continuous modes
     * ({@link SsiParameter#SAME_SYMBOL_TIMEOUT}).
     *
     * @param ms 0 to 9900, rounded to the nearest 100
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException out of range (nothing is sent)
     * @throws IllegalStateException on an engine of another family
     */
    public void setSameSymbolTimeoutMillis(int ms) throws ScanException {
        require("setSameSymbolTimeoutMillis", FamilyProfile.Op.SET_PROPERTIES);
        session.setMillis(SsiParameter.SAME_SYMBOL_TIMEOUT, ms);
    }

    /**
     * SSI: AIM identifiers ({@code ]C0}, {@code ]E0}, ...) in front of every
     * code or none ({@link SsiParameter#TRANSMIT_CODE_ID} 1 or 0), with the
     * session's AIM prefix parsing switched where the engine's CMD_ACK ends.
     *
     * @param on true for AIM identifiers, false for none
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void setAimIdentifiers(boolean on) throws ScanException {
        setParameter(SsiParameter.TRANSMIT_CODE_ID, on ? 1 : 0);
    }

    /**
     * SSI: ECI designators and doubled backslashes in codes that hold an ECI
     * ({@link SsiParameter#ESCAPE_CHARACTERS} 1, with
     * {@link SsiParameter#TRANSMIT_CODE_ID} AIM, whose modifier tells those
     * codes apart), or none (escape characters 0: the engine does not send
     * such codes). {@link Barcode#getText()} follows.
     *
     * @param on true for the ECI protocol
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void setEciTransmission(boolean on) throws ScanException {
        java.util.Map<SsiParameter, Integer> values = new java.util.LinkedHashMap<>();
        values.put(SsiParameter.ESCAPE_CHARACTERS, on ? 1 : 0);
        if (on)
            values.put(SsiParameter.TRANSMIT_CODE_ID, 1);
        setParameters(values);
    }

    /**
     * SSI: decode data as DECODE_DATA packets or as bare codes
     * ({@link SsiParameter#DECODE_DATA_PACKET_FORMAT} 1 or 0), with the
     * session's reading switched where the engine's CMD_ACK ends.
     *
     * @param packets true for packets, false for bare codes
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void setDecodeDataPackets(boolean packets) throws ScanException {
        setParameter(SsiParameter.DECODE_DATA_PACKET_FORMAT, packets ? 1 : 0);
    }

    // ---- the engine's own events, readiness, reading modes -------------------------------

    /**
     * SSI: turns the chosen events on and every other off, permanently, in
     * one command: {@link EngineEvent.Kind#DECODE} (parameter F0 00),
     * {@link EngineEvent.Kind#BOOT_UP} (F0 02), and the parameter events
     * (F0 03), which come as one class: choosing any of
     * {@code PARAMETER_ENTRY_ERROR}, {@code PARAMETER_STORED},
     * {@code DEFAULTS_SET}, {@code NUMBER_EXPECTED} turns on all four. The
     * engine then sends EVENT packets, which go to
     * {@link ScanListener#onEngineEvent} in order with the codes.
     *
     * @param kinds the events to have; none: all off
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException for {@link EngineEvent.Kind#OTHER} (nothing is sent)
     * @throws IllegalStateException on an engine of another family
     */
    public void setEngineEvents(EngineEvent.Kind... kinds) throws ScanException {
        require("setEngineEvents", FamilyProfile.Op.SET_PROPERTIES);
        session.setEngineEvents(kinds);
    }

    /**
     * SSI: waits until the engine showed it is ready, for after
     * {@link #open} (the engine needs a moment after power-on before it
     * answers). Returns at once when a boot-up event came since the session
     * opened; else when one comes, or when the engine answers a parameter
     * request (PARAM_REQUEST of 9F, sent again each time the answer timeout
     * passes, for as long as the timeout lasts; not counted as timed out). The
     * boot-up event comes where it is turned on
     * ({@link #setEngineEvents}, permanent) and the session powered the
     * engine on.
     *
     * @param timeoutMillis how long to wait, more than 0
     * @throws ScanException TIMEOUT when neither came within the timeout (the
     *     message says what was waited for), CLOSED, NATIVE_FAILED,
     *     ON_READING_THREAD, INTERRUPTED
     * @throws IllegalArgumentException for a timeout of 0 or less
     * @throws IllegalStateException on an engine of another family
     */
    public void awaitReady(long timeoutMillis) throws ScanException {
        require("awaitReady", FamilyProfile.Op.GET_PROPERTIES);
        if (timeoutMillis <= 0)
            throw new IllegalArgumentException("awaitReady timeout must be positive: " + timeoutMillis);
        session.awaitReady(timeoutMillis);
    }

    /**
     * SSI: how the engine reads, in one call: the mode's trigger mode (8A)
     * and continuous read (F1 89), and, where the mode has a same-symbol
     * timeout and {@link #setRepeatSuppressionMillis} was called, that
     * timeout (89), sent permanently in one command and read back.
     *
     * @param mode {@link ReadMode#TRIGGER}, {@link ReadMode#PRESENTATION} or {@link ReadMode#CONTINUOUS}
     * @throws ScanException NOT_CONFIRMED when the values read back differ
     *     (the mode is then unknown: {@link #getReadMode()} is null), NAK
     *     (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws NullPointerException for a null mode
     * @throws IllegalStateException on an engine of another family
     */
    public void setReadMode(ReadMode mode) throws ScanException {
        require("setReadMode", FamilyProfile.Op.SET_PROPERTIES);
        session.setReadMode(java.util.Objects.requireNonNull(mode, "mode"));
    }

    /**
     * The reading mode as last set through {@link #setReadMode}; the session
     * does not ask the engine.
     *
     * @return the mode, or null while none was set (the engine reads as it was set before)
     */
    public ReadMode getReadMode() {
        return session.readMode();
    }

    /**
     * The same code read again within this window is delivered once: the
     * same data of the same symbology, counted from the time it was
     * delivered. In {@link ReadMode#PRESENTATION} and
     * {@link ReadMode#CONTINUOUS} the engine keeps the repeats out itself
     * (its same-symbol timeout, 89, set to the window in tenths of a
     * second, to the nearest); in {@link ReadMode#TRIGGER}, and on engines
     * of the other families, the session leaves them out and counts them
     * ({@link ScanCounters#getRepeatsSuppressed()}); while no mode was set
     * both do. The window holds across later {@link #setReadMode} calls.
     *
     * @param ms 0 (off: every code is delivered) to 9900
     * @throws ScanException when the engine's timeout is sent: NAK (with the
     *     cause), TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException out of range (nothing is sent)
     */
    public void setRepeatSuppressionMillis(int ms) throws ScanException {
        session.setRepeatWindow(ms);
    }

    /**
     * SSI: applies a profile: its settings stored permanently in as few
     * {@code setProperties} as whole pairs within a packet allow, in its
     * order, then read back; returns once every value read back is the
     * profile's. The session follows what it sets, as
     * {@link #setParameters(java.util.Map)} does.
     *
     * @param profile the settings ({@link ScanProfile#parse})
     * @throws ScanException NOT_CONFIRMED (a value read back differs, or the
     *     engine left one out), NAK, TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalArgumentException for a profile without settings (nothing is sent)
     * @throws IllegalStateException on an engine of another family
     */
    public void applyProfile(ScanProfile profile) throws ScanException {
        require("applyProfile", FamilyProfile.Op.SET_PROPERTIES);
        profile.applyTo(session.named());
    }

    /**
     * SSI: the engine's current values as a profile, which
     * {@link #applyProfile} takes back: the parameters named, or every
     * parameter of {@link SsiParameter} when none is. A parameter the engine
     * does not answer is left out; a value outside the table is kept as
     * {@code raw}.
     *
     * @param ps the parameters; none: all of them
     * @return the profile, in the order asked
     * @throws ScanException NAK, TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public ScanProfile readProfile(SsiParameter... ps) throws ScanException {
        require("readProfile", FamilyProfile.Op.GET_PROPERTIES);
        return ScanProfile.readFrom(session.named(), ps);
    }

    /**
     * SSI: SCAN_DISABLE ({@code lockTriggle}); the trigger reads nothing.
     * Waits for CMD_ACK.
     *
     * @throws ScanException NAK, TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void lockTrigger() throws ScanException {
        require("lockTrigger", FamilyProfile.Op.LOCK_TRIGGER);
        session.run(FamilyProfile.Op.LOCK_TRIGGER);
    }

    /**
     * SSI: SCAN_ENABLE ({@code unlockTriggle}). Waits for CMD_ACK.
     *
     * @throws ScanException NAK, TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void unlockTrigger() throws ScanException {
        require("unlockTrigger", FamilyProfile.Op.UNLOCK_TRIGGER);
        session.run(FamilyProfile.Op.UNLOCK_TRIGGER);
    }

    /**
     * SSI: the trigger mode parameter 8A, until power-off
     * ({@code setTriggerMode}). Waits for CMD_ACK.
     *
     * @param mode the value of parameter 8A (0 level, 8 host, ...)
     * @throws ScanException NAK, TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD
     * @throws IllegalStateException on an engine of another family
     */
    public void setTriggerMode(final int mode) throws ScanException {
        require("setTriggerMode", FamilyProfile.Op.SET_TRIGGER_MODE);
        session.run(FamilyProfile.Op.SET_TRIGGER_MODE, () -> ScanNative.setTriggerMode(mode));
    }

    // ---- the other families ----------------------------------------------------

    /**
     * Menu-command engines: one command text ({@code setHWProperties}). No answer.
     *
     * @param text the command text, 0 to 60 bytes
     * @throws ScanException NATIVE_FAILED (also for a longer text), CLOSED, INTERRUPTED
     * @throws IllegalStateException on an engine of another family
     */
    public void sendMenuCommand(byte[] text) throws ScanException {
        require("sendMenuCommand", FamilyProfile.Op.MENU_COMMAND);
        final byte[] t = text.clone();
        session.run(FamilyProfile.Op.MENU_COMMAND, () -> ScanNative.setHWProperties(t));
    }

    /**
     * DM30 engines: one command text ({@code setDM30Properties}). No answer.
     *
     * @param text the command text, 0 to 60 bytes
     * @throws ScanException NATIVE_FAILED (also for a longer text), CLOSED, INTERRUPTED
     * @throws IllegalStateException on an engine of another family
     */
    public void sendDm30Command(byte[] text) throws ScanException {
        require("sendDm30Command", FamilyProfile.Op.DM30_COMMAND);
        final byte[] t = text.clone();
        session.run(FamilyProfile.Op.DM30_COMMAND, () -> ScanNative.setDM30Properties(t));
    }

    /**
     * Menu-command and DM30 engines: the serial trigger ({@code triggerCmd}):
     * start or stop a read without the trigger line. No answer.
     *
     * @param start true starts a read, false stops it
     * @throws ScanException NATIVE_FAILED, CLOSED, INTERRUPTED
     * @throws IllegalStateException on an engine of another family than
     *     menu-command and DM30
     */
    public void softwareTrigger(final boolean start) throws ScanException {
        require("softwareTrigger", FamilyProfile.Op.SOFTWARE_TRIGGER);
        final int type = session.profile.triggerType;
        session.run(FamilyProfile.Op.SOFTWARE_TRIGGER, () -> ScanNative.triggerCmd(start ? 0 : 1, type));
    }

    /**
     * ESC-command engines: one option text ({@code setOptionParams}), then
     * Z2. No answer.
     *
     * @param text the option text, 0 to 255 bytes
     * @throws ScanException NATIVE_FAILED (also for a longer text), CLOSED, INTERRUPTED
     * @throws IllegalStateException on an engine of another family
     */
    public void setEscOptions(byte[] text) throws ScanException {
        require("setEscOptions", FamilyProfile.Op.ESC_OPTIONS);
        final byte[] t = text.clone();
        session.run(FamilyProfile.Op.ESC_OPTIONS, () -> ScanNative.setOptionParams(t));
    }

    /**
     * zdw engines: asks for the version ({@code doGetZdwVersion}, which takes
     * about two seconds) and returns the engine's answer without its line
     * end. The line that comes while it is owed is the answer, not a code.
     *
     * @return the version text
     * @throws ScanException TIMEOUT, CLOSED, NATIVE_FAILED, ON_READING_THREAD, INTERRUPTED
     * @throws IllegalStateException on an engine of another family
     */
    public String getZdwVersion() throws ScanException {
        require("getZdwVersion", FamilyProfile.Op.ZDW_VERSION);
        byte[] text = session.run(FamilyProfile.Op.ZDW_VERSION);
        return new String(text, java.nio.charset.StandardCharsets.ISO_8859_1);
    }

    /**
     * zdw engines: the host's acknowledgement {@code 04} ({@code doAckzdw}).
     * No answer.
     *
     * @throws ScanException NATIVE_FAILED, CLOSED, INTERRUPTED
     * @throws IllegalStateException on an engine of another family
     */
    public void acknowledgeZdw() throws ScanException {
        require("acknowledgeZdw", FamilyProfile.Op.ZDW_ACK);
        session.run(FamilyProfile.Op.ZDW_ACK);
    }

    // ---- the end -------------------------------------------------------------------

    /**
     * Ends the session: wakes every command that waits (they fail with
     * {@link ScanException.Reason#CLOSED}), waits a bounded time for a
     * callback running on another thread, closes the data port (which wakes
     * the reading thread), waits a bounded time for that thread, and gives
     * back the engine's power (off when no other session of the process
     * uses it). Idempotent; callable from any thread, a callback included,
     * where it returns at once. Concurrent calls all return once the session
     * is closed. No callback starts once close has begun. An interrupted
     * caller still waits its bounded time and keeps its interrupt flag.
     */
    @Override
    public void close() {
        session.close();
    }
}
