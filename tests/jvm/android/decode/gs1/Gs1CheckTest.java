package android.decode.gs1;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import android.decode.gs1.Gs1Error.Rule;

import java.util.HashSet;
import java.util.Set;

/**
 * Every check the AI table may name, each with a value it passes and one it
 * fails on that check alone; then the coupon values field by field and the
 * padding of CSET 64 values.
 */
public final class Gs1CheckTest {
    public static void main(String[] args) {
        everyCheck();
        coupons();
        padding();
        check.finish();
    }

    /** One error on its AI by the rule given, or none where rule is null. */
    static void verdict(String text, Rule rule) {
        Gs1Data d = Gs1Data.parseBracketed(text, Gs1Test.NOW);
        String got = Gs1Test.faults(d.getErrors());
        String ai = text.substring(1, text.indexOf(')'));
        boolean ok = rule == null ? got.isEmpty() : got.startsWith(rule + " " + ai + " ") && !got.contains(";");
        check.that(ok, text + (rule == null ? " valid" : " fails " + rule) + (ok ? "" : ": got <" + got + ">"));
    }

    /** An all-digit (8014) value whose check-character pair is digits too: it fails on hasnondigit alone. */
    static String digitsOnlyMudi() {
        for (long n = 1234567; ; ++n) {
            String v = String.valueOf(n);
            String pair = Gs1Checks.pairOf(v, 0, v.length());
            if (Gs1Checks.isDigit(pair.charAt(0)) && Gs1Checks.isDigit(pair.charAt(1)))
                return v + pair;
        }
    }

    static void everyCheck() {
        System.out.println("== each check: a value it passes, one it fails alone");
        // check, a valid element string, one invalid by that check alone (null: the check has no list at
        // hand, or no AI lets it fail alone), the rule of that error
        Object[][] rows = {
            {Gs1Check.CSUM, "(01)09501101530003", "(01)09501101530004", Rule.CHECK_DIGIT},
            {Gs1Check.CSUMALPHA, "(8013)1987654Ad4X4bL5ttr2310c2K", "(8013)1987654Ad4X4bL5ttr2310c2L", Rule.CHECK_DIGIT},
            {Gs1Check.GCPPOS1, "(401)1234ABC", "(401)12X4ABC", Rule.VALUE},
            {Gs1Check.GCPPOS2, "(01)09501101530003", null, null},
            {Gs1Check.YYMMD0, "(11)990800", "(11)991300", Rule.DATE},
            {Gs1Check.YYMMDD, "(4326)201231", "(4326)201200", Rule.DATE},
            {Gs1Check.YYYYMMDD, "(7250)19960229", "(7250)19900229", Rule.DATE},
            {Gs1Check.HHMI, "(4324)2607011230", "(4324)2607012460", Rule.DATE},
            {Gs1Check.HH, "(8008)26070123", "(8008)26070124", Rule.DATE},
            {Gs1Check.MI, "(8008)2607012359", "(8008)2607012360", Rule.DATE},
            {Gs1Check.SS, "(8008)260701235959", "(8008)260701235960", Rule.DATE},
            {Gs1Check.YESNO, "(4321)1", "(4321)2", Rule.VALUE},
            {Gs1Check.ZERO, "(8003)01234567890128", "(8003)11234567890128", Rule.VALUE},
            {Gs1Check.WINDING, "(8001)12345678912390", "(8001)12345678912320", Rule.VALUE},
            {Gs1Check.ISO5218, "(7252)9", "(7252)3", Rule.VALUE},
            {Gs1Check.HYPHEN, "(4330)000123-", "(4330)000123+", Rule.VALUE},
            {Gs1Check.NONZERO, "(8001)12345678912310", "(8001)12340000012310", Rule.VALUE},
            {Gs1Check.NOZEROPREFIX, "(8011)12", "(8011)012", Rule.VALUE},
            {Gs1Check.HASNONDIGIT, "(8014)1987654Ad4X4bL5ttr2310c2K", "(8014)" + digitsOnlyMudi(), Rule.VALUE},
            {Gs1Check.PIECEOFTOTAL, "(8006)095011015300030202", "(8006)095011015300030302", Rule.VALUE},
            {Gs1Check.PCENC, "(4300)AB%20C", "(4300)AB%2G", Rule.VALUE},
            {Gs1Check.LATITUDE, "(4309)18000000003600000000", "(4309)18000000013600000000", Rule.VALUE},
            {Gs1Check.LONGITUDE, "(4309)00000000003600000000", "(4309)00000000003600000001", Rule.VALUE},
            {Gs1Check.MEDIATYPE, "(7241)80", "(7241)11", Rule.VALUE},
            {Gs1Check.IMPORTERIDX, "(7040)1AB_", "(7040)1AB!", Rule.VALUE},
            {Gs1Check.POSINSEQSLASH, "(7258)1/2", "(7258)3/2", Rule.VALUE},
            {Gs1Check.IBAN, "(8007)GB82WEST12345698765432", "(8007)GB82WEST12345698765433", Rule.VALUE},
            {Gs1Check.COUPONCODE, "(8110)012345612345615110123", "(8110)946324864999", Rule.VALUE},
            {Gs1Check.COUPONPOSOFFER, "(8112)001234561234560123456", "(8112)3", Rule.VALUE},
            {Gs1Check.ISO3166ALPHA2, "(4307)DE", "(4307)De", Rule.VALUE},
            {Gs1Check.ISO3166, "(422)276", null, null},
            {Gs1Check.ISO3166999, "(7030)999AB", null, null},
            {Gs1Check.ISO4217, "(3912)978199", null, null},
            {Gs1Check.PACKAGETYPE, "(7041)BX", null, null},
        };
        Set<Gs1Check> seen = new HashSet<Gs1Check>();
        for (Object[] r : rows) {
            Gs1Check c = (Gs1Check) r[0];
            seen.add(c);
            verdict((String) r[1], null);
            if (r[2] != null)
                verdict((String) r[2], (Rule) r[3]);
            else if (!c.listMissing)
                check.that(c == Gs1Check.GCPPOS2, c.id + ": a check with its facts at hand has a failing row");
        }
        // no AI lets gcppos2 fail alone (its values are digits): a component of its own
        Gs1Ai x = new Gs1Ai("99", "99", null, "X..10{gcppos2}",
                            new Gs1Ai.Component[] {new Gs1Ai.Component('X', 1, 10, false, Gs1Check.GCPPOS2)},
                            0, null, null, null, null, null, null, false, false);
        check.that(Gs1Checks.value(new Gs1Parser(Gs1Test.NOW), x, "A1234", 0, 5)
              && !Gs1Checks.value(new Gs1Parser(Gs1Test.NOW), x, "AB234", 0, 5), "gcppos2: 4 digits from the second");
        for (Gs1Check c : Gs1Check.values())
            check.that(seen.contains(c), c.id + " has its rows");
    }

    static void coupons() {
        System.out.println("== coupon values field by field");
        // (8110): prefix length digit 0 (6 digits), offer code, save value (1 digit), requirement (1 digit),
        // requirement code, family code, then optional fields in ascending order
        String head = "0123456123456" + "15" + "11" + "0" + "123";
        Object[][] rows = {
            {head + "1" + "0" + "12" + "9" + "456" + "9", null},     // a second purchase, no prefix of its own
            {head + "1" + "1" + "12" + "0" + "456" + "0654321", null}, // ... with one
            {head + "2" + "13" + "1" + "789" + "9" + "3" + "271231" + "4" + "270101", null},
            {head + "5" + "3" + "123456789" + "6" + "1" + "1234567" + "9" + "5" + "2" + "7" + "1", null},
            {"6" + "123456789012" + "654321" + "5" + "12345" + "5" + "99999" + "4" + "999", null},
            {"7" + "1234567890123" + "123456" + "15110123", Rule.VALUE},  // prefix length digit 7
            {head + "3" + "271231" + "3" + "271231", Rule.VALUE},         // a field twice
            {head + "4" + "270101" + "3" + "271231", Rule.VALUE},         // fields out of order
            {head + "3" + "270101" + "4" + "271231", Rule.VALUE},         // starts after it expires
            {head + "3" + "271331", Rule.DATE},                            // no month 13
            {head + "7" + "1", Rule.VALUE},                                // no field 7
            {head + "9" + "3" + "000", Rule.VALUE},                        // save value code 3
            {head + "5" + "3" + "12345", Rule.VALUE},                      // serial number cut short
            {"0123456123456" + "65", Rule.VALUE},                          // save value length 6
            {"0123456123456" + "15" + "11" + "5" + "123", Rule.VALUE},     // requirement code 5
            {"0123456123456" + "15" + "11" + "0" + "12", Rule.VALUE},      // family code cut short
        };
        for (Object[] r : rows)
            verdict("(8110)" + r[0], (Rule) r[1]);
        // (8112): format, funder id with its length digit, offer code, serial number with its length digit
        Object[][] offers = {
            {"1" + "6" + "123456789012" + "123456" + "9" + "123456789012345", null},
            {"2" + "0" + "123456" + "123456" + "0" + "123456", Rule.VALUE},   // format 2
            {"0" + "7" + "1234567890123" + "123456" + "0" + "123456", Rule.VALUE},
            {"0" + "0" + "123456" + "123456" + "0" + "12345", Rule.VALUE},   // serial number cut short
            {"0" + "0" + "123456" + "123456" + "0" + "1234567", Rule.VALUE}, // data after the serial number
            {"0" + "0" + "12345A" + "123456" + "0" + "123456", Rule.VALUE},  // a letter
        };
        for (Object[] r : offers)
            verdict("(8112)" + r[0], (Rule) r[1]);
    }

    static void padding() {
        System.out.println("== CSET 64: '=' pads the end only, to a length that is a multiple of 3");
        Object[][] rows = {
            {"ABC", null}, {"AB=", null}, {"A==", null}, {"ABCDE=", null}, {"-_9", null},
            {"=", Rule.CHARSET}, {"==", Rule.CHARSET}, {"ABCD=", Rule.CHARSET}, {"AB===", Rule.CHARSET},
            {"A=B", Rule.CHARSET}, {"AB+", Rule.CHARSET}, {"ABCD==", null},
        };
        for (Object[] r : rows)
            verdict("(8030)" + r[0], (Rule) r[1]);
    }
}
