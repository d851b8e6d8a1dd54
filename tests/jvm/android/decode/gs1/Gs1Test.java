package android.decode.gs1;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import android.decode.gs1.Gs1Error.Rule;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * GS1 data parsed, checked and written back, without natives: the worked
 * examples as a table, one error case per rule, the century rule, Digital
 * Link URIs read and written, and a randomized round trip over the whole
 * AI table.
 */
public final class Gs1Test {
    /** "Today" of every parse here: 2026-06-01 UTC. */
    static final long NOW = 1780272000000L;

    public static void main(String[] args) {
        examples();
        errors();
        typedValues();
        recognition();
        digitalLinks();
        Gs1RoundTrip.run(Long.getLong("gs1.seed", 28L), 3000);
        noThrow(Long.getLong("gs1.seed", 28L), 20000);
        check.finish();
    }

    static byte[] bytes(String withGs) {
        return withGs.replace("<GS>", "\u001d").getBytes(StandardCharsets.ISO_8859_1);
    }

    /** The elements as "ai=value;ai=value". */
    static String pairs(Gs1Data d) {
        StringBuilder b = new StringBuilder();
        for (Gs1Element e : d.getElements())
            b.append(b.length() > 0 ? ";" : "").append(e.getAi()).append('=').append(e.getValue());
        return b.toString();
    }

    /** Errors or warnings as "RULE ai offset" joined by ";". */
    static String faults(List<Gs1Error> list) {
        StringBuilder b = new StringBuilder();
        for (Gs1Error e : list)
            b.append(b.length() > 0 ? ";" : "").append(e.getRule()).append(' ').append(e.getAi()).append(' ').append(e.getOffset());
        return b.toString();
    }

    static boolean same(Object a, Object b) {
        return a == null ? b == null : a.equals(b);
    }

    static void expect(String what, Object want, Object got) {
        check.that(same(want, got), what + ": " + (same(want, got) ? got : "expected <" + want + "> got <" + got + ">"));
    }

    // ---- the worked examples of GS1's documents ---------------------------------------

    static void examples() {
        System.out.println("== worked examples: pairs, bracketed form, errors, warnings");
        // AIM identifier, data, pairs, bracketed, errors, warnings
        String[][] rows = {
            // 1: (10) last, no separator
            {"]d2", "01095011015300031714070410AB-123", "01=09501101530003;17=140704;10=AB-123",
             "(01)09501101530003(17)140704(10)AB-123", "", ""},
            // 2: variable (10) followed by another AI
            {"]C1", "01095201234567881718042610ABC1<GS>2112345", "01=09520123456788;17=180426;10=ABC1;21=12345",
             "(01)09520123456788(17)180426(10)ABC1(21)12345", "", ""},
            // 3: decimal AI first, variable AI in the middle, odd characters
            {"]C1", "3103000189010541234500001339232172<GS>10ABC&+123", "3103=000189;01=05412345000013;3923=2172;10=ABC&+123",
             "(3103)000189(01)05412345000013(3923)2172(10)ABC&+123", "", ""},
            // 4: bad check digit, and its valid twin
            {"]C1", "01950123456789023103000123", "01=95012345678902;3103=000123",
             "(01)95012345678902(3103)000123", "CHECK_DIGIT 01 15", ""},
            {"]C1", "01950123456789033103000123", "01=95012345678903;3103=000123",
             "(01)95012345678903(3103)000123", "", ""},
            // 5: weight and price, no separator at all
            {"]C1", "010952012345678817201225310300019539220299", "01=09520123456788;17=201225;3103=000195;3922=0299",
             "(01)09520123456788(17)201225(3103)000195(3922)0299", "", ""},
            // 6: DD = 00, alone (its partner missing: a warning); a real day needed
            {"]C1", "17990800", "17=990800", "(17)990800", "", "REQUIRES 17 0"},
            {"]C1", "4326201200", "4326=201200", "(4326)201200", "DATE 4326 4", "REQUIRES 4326 0"},
            // 7: SSCC with contents, count and batch
            {"]C1", "0095201234567891234502095201234567883725<GS>10ABC123", "00=952012345678912345;02=09520123456788;37=25;10=ABC123",
             "(00)952012345678912345(02)09520123456788(37)25(10)ABC123", "", ""},
            // 8: the symbology identifier decides; composite; a trailing GS
            {"]C1", "011231231231233310ABC123<GS>99TESTING", "01=12312312312333;10=ABC123;99=TESTING",
             "(01)12312312312333(10)ABC123(99)TESTING", "", ""},
            {"]e0", "011231231231233310ABC123<GS>99TESTING", "01=12312312312333;10=ABC123;99=TESTING",
             "(01)12312312312333(10)ABC123(99)TESTING", "", ""},
            {"]d2", "011231231231233310ABC123<GS>99TESTING", "01=12312312312333;10=ABC123;99=TESTING",
             "(01)12312312312333(10)ABC123(99)TESTING", "", ""},
            {"]Q3", "011231231231233310ABC123<GS>99TESTING", "01=12312312312333;10=ABC123;99=TESTING",
             "(01)12312312312333(10)ABC123(99)TESTING", "", ""},
            {"]J1", "011231231231233310ABC123<GS>99TESTING<GS>", "01=12312312312333;10=ABC123;99=TESTING",
             "(01)12312312312333(10)ABC123(99)TESTING", "", ""},
            {"]e0", "011231231231233310ABC123<GS>99TESTING<GS>98COMPOSITE<GS>97XYZ",
             "01=12312312312333;10=ABC123;99=TESTING;98=COMPOSITE;97=XYZ",
             "(01)12312312312333(10)ABC123(99)TESTING(98)COMPOSITE(97)XYZ", "", ""},
            // 9: impossible date
            {"]C1", "019501234567890311131313", "01=95012345678903;11=131313", "(01)95012345678903(11)131313",
             "DATE 11 18", ""},
            // 10: well-formed pairs that may not appear together: warnings
            {"]C1", "01123456789012310212345678901231", "01=12345678901231;02=12345678901231",
             "(01)12345678901231(02)12345678901231", "", "REQUIRES 02 16;EXCLUDES 02 16"},
        };
        for (String[] r : rows) {
            Gs1Data d = Gs1Data.parse(bytes(r[1]), r[0], NOW);
            String at = r[0] + r[1];
            if (d == null) {
                check.that(false, at + ": not taken as GS1 data");
                continue;
            }
            expect(at + " pairs", r[2], pairs(d));
            expect(at + " bracketed", r[3], d.toBracketed());
            expect(at + " errors", r[4], faults(d.getErrors()));
            expect(at + " warnings", r[5], faults(d.getWarnings()));
            expect(at + " valid", r[4].isEmpty(), d.isValid());
            // the bracketed form reads back into the same pairs
            expect(at + " bracketed read back", r[2], pairs(Gs1Data.parseBracketed(r[3], NOW)));
        }
        // the same data from plain symbologies is no GS1 data
        for (String aim : new String[] {"]d1", "]Q1", "]J0", "]C0", "]E0"})
            expect(aim + "TESTING", null, Gs1Data.parse(bytes("TESTING"), aim, NOW));
    }

    // ---- one error per rule --------------------------------------------------------

    static void errors() {
        System.out.println("== errors and warnings: rule, AI, offset");
        // how (e element string with ]C1, b bracketed, u Digital Link), text, the first fault: rule, AI, offset; the elements kept
        String[][] rows = {
            {"e", "010950110153000389ABC", "UNKNOWN_AI 89 16", "01=09501101530003"},
            {"e", "0109501101530003239ABC", "UNKNOWN_AI 239 16", "01=09501101530003"},
            {"e", "01095011015300031", "UNKNOWN_AI null 16", "01=09501101530003"},
            {"e", "0109501101530", "LENGTH 01 2", ""},                                 // the data ends
            {"e", "01095011<GS>01530003", "LENGTH 01 2", ""},                          // a GS cuts it short
            {"e", "10ABCDEFGHIJKLMNOPQRSTU", "LENGTH 10 2", "10=ABCDEFGHIJKLMNOPQRSTU"}, // 21 of at most 20
            {"e", "10AB CD<GS>2112", "CHARSET 10 4", "10=AB CD;21=12"},
            {"e", "0109501101530003<GS>17140a04", "CHARSET 17 22", "01=09501101530003;17=140a04"},
            {"e", "01950123456789023103000123", "CHECK_DIGIT 01 15", "01=95012345678902;3103=000123"},
            {"e", "80131987654Ad4X4bL5ttr2310c2L", "CHECK_DIGIT 8013 27", "8013=1987654Ad4X4bL5ttr2310c2L"},
            {"e", "019501234567890311131313", "DATE 11 18", "01=95012345678903;11=131313"},
            {"e", "019501234567890317230229", "DATE 17 18", "01=95012345678903;17=230229"},
            {"e", "10<GS>21ABC", "EMPTY_VALUE 10 2", ""},
            {"e", "0109501101530003<GS>21", "EMPTY_VALUE 21 19", "01=09501101530003"},
            {"e", "402095201234567890142112345", "MISSING_SEPARATOR 402 20", ""},
            {"e", "00952012345678912345" + "43212", "VALUE 4321 24", "00=952012345678912345;4321=2"},
            {"e", "10ABC<GS>10ABD", "DUPLICATE 10 6", "10=ABC;10=ABD"},
            {"b", "01)09501101530003", "SYNTAX null 0", ""},
            {"b", "(01)09501101530003(999)X", "UNKNOWN_AI 999 19", "01=09501101530003"},
            {"b", "(01)09501101530003(10)", "EMPTY_VALUE 10 22", "01=09501101530003"},
            {"u", "https://example.com/01/09520123456788?10=ABC123", "DIGITAL_LINK 10 38", ""},
            {"u", "https://id.gs1.org/01/09520123456788/21/12345XYZ/10/ABC123", "DIGITAL_LINK 01 19", ""},
            {"u", "https://id.gs1.org/01/09520123456788?21=12345", "DIGITAL_LINK 21 37", ""},
            {"u", "https://example.com/page", "DIGITAL_LINK null 19", ""},
            {"u", "https://a b/01/09520123456788", "SYNTAX null 9", ""},
            {"u", "https://id.gs1.org/01/9520123456788", "LENGTH 01 22", "01=9520123456788"},
            {"u", "https://a/01/12312312312333?98=XYZ+987", "CHARSET 98 34", "01=12312312312333;98=XYZ 987"},
            {"u", "https://a/01/12312312312333?99=ABC&999=faux", "UNKNOWN_AI 999 35", ""},
            {"u", "https://a/01/12312312312333?17=&10x=1", "EMPTY_VALUE 17 31", ""},
            {"u", "https://a/01/12312312312333/10/A?17=201225&17=201225", "DUPLICATE 17 43", ""},
        };
        for (String[] r : rows) {
            Gs1Data d = r[0].equals("e") ? Gs1Data.parse(bytes(r[1]), "]C1", NOW)
                      : r[0].equals("b") ? Gs1Data.parseBracketed(r[1], NOW) : Gs1Data.parseDigitalLink(r[1], NOW);
            String first = d.getErrors().isEmpty() ? "" : faults(d.getErrors().subList(0, 1));
            expect(r[1] + " fault", r[2], first);
            expect(r[1] + " elements", r[3], pairs(d));
            check.that(!d.isValid(), r[1] + " invalid");
            if (!d.getErrors().isEmpty())
                System.out.println("       " + d.getErrors().get(0).getMessage());
        }
        // relations only warn: the data stays valid
        Gs1Data lone = Gs1Data.parse(bytes("17990800"), "]C1", NOW);
        expect("(17) alone: warning", "REQUIRES 17 0", faults(lone.getWarnings()));
        check.that(lone.isValid(), "(17) alone is valid");
        Gs1Data both = Gs1Data.parse(bytes("01123456789012310212345678901231"), "]C1", NOW);
        check.that(both.isValid() && both.getWarnings().get(1).getRule() == Rule.EXCLUDES, "(01) with (02): a warning, valid");
        System.out.println("       " + both.getWarnings().get(1).getMessage());
        // a repeat with the same value is allowed; a GS after a predefined-length value is skipped
        expect("same value twice", "", faults(Gs1Data.parse(bytes("10ABC<GS>10ABC"), "]C1", NOW).getErrors()));
        expect("GS after (01)", "01=09501101530003;10=A",
               pairs(Gs1Data.parse(bytes("0109501101530003<GS>10A"), "]C1", NOW)));
        // the check-character pair of GS1's example
        expect("(8013) good pair", "", faults(Gs1Data.parse(bytes("80131987654Ad4X4bL5ttr2310c2K"), "]C1", NOW).getErrors()));
    }

    // ---- dates, the century rule, decimals -----------------------------------------

    static long yearStart(int year) {
        long days = 0;
        for (int y = 1970; y < year; ++y)
            days += Gs1Checks.leap(y) ? 366 : 365;
        return days * 86_400_000L + 86_400_000L * 40; // 10 February of that year
    }

    static void typedValues() {
        System.out.println("== dates (century rule, DD = 00) and decimals");
        // current year, value of (17), date
        Object[][] rows = {
            {2026, "000101", "2000-01-01"}, {2026, "260101", "2026-01-01"}, {2026, "760101", "2076-01-01"},
            {2026, "770101", "1977-01-01"}, {2026, "990800", "1999-08-31"}, {2026, "240200", "2024-02-29"},
            {2026, "250400", "2025-04-30"}, {2049, "990101", "2099-01-01"}, {2050, "000101", "2100-01-01"},
            {2050, "000229", null},          // 2100 is no leap year
            {2026, "001300", null},
        };
        for (Object[] r : rows) {
            Gs1Data d = Gs1Data.parse(bytes("0109501101530003" + "17" + r[1]), "]C1", yearStart((Integer) r[0]));
            expect("in " + r[0] + ": (17)" + r[1], r[2], d.getElement("17").getDate());
            expect("in " + r[0] + ": (17)" + r[1] + " valid", r[2] != null, d.isValid());
        }
        Gs1Data d = Gs1Data.parse(bytes("3103000189010541234500001339232172<GS>3932978123<GS>7007201225201231<GS>725019901203"), "]C1", NOW);
        expect("(3103) decimal", new BigDecimal("0.189"), d.getElement("3103").getDecimal());
        expect("(3923) decimal", new BigDecimal("2.172"), d.getElement("3923").getDecimal());
        expect("(3932) currency", "978", d.getElement("3932").getCurrency());
        expect("(3932) amount", new BigDecimal("1.23"), d.getElement("3932").getDecimal());
        expect("(01) no decimal", null, d.getElement("01").getDecimal());
        expect("(7007) first date", "2020-12-25", d.getElement("7007").getDate());
        expect("(7250) four-digit year", "1990-12-03", d.getElement("7250").getDate());
        expect("(01) title", "GTIN", d.getElement("01").getTitle());
        expect("(3103) title", "NET WEIGHT (kg)", d.getElement("3103").getTitle());
        expect("get(10)", null, d.get("10"));
    }

    // ---- what is GS1 data ----------------------------------------------------------

    static void recognition() {
        System.out.println("== GS1 data by AIM identifier or leading GS");
        String data = "01095011015300031714070410AB-123";
        Object[][] rows = {
            {"]C1", data, true}, {"]e0", data, true}, {"]e1", data, true}, {"]d2", data, true},
            {"]Q3", data, true}, {"]J1", data, true}, {"]C1", "<GS>" + data, true}, {null, "<GS>" + data, true},
            {null, data, false}, {"]C0", "<GS>" + data, false}, {"]d1", data, false}, {"]Q1", data, false},
            {"]E0", "4006381333931", false}, {"]c1", data, false},
        };
        for (Object[] r : rows) {
            Gs1Data d = Gs1Data.parse(bytes((String) r[1]), (String) r[0], NOW);
            expect(r[0] + " " + r[1], r[2], d != null);
            if (d != null)
                expect(r[0] + " " + r[1] + " pairs", "01=09501101530003;17=140704;10=AB-123", pairs(d));
        }
        // offsets count in the data as given: after a leading GS the AI of (17) is at 17
        Gs1Data d = Gs1Data.parse(bytes("<GS>010950110153000317141301"), null, NOW);
        expect("offset after a leading GS", "DATE 17 19", faults(d.getErrors()));
        expect("GS1 data that is only its marker", "EMPTY_VALUE null 1", faults(Gs1Data.parse(bytes("<GS>"), null, NOW).getErrors()));
    }

    // ---- Digital Link ----------------------------------------------------------------

    static void digitalLinks() {
        System.out.println("== Digital Link URIs read, and written under a host");
        // URI, pairs (URI order), written back with host (null: default host)
        String[][] rows = {
            {"https://id.gs1.org/01/09520123456788/10/ABC1/21/12345?17=180426", "01=09520123456788;10=ABC1;21=12345;17=180426",
             null, "https://id.gs1.org/01/09520123456788/10/ABC1/21/12345?17=180426"},
            {"https://id.gs1.org/414/9520123456788/254/32a%2Fb", "414=9520123456788;254=32a/b",
             "id.gs1.org", "https://id.gs1.org/414/9520123456788/254/32a%2Fb"},
            {"https://a/01/12312312312333/22/ABC%2d123?99=ABC&98=XYZ%2f987", "01=12312312312333;22=ABC-123;99=ABC;98=XYZ/987",
             "https://a", "https://a/01/12312312312333/22/ABC-123?99=ABC&98=XYZ%2F987"},
            {"https://a/01/12312312312333/22/ABC+123", "01=12312312312333;22=ABC+123", "a",
             "https://a/01/12312312312333/22/ABC%2B123"},
            {"https://a/01/12312312312333/22/ABC?name=Donald%2dDuck&99=ABC&testing&type=cartoon",
             "01=12312312312333;22=ABC;99=ABC", null, "https://id.gs1.org/01/12312312312333/22/ABC?99=ABC"},
            {"https://id.gs1.org/01/09520123456788/10/ABC123/21/12345XYZ", "01=09520123456788;10=ABC123;21=12345XYZ",
             null, "https://id.gs1.org/01/09520123456788/10/ABC123/21/12345XYZ"},
            {"https://brand.example.com/some-extra/pathinfo/01/09520123456788", "01=09520123456788", "id.gs1.org",
             "https://id.gs1.org/01/09520123456788"},
            {"https://id.gs1.org/01/09520123456788/235/XYZ?10=ABC123", "01=09520123456788;235=XYZ;10=ABC123", null,
             "https://id.gs1.org/01/09520123456788/235/XYZ?10=ABC123"},
            {"https://example.com/8004/9520614141234567?01=09520123456788", "8004=9520614141234567;01=09520123456788",
             "https://example.com/", "https://example.com/8004/9520614141234567?01=09520123456788"},
            {"https://example.com/01/09520123456788/414/9520123456788", "414=9520123456788", null,
             "https://id.gs1.org/414/9520123456788"},
            {"HTTPS://id.gs1.org/00/952012345678912345?02=09520123456788&37=25&10=ABC123#top",
             "00=952012345678912345;02=09520123456788;37=25;10=ABC123", null,
             "https://id.gs1.org/00/952012345678912345?02=09520123456788&37=25&10=ABC123"},
            // short names of release 1.2
            {"https://id.gs1.org/gtin/09520123456788/lot/ABC1/ser/12345?exp=180426", "01=09520123456788;10=ABC1;21=12345;17=180426",
             null, "https://id.gs1.org/01/09520123456788/10/ABC1/21/12345?17=180426"},
        };
        for (String[] r : rows) {
            Gs1Data d = Gs1Data.parseDigitalLink(r[0], NOW);
            expect(r[0] + " pairs", r[1], pairs(d));
            expect(r[0] + " errors", "", faults(d.getErrors()));
            expect(r[0] + " written", r[3], d.toDigitalLink(r[2]));
        }
        // element strings written as URIs: the key need not come first
        String[][] written = {
            {"3103000189010541234500001339232172<GS>10ABC&+123",
             "https://id.gs1.org/01/05412345000013/10/ABC%26%2B123?3103=000189&3923=2172"},
            {"010952012345678899Q<GS>1726123110ABC<GS>310300019591R",
             "https://id.gs1.org/01/09520123456788/10/ABC?17=261231&3103=000195&99=Q&91=R"},
            {"0109520123456788<GS>10ABC<GS>235XYZ", null},     // (235) left over: not an attribute
            {"8004952061414123456<GS>0109520123456788<GS>21X", null}, // (21) left over
            {"10ABC", null},                                      // no primary key
        };
        for (String[] r : written) {
            Gs1Data d = Gs1Data.parse(bytes(r[0]), "]C1", NOW);
            expect(r[0] + " as URI", r[1], d.toDigitalLink("id.gs1.org"));
        }
        Gs1Data back = Gs1Data.parseDigitalLink(written[0][1], NOW);
        expect("read back", "01=05412345000013;10=ABC&+123;3103=000189;3923=2172", pairs(back));
    }

    /** Scrambled input never throws, from any parser or accessor: faults are values. */
    static void noThrow(long seed, int rounds) {
        System.out.println("== scrambled data, brackets and URIs: no exception, seed " + seed);
        java.util.Random r = new java.util.Random(seed);
        String alphabet = "0123456789012345678901234567890123456789\u001d\u001d()\\%/?&=#:+AbZ-. \u00e9";
        String[] stems = {"", "https://a/", "https://id.gs1.org/01/", "HTTP://x/8004/", "(", "(01)", "]C1"};
        String failure = null;
        for (int i = 0; i < rounds && failure == null; ++i) {
            StringBuilder b = new StringBuilder(stems[r.nextInt(stems.length)]);
            for (int n = r.nextInt(40); n > 0; --n)
                b.append(alphabet.charAt(r.nextInt(alphabet.length())));
            String text = b.toString();
            try {
                for (Gs1Data d : new Gs1Data[] {Gs1Data.parse(text.getBytes(StandardCharsets.ISO_8859_1), "]C1", NOW),
                                                Gs1Data.parseBracketed(text, NOW), Gs1Data.parseDigitalLink(text, NOW)}) {
                    d.toBracketed();
                    d.toElementString();
                    d.toDigitalLink("id.gs1.org");
                    for (Gs1Element e : d.getElements()) {
                        e.getDate();
                        e.getDecimal();
                        e.getCurrency();
                    }
                }
            } catch (RuntimeException e) {
                failure = "seed " + seed + " round " + i + ": " + text.replace("\u001d", "<GS>") + " threw " + e;
                e.printStackTrace(System.out);
            }
        }
        check.that(failure == null, failure == null ? rounds + " scrambled texts through the three parsers" : failure);
    }

    static List<String> sorted(Gs1Data d) {
        List<String> out = new ArrayList<String>();
        for (Gs1Element e : d.getElements())
            out.add(e.getAi() + "=" + e.getValue());
        Collections.sort(out);
        return out;
    }
}
