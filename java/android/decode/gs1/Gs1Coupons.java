package android.decode.gs1;

import android.decode.gs1.Gs1Error.Rule;

/**
 * The coupon values of (8110) and (8112): digits in fields, each of a fixed
 * width or of a width its own length digit gives, read left to right. The
 * first field that does not fit is the error; nothing may follow the last.
 */
final class Gs1Coupons {
    private Gs1Coupons() {
    }

    /** A walk along one value: where the next field starts, and the first fault. */
    private static final class Fields {
        final Gs1Parser p;
        final Gs1Ai ai;
        final String s;
        final int end;
        int at;
        boolean ok = true;

        Fields(Gs1Parser p, Gs1Ai ai, String s, int a, int b) {
            this.p = p;
            this.ai = ai;
            this.s = s;
            this.at = a;
            this.end = b;
        }

        /** The next n characters as a number, or -1 (the fault said) when they are not n digits. */
        int take(int n, String what) {
            if (!ok)
                return -1;
            if (end - at < n)
                return fault(end, what + " cut short");
            for (int k = at; k < at + n; ++k)
                if (!Gs1Checks.isDigit(s.charAt(k)))
                    return fault(k, what + " wants digits");
            int v = n <= 9 ? Gs1Checks.num(s, at, n) : 0;
            at += n;
            return v;
        }

        /** One digit that must be among allowed. */
        int one(String allowed, String what) {
            int start = at;
            int v = take(1, what);
            if (v >= 0 && allowed.indexOf('0' + v) < 0)
                return fault(start, what + " " + v + " is not one of " + allowed);
            return v;
        }

        /** A length digit among allowed, then base + that many digits. */
        void sized(String allowed, int base, String what) {
            int n = one(allowed, what + "'s length digit");
            if (n >= 0)
                take(base + n, what);
        }

        int fault(int k, String what) {
            if (ok)
                Gs1Checks.fail(p, ai, k, Rule.VALUE, "coupon: " + what);
            ok = false;
            return -1;
        }

        boolean done() {
            if (ok && at < end)
                fault(at, "data after the last field");
            return ok;
        }
    }

    /** (8110): the North American coupon code. */
    static boolean code(Gs1Parser p, Gs1Ai ai, String s, int a, int b) {
        Fields f = new Fields(p, ai, s, a, b);
        f.sized("0123456", 6, "company prefix");
        f.take(6, "offer code");
        f.sized("12345", 0, "save value");
        f.sized("12345", 0, "purchase requirement");
        f.one("012349", "purchase requirement code");
        f.take(3, "purchase family code");
        int last = 0;
        int expiry = -1;
        while (f.ok && f.at < b) {
            int start = f.at;
            int field = f.one("1234569", "optional field");
            if (field <= last) {
                if (field >= 0)
                    f.fault(start, "optional field " + field + " after field " + last);
                break;
            }
            last = field;
            switch (field) {
            case 1: // a second purchase
                f.one("0123", "additional purchase rules code");
                f.sized("12345", 0, "second purchase requirement");
                f.one("012349", "second purchase requirement code");
                f.take(3, "second purchase family code");
                purchasePrefix(f, "second purchase company prefix");
                break;
            case 2: // a third purchase
                f.sized("12345", 0, "third purchase requirement");
                f.one("012349", "third purchase requirement code");
                f.take(3, "third purchase family code");
                purchasePrefix(f, "third purchase company prefix");
                break;
            case 3:
                expiry = date(f, "expiration date");
                break;
            case 4: {
                int from = f.at;
                int start4 = date(f, "start date");
                if (start4 >= 0 && expiry >= 0 && start4 > expiry)
                    f.fault(from, "start date after the expiration date");
                break;
            }
            case 5:
                f.sized("0123456789", 6, "serial number");
                break;
            case 6:
                f.sized("1234567", 6, "retailer id");
                break;
            default: // 9: miscellaneous
                f.one("01256", "save value code");
                f.one("012", "save value applies to item");
                f.take(1, "store coupon flag");
                f.one("01", "don't multiply flag");
                break;
            }
        }
        return f.done();
    }

    /** A length digit 0 to 6 and the company prefix, or 9 for none. */
    private static void purchasePrefix(Fields f, String what) {
        int n = f.one("01234569", what + "'s length digit");
        if (n >= 0 && n != 9)
            f.take(6 + n, what);
    }

    /** A date YYMMDD with a real day, as YYYYMMDD; -1 when it is none. */
    private static int date(Fields f, String what) {
        int from = f.at;
        if (f.take(6, what) < 0)
            return -1;
        int y = f.p.century(Gs1Checks.num(f.s, from, 2));
        int m = Gs1Checks.num(f.s, from + 2, 2);
        int d = Gs1Checks.num(f.s, from + 4, 2);
        if (!Gs1Checks.date(f.p, f.ai, y, m, d, false, f.s, from, 6)) {
            f.ok = false;
            return -1;
        }
        return y * 10000 + m * 100 + d;
    }

    /** (8112): the positive offer file coupon. */
    static boolean positiveOffer(Gs1Parser p, Gs1Ai ai, String s, int a, int b) {
        Fields f = new Fields(p, ai, s, a, b);
        f.one("01", "coupon format");
        f.sized("0123456", 6, "coupon funder id");
        f.take(6, "offer code");
        f.sized("0123456789", 6, "serial number");
        return f.done();
    }
}
