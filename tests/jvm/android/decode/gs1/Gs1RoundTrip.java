package android.decode.gs1;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;

/**
 * Element strings made from the AI table with valid values (every format
 * component, check digits computed, real dates), written with separators
 * where needed and parsed back exactly; the bracketed form and the Digital
 * Link form round-trip where they are unambiguous. The seed is printed with
 * every failure: -Dgs1.seed=N repeats a run.
 */
final class Gs1RoundTrip {
    private Gs1RoundTrip() {
    }

    private static final String CSET39 = "#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    private static final String CSET64 = "-_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    private static char pick(Random r, String set) {
        return set.charAt(r.nextInt(set.length()));
    }

    private static String digits(Random r, int n) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < n; ++i)
            b.append((char) ('0' + r.nextInt(10)));
        return b.toString();
    }

    private static String two(int v) {
        return (v < 10 ? "0" : "") + v;
    }

    /** A valid IBAN of n characters (n at least 5). */
    private static String iban(Random r, int n) {
        String bban = digits(r, n - 4);
        String moved = bban + "1314" + "00"; // D = 13, E = 14
        int rest = 0;
        for (int i = 0; i < moved.length(); ++i)
            rest = (rest * 10 + (moved.charAt(i) - '0')) % 97;
        return "DE" + two(98 - rest) + bban;
    }

    /** A value for one component, its checks met. */
    private static String component(Random r, Gs1Ai.Component c) {
        int n = c.min == c.max ? c.max : c.min + r.nextInt(c.max - c.min + 1);
        List<String> checks = new ArrayList<String>();
        for (Gs1Check k : c.checks)
            checks.add(k.id);
        if (checks.contains("iban"))
            n = Math.max(n, 15);
        if (checks.contains("csumalpha"))
            n = Math.max(n, 7);
        if (checks.contains("gcppos1") || checks.contains("gcppos2"))
            n = Math.max(n, checks.contains("gcppos2") ? 5 : 4);
        String set = c.cset == 'N' ? "0123456789" : c.cset == 'X' ? Gs1Checks.CSET82.replace("%", "")
                   : c.cset == 'Y' ? CSET39 : CSET64;
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < n; ++i)
            b.append(pick(r, set));
        for (String check : checks) {
            switch (check) {
            case "gcppos1": case "gcppos2": {
                int from = check.charAt(6) - '1';
                for (int i = from; i < from + 4 && i < n; ++i)
                    b.setCharAt(i, (char) ('0' + r.nextInt(10)));
                break;
            }
            case "yymmd0": case "yymmdd": {
                int d = check.equals("yymmd0") && r.nextInt(4) == 0 ? 0 : 1 + r.nextInt(28);
                b.replace(0, 6, two(r.nextInt(100)) + two(1 + r.nextInt(12)) + two(d));
                break;
            }
            case "yyyymmdd":
                b.replace(0, 8, (1950 + r.nextInt(80)) + two(1 + r.nextInt(12)) + two(1 + r.nextInt(28)));
                break;
            case "hhmi": b.replace(0, 4, two(r.nextInt(24)) + two(r.nextInt(60))); break;
            case "hh": b.replace(0, 2, two(r.nextInt(24))); break;
            case "mi": case "ss": b.replace(0, 2, two(r.nextInt(60))); break;
            case "yesno": b.setCharAt(0, (char) ('0' + r.nextInt(2))); break;
            case "zero": b.setCharAt(0, '0'); break;
            case "nonzero": b.setCharAt(0, (char) ('1' + r.nextInt(9))); break;
            case "winding": b.setCharAt(0, "019".charAt(r.nextInt(3))); break;
            case "iso5218": b.setCharAt(0, "0129".charAt(r.nextInt(4))); break;
            case "hyphen": b.setCharAt(0, '-'); break;
            case "nozeroprefix": b.setCharAt(0, (char) ('1' + r.nextInt(9))); break;
            case "hasnondigit": b.setCharAt(n - 3, 'x'); break;
            case "pieceoftotal": {
                int total = 1 + r.nextInt(99);
                b.replace(0, 4, two(1 + r.nextInt(total)) + two(total));
                break;
            }
            case "latitude": b.setCharAt(0, '0'); break;
            case "longitude": b.setCharAt(0, (char) ('0' + r.nextInt(4))); b.setCharAt(1, '0'); break;
            case "mediatype": b.replace(0, 2, two(1 + r.nextInt(10))); break;
            case "importeridx": b.setCharAt(0, pick(r, CSET64)); break;
            case "posinseqslash": { int m = 1 + r.nextInt(9); b.replace(0, 3, (1 + r.nextInt(m)) + "/" + m); break; }
            case "iso3166": b.replace(0, 3, "276"); break;
            case "iso3166999": b.replace(0, 3, r.nextBoolean() ? "999" : "250"); break;
            case "iso3166alpha2": b.replace(0, 2, "DE"); break;
            case "iso4217": b.replace(0, 3, "978"); break;
            case "iban": return iban(r, n);
            case "couponcode": return "0" + digits(r, 12) + "1" + digits(r, 1) + "2" + digits(r, 2) + "9" + digits(r, 3)
                                      + (r.nextBoolean() ? "" : "5" + "0" + digits(r, 6));
            case "couponposoffer": return "1" + "2" + digits(r, 8) + digits(r, 6) + "9" + digits(r, 15);
            default: break;
            }
        }
        if (checks.contains("csum"))
            b.setCharAt(n - 1, (char) ('0' + Gs1Checks.mod10(b, 0, n - 1)));
        if (checks.contains("csumalpha"))
            b.replace(n - 2, n, Gs1Checks.pairOf(b, 0, n - 2));
        return b.toString();
    }

    /** A valid value of an AI: every required component, the optional ones while the coin says so. */
    static String value(Random r, Gs1Ai ai) {
        StringBuilder b = new StringBuilder();
        for (Gs1Ai.Component c : ai.components) {
            if (c.optional && r.nextBoolean())
                break;
            b.append(component(r, c));
        }
        return b.toString();
    }

    static void run(long seed, int rounds) {
        System.out.println("== randomized round trip, seed " + seed + " (-Dgs1.seed=N repeats a run)");
        Random r = new Random(seed);
        Gs1Ai[] all = Gs1Table.ALL;
        int failures = 0;
        int bracketed = 0;
        int links = 0;
        boolean[] seen = new boolean[all.length];
        for (int round = 0; round < rounds && failures < 5; ++round) {
            // element strings, every AI of the table in turn among random others
            int k = 1 + r.nextInt(5);
            List<Gs1Ai> ais = new ArrayList<Gs1Ai>();
            ais.add(all[round % all.length]);
            seen[round % all.length] = true;
            while (ais.size() < k) {
                Gs1Ai a = all[r.nextInt(all.length)];
                if (!ais.contains(a))
                    ais.add(a);
            }
            Collections.shuffle(ais, r);
            StringBuilder data = new StringBuilder();
            List<String> want = new ArrayList<String>();
            boolean hasBracket = false;
            for (int i = 0; i < ais.size(); ++i) {
                Gs1Ai a = ais.get(i);
                String v = value(r, a);
                hasBracket |= v.indexOf('(') >= 0;
                want.add(a.ai + "=" + v);
                data.append(a.ai).append(v);
                if (a.fixed == 0 && i < ais.size() - 1)
                    data.append('\u001d');
            }
            String text = data.toString();
            Gs1Data d = Gs1Data.parse(Gs1Test.bytes(text), "]C1", Gs1Test.NOW);
            boolean ok = d.isValid() && want.equals(list(d)) && d.toElementString().equals(text);
            if (ok && !hasBracket) {
                Gs1Data b = Gs1Data.parseBracketed(d.toBracketed(), Gs1Test.NOW);
                ok = b.isValid() && want.equals(list(b));
                ++bracketed;
            }
            if (!ok) {
                ++failures;
                check.that(false, "seed " + seed + " round " + round + ": " + text.replace("\u001d", "<GS>") + " gave " + d
                      + " " + d.getErrors());
            }

            // a Digital Link URI: a key, some of its qualifiers in order, attributes
            Gs1Ai key;
            do
                key = all[r.nextInt(all.length)];
            while (key.dlQualifiers == null);
            List<Gs1Ai> pairs = new ArrayList<Gs1Ai>();
            pairs.add(key);
            String[] list = key.dlQualifiers[r.nextInt(key.dlQualifiers.length)];
            for (String q : list)
                if (r.nextBoolean())
                    pairs.add(Gs1Table.find(q));
            for (int extra = r.nextInt(4); extra > 0; --extra) {
                Gs1Ai a = all[r.nextInt(all.length)];
                if (a.dlAttribute && !pairs.contains(a) && !qualifierOf(key, a) && a.dlQualifiers == null)
                    pairs.add(a);
            }
            List<String> wantLink = new ArrayList<String>();
            StringBuilder linkData = new StringBuilder();
            for (Gs1Ai a : pairs) {
                String v = value(r, a);
                wantLink.add(a.ai + "=" + v);
                linkData.append('(').append(a.ai).append(')').append(v.replace("(", "\\("));
            }
            Gs1Data source = Gs1Data.parseBracketed(linkData.toString(), Gs1Test.NOW);
            String uri = source.toDigitalLink("https://example.com/p");
            Gs1Data back = uri == null ? null : Gs1Data.parseDigitalLink(uri, Gs1Test.NOW);
            Collections.sort(wantLink);
            boolean linkOk = source.isValid() && back != null && back.isValid() && wantLink.equals(Gs1Test.sorted(back));
            ++links;
            if (!linkOk) {
                ++failures;
                check.that(false, "seed " + seed + " round " + round + ": " + linkData + " -> " + uri + " -> "
                      + (back == null ? null : back + " " + back.getErrors()) + " " + source.getErrors());
            }
        }
        int covered = 0;
        for (boolean s : seen)
            covered += s ? 1 : 0;
        check.that(failures == 0, "seed " + seed + ": " + rounds + " element strings (" + bracketed + " also bracketed), "
              + links + " Digital Link URIs parsed back exactly; " + covered + " of " + all.length + " AIs");
    }

    private static boolean qualifierOf(Gs1Ai key, Gs1Ai a) {
        for (String[] list : key.dlQualifiers)
            for (String q : list)
                if (q.equals(a.ai))
                    return true;
        return false;
    }

    private static List<String> list(Gs1Data d) {
        List<String> out = new ArrayList<String>();
        for (Gs1Element e : d.getElements())
            out.add(e.getAi() + "=" + e.getValue());
        return out;
    }
}
