package android.decode.gs1;

import android.decode.gs1.Gs1Error.Rule;

import java.util.ArrayList;
import java.util.List;

/**
 * GS1 Digital Link URIs read into element strings and written from them:
 * the primary key and its qualifiers in the path, data attributes in the
 * query string, values percent-encoded.
 */
final class Gs1DigitalLink {
    private Gs1DigitalLink() {
    }

    /** The characters a URI may hold at all. */
    private static final String URI_CHARS = "-._~:/?#[]@!$&'()*+,;=%";
    /** Characters a host may not hold. */
    private static final String NOT_IN_HOST = "_~?#@!$&'()*+,;=%";

    /** One AI and its value as they stand in the URI. */
    private static final class Pair {
        final Gs1Ai ai;
        final int aiOffset;
        final int valueOffset;
        final String value; // decoded

        Pair(Gs1Ai ai, int aiOffset, int valueOffset, String value) {
            this.ai = ai;
            this.aiOffset = aiOffset;
            this.valueOffset = valueOffset;
            this.value = value;
        }
    }

    private static boolean uriChar(char c) {
        return c >= 'A' && c <= 'Z' || c >= 'a' && c <= 'z' || c >= '0' && c <= '9' || URI_CHARS.indexOf(c) >= 0;
    }

    /** An AI named in the URI: its digits, or a short name. */
    private static Gs1Ai named(String name) {
        Gs1Ai ai = Gs1Table.find(name);
        return ai != null ? ai : Gs1Table.byShortName(name);
    }

    private static boolean allDigits(String s) {
        for (int i = 0; i < s.length(); ++i)
            if (!Gs1Checks.isDigit(s.charAt(i)))
                return false;
        return !s.isEmpty();
    }

    /** %hh decoded (a '%' without two hex digits stays); in the query '+' is a space. */
    static String decode(String s, boolean query) {
        if (s.indexOf('%') < 0 && !(query && s.indexOf('+') >= 0))
            return s;
        StringBuilder b = new StringBuilder(s.length());
        for (int i = 0; i < s.length(); ++i) {
            char c = s.charAt(i);
            if (c == '%' && i + 2 < s.length() && Gs1Checks.hex(s.charAt(i + 1)) >= 0 && Gs1Checks.hex(s.charAt(i + 2)) >= 0) {
                b.append((char) (Gs1Checks.hex(s.charAt(i + 1)) * 16 + Gs1Checks.hex(s.charAt(i + 2))));
                i += 2;
            } else {
                b.append(query && c == '+' ? ' ' : c);
            }
        }
        return b.toString();
    }

    /** Whether qualifiers (AIs after the key, in order) form one of the key's paths. */
    static boolean validPath(Gs1Ai key, List<Gs1Ai> qualifiers) {
        for (String[] list : key.dlQualifiers) {
            int at = 0;
            boolean ok = true;
            for (Gs1Ai q : qualifiers) {
                while (at < list.length && !list[at].equals(q.ai))
                    ++at;
                if (at == list.length) {
                    ok = false;
                    break;
                }
                ++at;
            }
            if (ok)
                return true;
        }
        return false;
    }

    static void parse(Gs1Parser p, String uri) {
        final int n = uri.length();
        for (int i = 0; i < n; ++i) {
            if (!uriChar(uri.charAt(i))) {
                p.stop(null, i, Rule.SYNTAX, Gs1Checks.shown(uri.charAt(i)) + " may not stand in a URI");
                return;
            }
        }
        int hostStart;
        if (uri.startsWith("https://") || uri.startsWith("HTTPS://"))
            hostStart = 8;
        else if (uri.startsWith("http://") || uri.startsWith("HTTP://"))
            hostStart = 7;
        else {
            p.stop(null, 0, Rule.SYNTAX, "a Digital Link URI starts with http:// or https://");
            return;
        }
        int end = uri.indexOf('#');
        if (end < 0)
            end = n;
        int q = uri.indexOf('?');
        int pathEnd = q >= 0 && q < end ? q : end;
        int hostEnd = uri.indexOf('/', hostStart);
        if (hostEnd < 0 || hostEnd > pathEnd)
            hostEnd = pathEnd;
        if (hostEnd == hostStart) {
            p.stop(null, hostStart, Rule.SYNTAX, "no host");
            return;
        }
        for (int i = hostStart; i < hostEnd; ++i) {
            if (NOT_IN_HOST.indexOf(uri.charAt(i)) >= 0) {
                p.stop(null, i, Rule.SYNTAX, Gs1Checks.shown(uri.charAt(i)) + " may not stand in a host");
                return;
            }
        }

        // the path's segments, then its pairs from the right up to a primary key
        List<String> segs = new ArrayList<String>();
        List<Integer> offs = new ArrayList<Integer>();
        for (int s = hostEnd + 1; hostEnd < pathEnd && s <= pathEnd; ) {
            int slash = uri.indexOf('/', s);
            if (slash < 0 || slash > pathEnd)
                slash = pathEnd;
            segs.add(uri.substring(s, slash));
            offs.add(s);
            s = slash + 1;
        }
        int key = -1;
        for (int k = segs.size(); k >= 2; k -= 2) {
            Gs1Ai ai = named(segs.get(k - 2));
            if (ai == null)
                break;
            if (ai.dlQualifiers != null) {
                key = k - 2;
                break;
            }
        }
        if (key < 0) {
            p.stop(null, hostEnd, Rule.DIGITAL_LINK, "no GS1 primary key (/01/..., /00/..., /414/...) ends the path");
            return;
        }
        List<Pair> pairs = new ArrayList<Pair>();
        List<Gs1Ai> qualifiers = new ArrayList<Gs1Ai>();
        String[] path = new String[(segs.size() - key) / 2];
        for (int k = key; k < segs.size(); k += 2) {
            Gs1Ai ai = named(segs.get(k));
            if (segs.get(k + 1).isEmpty()) {
                p.stop(ai.ai, offs.get(k + 1), Rule.EMPTY_VALUE, "empty value in the path");
                return;
            }
            if (k > key)
                qualifiers.add(ai);
            path[(k - key) / 2] = ai.ai;
            pairs.add(new Pair(ai, offs.get(k), offs.get(k + 1), decode(segs.get(k + 1), false)));
        }
        Gs1Ai keyAi = pairs.get(0).ai;
        if (!validPath(keyAi, qualifiers)) {
            p.stop(keyAi.ai, pairs.get(0).aiOffset, Rule.DIGITAL_LINK,
                   "the AIs after the key are not a sequence of its qualifiers (" + keyQualifiers(keyAi) + ")");
            return;
        }

        // the query: AI=value pairs; other parameters are ignored
        if (q >= 0 && q < end) {
            for (int s = q + 1; s <= end; ) {
                int amp = uri.indexOf('&', s);
                if (amp < 0 || amp > end)
                    amp = end;
                int eq = uri.indexOf('=', s);
                if (amp > s && eq >= 0 && eq < amp) {
                    String name = uri.substring(s, eq);
                    Gs1Ai ai = named(name);
                    if (ai == null && allDigits(name)) {
                        p.stop(name.length() >= 2 && name.length() <= 4 ? name : null, s, Rule.UNKNOWN_AI,
                               "unknown AI in the query");
                        return;
                    }
                    if (ai != null) {
                        if (eq + 1 == amp) {
                            p.stop(ai.ai, eq + 1, Rule.EMPTY_VALUE, "empty value in the query");
                            return;
                        }
                        pairs.add(new Pair(ai, s, eq + 1, decode(uri.substring(eq + 1, amp), true)));
                    }
                }
                s = amp + 1;
            }
        }
        for (int j = 1; j < pairs.size(); ++j) {
            for (int i = 0; i < j; ++i) {
                if (pairs.get(i).ai == pairs.get(j).ai) {
                    p.stop(pairs.get(j).ai.ai, pairs.get(j).aiOffset, Rule.DUPLICATE, "comes twice in the URI");
                    return;
                }
            }
        }
        for (int j = path.length; j < pairs.size(); ++j) {
            Pair a = pairs.get(j);
            if (!a.ai.dlAttribute) {
                p.stop(a.ai.ai, a.aiOffset, Rule.DIGITAL_LINK, "may not be a query attribute of a Digital Link URI");
                return;
            }
            for (int at = 0; at <= qualifiers.size(); ++at) {
                List<Gs1Ai> tried = new ArrayList<Gs1Ai>(qualifiers);
                tried.add(at, a.ai);
                if (validPath(keyAi, tried)) {
                    p.stop(a.ai.ai, a.aiOffset, Rule.DIGITAL_LINK, "belongs in the path after the key (" + keyAi.ai + ")");
                    return;
                }
            }
        }
        p.dlPath = path;
        for (Pair a : pairs) {
            int saved = p.shift;
            p.shift = a.valueOffset;
            p.add(a.ai, a.aiOffset - a.valueOffset, a.value, 0, a.value.length());
            p.shift = saved;
        }
    }

    private static String keyQualifiers(Gs1Ai key) {
        StringBuilder b = new StringBuilder();
        for (String[] list : key.dlQualifiers) {
            if (b.length() > 0)
                b.append(" or ");
            if (list.length == 0)
                b.append("none");
            for (int i = 0; i < list.length; ++i)
                b.append(i > 0 ? ", " : "").append(list[i]);
        }
        return b.toString();
    }

    // ---- writing -----------------------------------------------------------------------

    /** A value percent-encoded: every character but A-Z a-z 0-9 - . _ ~ as %HH. */
    static String encode(String v) {
        StringBuilder b = new StringBuilder(v.length() + 8);
        for (int i = 0; i < v.length(); ++i) {
            char c = v.charAt(i);
            if (c >= 'A' && c <= 'Z' || c >= 'a' && c <= 'z' || c >= '0' && c <= '9' || c == '-' || c == '.' || c == '_' || c == '~')
                b.append(c);
            else
                b.append('%').append("0123456789ABCDEF".charAt(c >> 4 & 15)).append("0123456789ABCDEF".charAt(c & 15));
        }
        return b.toString();
    }

    static String write(List<Gs1Element> elements, String[] dlPath, String host) {
        String stem = host == null ? "https://id.gs1.org" : host.contains("://") ? host : "https://" + host;
        if (stem.endsWith("/"))
            stem = stem.substring(0, stem.length() - 1);
        List<Gs1Element> path = new ArrayList<Gs1Element>();
        if (dlPath != null) {
            for (String ai : dlPath)
                for (Gs1Element e : elements)
                    if (e.getAi().equals(ai)) {
                        path.add(e);
                        break;
                    }
        } else {
            Gs1Element key = null;
            for (Gs1Element e : elements)
                if (e.entry.dlQualifiers != null) {
                    key = e;
                    break;
                }
            if (key == null)
                return null;
            String best = null;
            List<Gs1Element> bestPath = null;
            for (String[] list : key.entry.dlQualifiers) {
                List<Gs1Element> tried = new ArrayList<Gs1Element>();
                tried.add(key);
                StringBuilder name = new StringBuilder(key.getAi());
                for (String q : list)
                    for (Gs1Element e : elements)
                        if (e.getAi().equals(q)) {
                            tried.add(e);
                            name.append(' ').append(q);
                            break;
                        }
                if (bestPath == null || tried.size() > bestPath.size()
                    || tried.size() == bestPath.size() && name.toString().compareTo(best) < 0) {
                    bestPath = tried;
                    best = name.toString();
                }
            }
            path = bestPath;
        }
        StringBuilder b = new StringBuilder(stem);
        for (Gs1Element e : path)
            b.append('/').append(e.getAi()).append('/').append(encode(e.getValue()));
        char sep = '?';
        List<String> written = new ArrayList<String>();
        for (int pass = 0; pass < 2; ++pass) {
            for (Gs1Element e : elements) {
                if ((e.entry.fixed > 0) != (pass == 0) || path.contains(e) || written.contains(e.getAi()))
                    continue;
                if (!e.entry.dlAttribute)
                    return null;
                written.add(e.getAi());
                b.append(sep).append(e.getAi()).append('=').append(encode(e.getValue()));
                sep = '&';
            }
        }
        return b.toString();
    }
}
