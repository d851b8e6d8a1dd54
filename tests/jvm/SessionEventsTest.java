import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;
import java.util.ArrayList;
import java.util.List;

import android.decode.Barcode;
import android.decode.EngineEvent;
import android.decode.EngineFamily;
import android.decode.ReadMode;
import android.decode.ScanException;
import android.decode.ScanSession;
import android.decode.SsiParameter;
import sim.DevSim;
import sim.SimEngine;

/**
 * The engine's own events, awaitReady and the reading modes against the
 * simulated engine: each kind of event delivered in order with the codes
 * (also raw, also resent), the wait for a booting engine with and without
 * its boot-up event, and each reading mode with repeats in and out of the
 * window.
 */
public final class SessionEventsTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("events: each kind in order with the codes, counted; raw; resent once; all off", SessionEventsTest::events);
        group("awaitReady: the boot-up event ends the wait, the probe was ignored while booting", SessionEventsTest::bootEvent);
        group("awaitReady without events: the first answer; TIMEOUT within its time", SessionEventsTest::probe);
        group("reading modes: a code per press, codes without a press, codes while held", SessionEventsTest::modes);
        group("repeat suppression by the session in trigger mode: data and symbology, window, off", SessionEventsTest::hostRepeats);
        group("pty: repeats inside and outside the window; a mode the engine does not keep", SessionEventsTest::onPty);
        check.finish();
    }

    /** Hears events as well as codes and errors, all in one queue. */
    static final class Heard extends Events {
        @Override
        public void onEngineEvent(EngineEvent event) {
            queue.add(event);
        }

        /** What came within ms, as text: "code X", "event KIND", "error R". */
        List<String> drain(long ms) throws InterruptedException {
            List<String> out = new ArrayList<>();
            Object o;
            while ((o = next(ms)) != null)
                out.add(o instanceof Barcode ? "code " + text((Barcode) o)
                        : o instanceof EngineEvent ? "event " + ((EngineEvent) o).getKind() : "error " + ((ScanException) o).getReason());
            return out;
        }
    }

    static ScanSession openWith(Heard ev, String barcodes) throws Exception {
        ScanSession s = open(EngineFamily.SSI, ev);
        s.restoreDefaults();
        SimEngine.set("SCANSIM_BARCODES", barcodes);
        return s;
    }

    /** An SSI session on an engine that boots for bootMs after power-on. */
    static ScanSession openBooting(Heard ev, int bootMs) throws ScanException {
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", "ssi");
        SimEngine.set("SCANSIM_BOOT_MS", String.valueOf(bootMs));
        return ScanSession.open(EngineFamily.SSI, port, 9600, ev);
    }

    static void events() throws Exception {
        Heard ev = new Heard();
        ScanSession s = openWith(ev, "code_128:ONE,code_128:TWO,code_128:THREE");
        ev.drain(100);
        s.setEngineEvents(EngineEvent.Kind.DECODE, EngineEvent.Kind.PARAMETER_STORED);
        check.equal(1, s.getParameter(SsiParameter.DECODE_EVENT), "decode event reads back on");
        check.equal(1, s.getParameter(SsiParameter.PARAMETER_EVENT), "parameter event reads back on (any parameter kind turns the class on)");
        check.equal(0, s.getParameter(SsiParameter.BOOT_UP_EVENT), "boot-up event reads back off");
        s.pressTrigger();
        List<String> heard = ev.drain(300);
        s.releaseTrigger();
        check.equal("[event PARAMETER_STORED, code ONE, event DECODE]", heard.toString(),
                "the setting stored, then the code and its decode event, in order");
        s.setDecodeDataPackets(false);
        s.pressTrigger();
        heard = ev.drain(300);
        s.releaseTrigger();
        check.equal("[event PARAMETER_STORED, code TWO, event DECODE]", heard.toString(), "raw decode data: events still come");
        s.setDecodeDataPackets(true);
        check.equal("[event PARAMETER_STORED]", ev.drain(100).toString(), "each setting the engine took");
        // the host's next CMD_ACK (the one for the event after the code) is lost: the engine resends the event
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "200");
        long repeats = s.getCounters().getRepeatsDropped();
        SimEngine.set("SCANSIM_FAULT_IGNORE_ACK", String.valueOf(SimEngine.count("host_ack") + 2));
        s.pressTrigger();
        heard = ev.drain(700);
        s.releaseTrigger();
        check.equal("[code THREE, event DECODE]", heard.toString(), "a resent event is delivered once");
        check.equal(repeats + 1, s.getCounters().getRepeatsDropped(), "its resend was a repeat dropped");
        s.restoreDefaults();
        heard = ev.drain(300);
        check.equal("[event DEFAULTS_SET]", heard.toString(), "defaults set");
        s.setEngineEvents();
        check.equal("[]", ev.drain(200).toString(), "all off: the defaults had them off, nothing stored is reported");
        check.equal(7L, s.getCounters().getEngineEvents(), "seven events counted");
        check.equal(0L, s.getCounters().getPartialsGivenUp(), "no code given up for an event");
        closeBounded(s);
    }

    static void bootEvent() throws Exception {
        Heard ev = new Heard();
        ScanSession s = openWith(ev, "SCANSIM-0001");
        s.setEngineEvents(EngineEvent.Kind.BOOT_UP);
        closeBounded(s);
        s = openBooting(ev, 400);
        s.setAnswerTimeoutMillis(1000);
        long t0 = System.nanoTime();
        s.awaitReady(3000);
        long ms = (System.nanoTime() - t0) / 1_000_000;
        check.that(ms >= 350 && ms < 900, "ready at the boot-up event, not at the probe's timeout: " + ms + " ms");
        check.equal("[event BOOT_UP]", ev.drain(100).toString(), "the listener heard it too");
        check.that(SimEngine.transcript().contains("ignored: the engine is still booting"),
                "the probe sent meanwhile was ignored by the booting engine");
        t0 = System.nanoTime();
        s.awaitReady(3000);
        check.that((System.nanoTime() - t0) / 1_000_000 < 50, "asked again: at once");
        // the request the booting engine ignored is owed nothing: the next one takes its own answer
        t0 = System.nanoTime();
        check.equal(1, s.getParameter(SsiParameter.BOOT_UP_EVENT), "a request right after: the boot-up event is on");
        ms = (System.nanoTime() - t0) / 1_000_000;
        check.that(ms < 500, "at once, not after an answer timeout: " + ms + " ms");
        check.equal(0L, s.getCounters().getAnswersLate(), "no answer taken for the ignored request");
        s.setEngineEvents();
        closeBounded(s);
    }

    static void probe() throws Exception {
        Heard ev = new Heard();
        ScanSession s = openBooting(ev, 400);
        s.setAnswerTimeoutMillis(150);
        long t0 = System.nanoTime();
        s.awaitReady(3000);
        long ms = (System.nanoTime() - t0) / 1_000_000;
        check.that(ms >= 350 && ms < 1000, "ready at the first answer after the boot: " + ms + " ms");
        check.equal("[]", ev.drain(100).toString(), "no event: boot-up events are off");
        closeBounded(s);

        s = openBooting(ev, 5000);
        t0 = System.nanoTime();
        ScanException e = null;
        try {
            s.awaitReady(700); // answer timeout 1000, resends 2: a command would take 3 s
        } catch (ScanException x) {
            e = x;
        }
        ms = (System.nanoTime() - t0) / 1_000_000;
        check.equal(ScanException.Reason.TIMEOUT, e == null ? null : e.getReason(), "TIMEOUT");
        check.that(ms >= 650 && ms < 1000, "within its own timeout, not after a command's resends: " + ms + " ms");
        check.equal(0L, s.getCounters().getCommandsTimedOut(), "not counted as a command timed out");
        String m = e == null ? "" : e.getMessage();
        check.that(m.contains("boot-up event") && m.contains("parameter request"), "the message says what was waited for: " + m);
        closeBounded(s);
    }

    static void modes() throws Exception {
        Heard ev = new Heard();
        ScanSession s = openWith(ev, "code_128:ONE,code_128:TWO");
        check.equal(null, s.getReadMode(), "no mode before one is set");
        s.setReadMode(ReadMode.TRIGGER);
        check.equal(ReadMode.TRIGGER, s.getReadMode(), "trigger mode");
        check.equal(0, s.getParameter(SsiParameter.TRIGGER_MODE), "8A level");
        s.pressTrigger();
        check.equal("[code ONE]", ev.drain(400).toString(), "a code per press: none more while held");
        s.releaseTrigger();
        s.pressTrigger();
        check.equal("[code TWO]", ev.drain(300).toString(), "the next press, the next code");
        s.releaseTrigger();

        SimEngine.set("SCANSIM_BARCODES", "qr_code:HELLO");
        s.setRepeatSuppressionMillis(500);
        long t0 = System.nanoTime();
        s.setReadMode(ReadMode.PRESENTATION);
        check.equal(5, s.getParameter(SsiParameter.SAME_SYMBOL_TIMEOUT), "the window went to the engine: 89 = 5");
        List<Long> at = codesFor(ev, t0, 1300, "HELLO");
        check.that(NamedSettingsTest.spaced(at, 450), "presentation: without a press, again only after 0.5 s: at " + at + " ms");

        s.setReadMode(ReadMode.CONTINUOUS);
        ev.drain(100);
        check.equal(1, s.getParameter(SsiParameter.CONTINUOUS_BAR_CODE_READ), "F1 89 on");
        check.equal(0, s.getParameter(SsiParameter.TRIGGER_MODE), "8A level");
        s.pressTrigger();
        at = codesFor(ev, System.nanoTime(), 1300, "HELLO");
        s.releaseTrigger();
        check.that(NamedSettingsTest.spaced(at, 450), "continuous: held, again only after 0.5 s: at " + at + " ms");
        check.equal("[]", ev.drain(600).toString(), "released: no more");
        check.equal(0L, s.getCounters().getRepeatsSuppressed(), "the engine kept the repeats out, not the session");
        closeBounded(s);
    }

    /** Codes until ms after t0, each want; when each was read (its time stamp), since t0. */
    static List<Long> codesFor(Heard ev, long t0, long ms, String want) throws InterruptedException {
        List<Long> at = new ArrayList<>();
        Object o;
        while ((o = ev.next(Math.max(1, ms - (System.nanoTime() - t0) / 1_000_000))) != null) {
            Barcode b = (Barcode) o;
            check.equal(want, text(b), "a code");
            at.add((b.getTimestampNanos() - t0) / 1_000_000);
        }
        return at;
    }

    static void hostRepeats() throws Exception {
        Heard ev = new Heard();
        ScanSession s = openWith(ev, "code_128:SAME,code_128:SAME,code_39:SAME,code_128:SAME,code_128:SAME");
        s.setReadMode(ReadMode.TRIGGER);
        s.setRepeatSuppressionMillis(2000);
        List<String> heard = new ArrayList<>();
        for (int i = 0; i < 3; ++i) {
            s.pressTrigger();
            heard.addAll(ev.drain(150));
            s.releaseTrigger();
        }
        check.equal("[code SAME, code SAME]", heard.toString(), "the second press within the window is left out; another symbology is not");
        check.equal(1L, s.getCounters().getRepeatsSuppressed(), "counted on its own");
        s.setRepeatSuppressionMillis(0);
        heard.clear();
        for (int i = 0; i < 2; ++i) {
            s.pressTrigger();
            heard.addAll(ev.drain(150));
            s.releaseTrigger();
        }
        check.equal("[code SAME, code SAME]", heard.toString(), "off: every code");
        closeBounded(s);
    }

    /**
     * Answers, in turn, the session's next frames with these opcodes on the
     * command port (wake bytes and the session's own acknowledgements
     * skipped), writing each answer into the pty.
     */
    static Thread answerFrames(int[] opcodes, byte[][] answers) {
        int[] pos = {DevSim.ttyBytes().length};
        Thread t = new Thread(() -> {
            for (int i = 0; i < opcodes.length; ++i) {
                final int want = opcodes[i];
                try {
                    if (!waitFor(3000, () -> nextFrame(pos, want)))
                        return;
                    Thread.sleep(5);
                } catch (InterruptedException e) {
                    return;
                }
                DevSim.ptyWrite(answers[i]);
            }
        }, "answers");
        t.start();
        return t;
    }

    /** Moves pos past the next whole frame with opcode want; false when none came yet. */
    static boolean nextFrame(int[] pos, int want) {
        byte[] b = DevSim.ttyBytes();
        int p = pos[0];
        while (p < b.length) {
            if (b[p] == 0) {
                ++p;
                continue;
            }
            int whole = (b[p] & 0xFF) + 2;
            if (p + whole > b.length || p + 1 >= b.length)
                return false;
            p += whole;
            pos[0] = p;
            if ((b[p - whole + 1] & 0xFF) == want)
                return true;
        }
        return false;
    }

    static byte[] paramAnswer(int... pairs) {
        int[] data = new int[pairs.length + 1];
        data[0] = 0xFF; // no beep
        System.arraycopy(pairs, 0, data, 1, pairs.length);
        return Ssi.packet(0xC6, 0, data);
    }


    static void onPty() throws Exception {
        Heard ev = new Heard();
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        byte[] ack = Ssi.packet(0xD0, 0);
        Thread t = answerFrames(new int[] {0xC6, 0xC7}, new byte[][] {ack, paramAnswer(0x8A, 0x00, 0xF1, 0x89, 0x00)});
        s.setReadMode(ReadMode.TRIGGER);
        t.join();
        s.setRepeatSuppressionMillis(300); // trigger mode: the session's own window, nothing sent
        long t0 = System.nanoTime();
        DevSim.ptyWrite(Ssi.decode(0, 0x03, "SAME"));
        Thread.sleep(100);
        DevSim.ptyWrite(Ssi.decode(0, 0x03, "SAME"));          // 100 ms later: a repeat
        Thread.sleep(Math.max(0, 450 - (System.nanoTime() - t0) / 1_000_000));
        DevSim.ptyWrite(Ssi.decode(0, 0x03, "SAME"));          // 450 ms after the first: new
        DevSim.ptyWrite(Ssi.decode(0, 0x01, "SAME"));          // the same data as Code 39: new
        List<String> heard = ev.drain(300);
        check.equal("[code SAME, code SAME, code SAME]", heard.toString(), "inside the window dropped, outside and another symbology delivered");
        check.equal(1L, s.getCounters().getRepeatsSuppressed(), "one suppressed");

        // the engine keeps trigger mode host whatever it is told
        t = answerFrames(new int[] {0xC6, 0xC7}, new byte[][] {ack, paramAnswer(0x8A, 0x08, 0xF1, 0x89, 0x00, 0x89, 0x03)});
        ScanException e = null;
        try {
            s.setReadMode(ReadMode.PRESENTATION);
        } catch (ScanException x) {
            e = x;
        }
        t.join();
        check.equal(ScanException.Reason.NOT_CONFIRMED, e == null ? null : e.getReason(), "NOT_CONFIRMED");
        check.equal("setReadMode: TRIGGER_MODE sent 7, read back 8", e == null ? null : e.getMessage(), "naming what differs");
        check.equal(null, s.getReadMode(), "the mode is unknown");
        closeBounded(s);
        DevSim.ptyClose();
    }
}
