import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;
import java.io.File;
import java.io.FileReader;
import java.io.FileWriter;
import java.io.Reader;
import java.io.StringReader;
import java.io.Writer;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanProfile;
import android.decode.ScanSession;
import android.decode.SsiParameter;
import sim.DevSim;
import sim.SimEngine;

/**
 * Profiles through a session and the simulated engine: every parameter of
 * the table changed through a file, in the fewest commands, and read back
 * equal; the engine's settings right after restoreDefaults() read as a
 * profile that applies again (beeper volume 8 included); a profile without
 * settings and a profile on another family refused with nothing sent.
 */
public final class ProfileSessionTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("every parameter of the table through a file and the engine, in the fewest commands", ProfileSessionTest::everyParameter);
        group("the settings right after restoreDefaults() read as a profile and applied again", ProfileSessionTest::afterDefaults);
        group("refused with nothing sent: a profile without settings, an engine of another family", ProfileSessionTest::refused);
        group("an engine whose values read back differ: NOT_CONFIRMED, naming each", ProfileSessionTest::notConfirmed);
        check.finish();
    }

    /** A value the parameter takes other than now: its last named value or its largest but one, else its first or smallest. */
    static int other(SsiParameter p, int now) {
        List<Integer> takes = new ArrayList<>(p.getChoices().keySet());
        int a = takes.isEmpty() ? p.getMax() - 1 : takes.get(takes.size() - 1);
        int b = takes.isEmpty() ? p.getMin() : takes.get(0);
        return a != now ? a : b;
    }

    static int bytes(Iterable<SsiParameter> ps, int perValue) {
        int n = 0;
        for (SsiParameter p : ps)
            n += p.getNumber().length + perValue;
        return n;
    }

    static void everyParameter() throws Exception {
        ScanSession s = open(EngineFamily.SSI, new Events());
        s.restoreDefaults();
        ScanProfile before = s.readProfile();
        check.equal(SsiParameter.values().length, before.getValues().size(), "the engine answers every parameter of the table");

        Map<SsiParameter, Integer> changed = new LinkedHashMap<>();
        for (SsiParameter p : SsiParameter.values()) {
            // decode data stays in packets: the session reads the engine's answers in either mode, but codes not
            int now = before.getValues().get(p);
            changed.put(p, p == SsiParameter.DECODE_DATA_PACKET_FORMAT ? now : other(p, now));
        }
        File file = File.createTempFile("profile", ".txt");
        file.deleteOnExit();
        try (Writer w = new FileWriter(file)) {
            w.write("# every parameter, changed\n");
            for (Map.Entry<SsiParameter, Integer> e : changed.entrySet())
                w.write(e.getKey().name().toLowerCase(java.util.Locale.ROOT) + " = " + e.getValue() + "\n");
        }
        ScanProfile profile;
        try (Reader r = new FileReader(file)) {
            profile = ScanProfile.parse(r);
        }
        check.equal(changed, profile.getValues(), "the file parsed as written");

        long commands = SimEngine.count("commands");
        s.applyProfile(profile);
        int pairs = bytes(changed.keySet(), 1);
        int numbers = bytes(changed.keySet(), 0);
        long fewest = (pairs + 249) / 250 + (numbers + 249) / 250;
        check.equal(fewest, SimEngine.count("commands") - commands,
                "sent and read back in the fewest commands: " + pairs + " bytes of pairs, " + numbers + " of numbers");
        ScanProfile after = s.readProfile();
        check.equal(profile, after, "the engine's profile is the file's");
        check.equal(profile.toString(), ScanProfile.parse(new StringReader(after.toString())).toString(),
                "its text the same");
        int differ = 0;
        for (SsiParameter p : SsiParameter.values())
            if (!before.getValues().get(p).equals(after.getValues().get(p)))
                differ++;
        check.equal(SsiParameter.values().length - 1, differ, "every parameter but the packet format changed");
        s.restoreDefaults();
        closeBounded(s);
    }

    static void afterDefaults() throws Exception {
        ScanSession s = open(EngineFamily.SSI, new Events());
        s.restoreDefaults();
        ScanProfile defaults = s.readProfile();
        check.equal(8, defaults.getValues().get(SsiParameter.BEEPER_VOLUME), "the library's defaults set beeper volume 8");
        check.that(defaults.isRaw(SsiParameter.BEEPER_VOLUME), "kept as raw: the table gives 0 to 2");
        String text = defaults.toString();
        check.that(text.contains("\nbeeper_volume = raw 8  # "), "written as raw 8:\n" + text);
        ScanProfile back = ScanProfile.parse(new StringReader(text));
        check.equal(defaults, back, "the text reads back equal");

        Map<SsiParameter, Integer> elsewhere = new LinkedHashMap<>();
        elsewhere.put(SsiParameter.BEEPER_VOLUME, 0);
        elsewhere.put(SsiParameter.TRIGGER_MODE, 0);
        elsewhere.put(SsiParameter.DECODE_SESSION_TIMEOUT, 99);
        s.setParameters(elsewhere);
        s.applyProfile(back);
        check.equal(defaults, s.readProfile(), "applied to an engine set otherwise, the defaults' profile holds");
        check.equal(8, s.getParameter(SsiParameter.BEEPER_VOLUME), "beeper volume 8 again");
        closeBounded(s);
    }

    static void notConfirmed() throws Exception {
        // the rig answers as the engine: CMD_ACK to the settings, then a
        // PARAM_SEND with the trigger mode otherwise and no Code 39
        ScanSession s = ScanSession.open(EngineFamily.SSI, DevSim.ptyOpen(), 9600, new Events());
        ScanProfile p = ScanProfile.parse(new StringReader("trigger_mode = host\ncode_39 = off\ncode_128 = on\n"));
        Thread t = answerWrites(Ssi.packet(0xD0, 0), new byte[0],
                Ssi.packet(0xC6, 0, 0xFF, 0x8A, 0x00, 0x08, 0x01));
        ScanException.Reason reason = null;
        String msg = null;
        try {
            s.applyProfile(p);
        } catch (ScanException e) {
            reason = e.getReason();
            msg = e.getMessage();
        }
        t.join(3000);
        check.equal(ScanException.Reason.NOT_CONFIRMED, reason, "not confirmed");
        check.equal("the engine's values read back differ from the profile: trigger_mode is 0, not 8; code_39 not answered",
                msg, "each difference named");
        closeBounded(s);
    }

    static void refused() throws Exception {
        ScanSession s = open(EngineFamily.SSI, new Events());
        long commands = SimEngine.count("commands");
        String msg = null;
        try {
            s.applyProfile(ScanProfile.parse(new StringReader("# nothing\n")));
        } catch (IllegalArgumentException e) {
            msg = e.getMessage();
        }
        check.equal("the profile holds no setting", msg, "a profile without settings");
        check.equal(commands, SimEngine.count("commands"), "nothing was sent");
        closeBounded(s);

        ScanSession esc = open(EngineFamily.ESC, new Events());
        try {
            esc.applyProfile(ScanProfile.parse(new StringReader("code_39 = on\n")));
            msg = null;
        } catch (IllegalStateException e) {
            msg = e.getMessage();
        }
        check.equal("applyProfile is not an operation of ESC engines", msg, "profiles are SSI-only");
        try {
            esc.readProfile();
            msg = null;
        } catch (IllegalStateException e) {
            msg = e.getMessage();
        }
        check.equal("readProfile is not an operation of ESC engines", msg, "reading one too");
        check.equal(commands, SimEngine.count("commands"), "nothing was sent");
        closeBounded(esc);
    }
}
