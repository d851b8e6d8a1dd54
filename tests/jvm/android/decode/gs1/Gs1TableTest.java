package android.decode.gs1;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;



import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * The generated AI table against the team's shared GS1 facts file (its AI
 * table, its list of Digital Link primary keys and of the AIs that may not
 * be query attributes): every AI present with its title, format, predefined
 * length and relations, and no AI more. Exits 77 (skipped) when the file is
 * not there, as in a clone without the shared folder.
 */
public final class Gs1TableTest {
    public static void main(String[] args) throws IOException {
        String path = args.length > 0 ? args[0] : "";
        File facts = new File(path);
        if (!facts.isFile()) {
            System.out.println("Gs1TableTest skipped: it compares gs1/gs1-ais.tsv with the shared facts file"
                               + " gs1-application-identifiers.md, which "
                               + (path.isEmpty() ? "is not beside this checkout (../shared)" : "is not at " + path)
                               + "; configure with -DNQS_GS1_FACTS=<path of that file> to run it");
            System.exit(77);
        }
        List<String> lines = Files.readAllLines(facts.toPath(), StandardCharsets.UTF_8);
        System.out.println("== the AI table of " + facts);
        Set<String> listed = new HashSet<String>();
        int rows = 0;
        int mismatches = 0;
        boolean inTable = false;
        for (String line : lines) {
            if (line.startsWith("| AI | Data title")) {
                inTable = true;
                continue;
            }
            if (!inTable || line.startsWith("|---"))
                continue;
            if (!line.startsWith("|"))
                break;
            String[] c = line.substring(1, line.length() - 1).split("\\|", -1);
            for (int i = 0; i < c.length; ++i)
                c[i] = c[i].trim().replace("`", "");
            ++rows;
            String[] range = c[0].split("-");
            int first = Integer.parseInt(range[0]);
            int last = Integer.parseInt(range[range.length - 1]);
            String title = c[1].equals("(none)") ? null : c[1];
            int fixed = c[3].startsWith("yes (") ? Integer.parseInt(c[3].substring(5, c[3].length() - 1)) : 0;
            String req = c[4].isEmpty() ? null : c[4];
            String ex = c[5].isEmpty() ? null : c[5].replace(", ", ",");
            for (int v = first; v <= last; ++v) {
                String ai = String.format("%0" + range[0].length() + "d", v);
                listed.add(ai);
                Gs1Ai e = Gs1Table.find(ai);
                String got = e == null ? "missing"
                    : e.title + " | " + e.format + " | " + e.fixed + " | " + join(e.requires) + " | " + join(e.excludes);
                String want = title + " | " + c[2] + " | " + fixed + " | " + req + " | " + ex;
                if (!want.equals(got)) {
                    ++mismatches;
                    check.that(false, "(" + ai + ") want " + want + ", table has " + got);
                }
            }
        }
        check.that(rows == 224, "224 rows in the facts' table: " + rows);
        check.that(listed.size() == 541 && Gs1Table.ALL.length == 541, "541 AIs in both: " + listed.size() + ", " + Gs1Table.ALL.length);
        int extra = 0;
        for (Gs1Ai e : Gs1Table.ALL)
            extra += listed.contains(e.ai) ? 0 : 1;
        check.that(extra == 0 && mismatches == 0, "every AI with its title, format, predefined length and relations; none more ("
              + mismatches + " differ, " + extra + " extra)");

        System.out.println("== Digital Link: primary keys and attributes");
        Set<String> keys = new HashSet<String>();
        Set<String> notAttributes = new HashSet<String>();
        boolean inKeys = false;
        boolean inAttributes = false;
        for (String line : lines) {
            if (line.matches("[0-9]+ +dlpkey.*")) {
                inKeys = true;
                String[] p = line.split(" +");
                keys.add(p[0]);
                Gs1Ai e = Gs1Table.find(p[0]);
                String want = p[1].equals("dlpkey") ? "" : p[1].substring("dlpkey=".length());
                check.that(e != null && want.equals(qualifiers(e)), "(" + p[0] + ") key with qualifiers '" + want + "'");
            } else if (inKeys && line.startsWith("```")) {
                inKeys = false;
            }
            if (line.startsWith("- **Every AI of section 2 carries `?` except these 16**"))
                inAttributes = true;
            else if (inAttributes && line.matches("\\| [0-9]+ \\|.*"))
                notAttributes.add(line.split("\\|")[1].trim());
            else if (inAttributes && line.startsWith("- ") && !notAttributes.isEmpty())
                inAttributes = false;
        }
        int wrongKeys = 0;
        int wrongAttributes = 0;
        for (Gs1Ai e : Gs1Table.ALL) {
            wrongKeys += (e.dlQualifiers != null) != keys.contains(e.ai) ? 1 : 0;
            wrongAttributes += e.dlAttribute == notAttributes.contains(e.ai) ? 1 : 0;
        }
        check.that(keys.size() == 16 && wrongKeys == 0, keys.size() + " primary keys, the table has those and no other");
        check.that(notAttributes.size() == 16 && wrongAttributes == 0,
              notAttributes.size() + " AIs that may not be query attributes, every other AI may");
        check.finish();
    }

    private static String qualifiers(Gs1Ai e) {
        if (e.dlQualifiers == null)
            return null;
        StringBuilder b = new StringBuilder();
        for (String[] list : e.dlQualifiers) {
            if (b.length() > 0)
                b.append('|');
            for (int i = 0; i < list.length; ++i)
                b.append(i > 0 ? "," : "").append(list[i]);
        }
        return b.toString();
    }

    private static String join(String[] a) {
        if (a == null)
            return null;
        StringBuilder b = new StringBuilder();
        for (String s : a)
            b.append(b.length() > 0 ? "," : "").append(s);
        return b.toString();
    }

    private static String join(String[][][] groups) {
        if (groups == null)
            return null;
        StringBuilder b = new StringBuilder();
        for (String[][] g : groups) {
            if (b.length() > 0)
                b.append(" & ");
            for (int a = 0; a < g.length; ++a) {
                if (a > 0)
                    b.append(',');
                for (int k = 0; k < g[a].length; ++k)
                    b.append(k > 0 ? "+" : "").append(g[a][k]);
            }
        }
        return b.toString();
    }
}
