package android.decode;

import static rig.Bytes.ascii;
import static rig.Check.check;

import rig.Devices;

import java.nio.charset.StandardCharsets;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

import sim.DevSim;
import sim.SimEngine;

/**
 * One row per family profile, checked against the simulated engine of that
 * family (devsim and the engine preloaded): the framing and core read its
 * codes after the defaults, the serial trigger's type starts a read, and
 * every command of the row keeps its answer contract (what the call
 * returns, with no answer left over or missing); a command the row lacks is
 * refused. The counters count every command sent.
 */
public final class FamilyProfileTest {
    interface Call {
        Object run(ScanSession s) throws Exception;
    }

    /** How the facade sends each command; the defaults of every family go through restoreDefaults. */
    static Call callOf(FamilyProfile.Op op) {
        switch (op) {
            case SET_PROPERTIES: return s -> { s.setParameters(new byte[] {(byte) 0x8A, 0x00}); return null; };
            case GET_PROPERTIES: return s -> s.getParameters(new byte[] {(byte) 0x8A});
            case LOCK_TRIGGER: return s -> { s.lockTrigger(); return null; };
            case UNLOCK_TRIGGER: return s -> { s.unlockTrigger(); return null; };
            case SET_TRIGGER_MODE: return s -> { s.setTriggerMode(0); return null; };
            case MENU_COMMAND: return s -> { s.sendMenuCommand(ascii("TRGSTO10000")); return null; };
            case DM30_COMMAND: return s -> { s.sendDm30Command(ascii("0218011")); return null; };
            case SOFTWARE_TRIGGER: return s -> { s.softwareTrigger(false); return null; };
            case ESC_OPTIONS: return s -> { s.setEscOptions(ascii("Z2")); return null; };
            case ZDW_VERSION: return s -> s.getZdwVersion();
            case ZDW_ACK: return s -> { s.acknowledgeZdw(); return null; };
            default: return s -> { s.restoreDefaults(); return null; };
        }
    }

    static final class Codes implements ScanListener {
        final LinkedBlockingQueue<Barcode> codes = new LinkedBlockingQueue<>();

        @Override
        public void onBarcode(Barcode b) {
            codes.add(b);
        }

        @Override
        public void onError(ScanException e) {
            System.out.println("  (onError " + e.getReason() + ")");
        }

        String next() throws InterruptedException {
            Barcode b = codes.poll(3, TimeUnit.SECONDS);
            return b == null ? null : new String(b.getData(), StandardCharsets.ISO_8859_1);
        }
    }

    public static void main(String[] args) throws Exception {
        DevSim.load();
        String port = SimEngine.dataPort();
        for (EngineFamily f : EngineFamily.values())
            row(f, port);
        check.finish();
    }

    static void row(EngineFamily f, String port) throws Exception {
        FamilyProfile p = FamilyProfile.of(f);
        System.out.println("== " + f + ": " + p.core + ", framing " + Link.hex(p.prefix(), 0, p.prefix().length) + " / "
                + Link.hex(p.suffix(), 0, p.suffix().length) + ", trigger type " + p.triggerType + ", defaults " + p.defaults);
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", f.name().toLowerCase());
        Codes ev = new Codes();
        ScanSession s = ScanSession.open(f, port, 9600, ev);
        try {
            int sent = 0;
            if (p.defaults != null) {
                long before = SimEngine.count("commands");
                s.restoreDefaults();
                ++sent;
                check.that(SimEngine.count("commands") > before, f + ": restoreDefaults (" + p.defaults.nativeName + ") reached the engine");
            }
            s.pressTrigger();
            String first = ev.next();
            s.releaseTrigger();
            check.that("4006381333931".equals(first), f + ": the profile's core and framing read the engine's code: " + first);
            if (p.triggerType >= 0) {
                s.softwareTrigger(true);
                ++sent;
                String second = ev.next();
                s.softwareTrigger(false);
                ++sent;
                check.that("SCANSIM-0001".equals(second), f + ": the serial trigger of type " + p.triggerType + " reads: " + second);
            }
            for (FamilyProfile.Op op : FamilyProfile.Op.values()) {
                boolean isDefaults = op.name().endsWith("DEFAULTS") || op == FamilyProfile.Op.DEFAULT_SET;
                if (!p.has(op)) {
                    if (isDefaults)
                        continue; // restoreDefaults is every family's; its row says which native
                    try {
                        callOf(op).run(s);
                        check.that(false, f + ": " + op + " is refused");
                    } catch (IllegalStateException refused) {
                        check.that(true, f + ": " + op + " is refused");
                    }
                    continue;
                }
                if (op == p.defaults)
                    continue; // sent above
                int before = Devices.ttyWrites();
                Object got = callOf(op).run(s);
                ++sent;
                ScanCounters c = s.getCounters();
                boolean contract;
                switch (op.answer) {
                    case PARAMS:
                        contract = got instanceof byte[] && ((byte[]) got).length == 2 && ((byte[]) got)[0] == (byte) 0x8A;
                        break;
                    case TEXT:
                        contract = "SCANSIM 1.0".equals(got);
                        break;
                    default:
                        contract = got == null;
                }
                check.that(contract && Devices.ttyWrites() > before,
                        f + ": " + op.nativeName + " waits for " + op.answer + " x" + op.answersPerSend + " and returns " + got);
                check.that(c.getAnswersUnowed() == 0 && c.getAnswersWrittenOff() == 0 && c.getCommandsTimedOut() == 0,
                        f + ": " + op.nativeName + ": no answer left over or missing");
            }
            if (p.defaults != null && p.defaults.answer != Answer.NONE) {
                s.restoreDefaults(); // again, now that the engine is set: every answer it owes is taken
                ++sent;
                Thread.sleep(100);
                ScanCounters c = s.getCounters();
                check.that(c.getAnswersUnowed() == 0, f + ": " + p.defaults.nativeName + " owes " + p.defaults.answersPerSend
                        + " answers per send: none left over");
            }
            check.that(s.getCounters().getCommandsSent() == sent, f + ": " + sent + " commands counted as sent: "
                    + s.getCounters().getCommandsSent());
        } finally {
            s.close();
        }
    }
}
