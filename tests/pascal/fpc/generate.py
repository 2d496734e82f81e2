#!/usr/bin/env python3
"""The platform's answers for the runtime routines scripts call.

Emits many calls per routine family, runs them through Free Pascal 3.2.2 in
Delphi mode with the server's format settings (decimal ",", thousands blank,
date ".", dd/mm/yyyy, hh:mm, hh:mm:ss; the families of FAMILY_SEPARATORS
with other separators) and writes answers.txt beside this
file: one row per call, "name<TAB>call<TAB>answer", the answer being the
platform's text or "!" and its exception class. PlatformTableTest.cpp runs the
same calls through the engine and compares row by row; it needs no fpc.

Regenerate the answers (needs fpc on the PATH):
    python3 tests/pascal/fpc/generate.py

Every call is a String expression of Pascal that compiles both in Free Pascal
and in the engine; the helpers it uses (I32, F, V, FV, ...) are in
prelude.pas. Integer results go through I32, which cuts Free Pascal's 64-bit
intermediates to the 32 bits Pascal Script computes in. Calls that would only
show Free Pascal's own 64-bit Integer arithmetic, its x87 trigonometry or its
crashes are not generated.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS_PER_PART = 100
# Families whose rows that raise print the message beside the class.
MESSAGE_FAMILIES = {"convmsg"}
# Families that run with other separators than the server's: the decimal and
# the thousand separator (PlatformTableTest.cpp sets the same).
FAMILY_SEPARATORS = {"plainformatdot": (".", ","), "plainformatapos": (".", "'"),
                     "plainformatcomma": (",", ".")}


def q(s):
    """A Pascal string literal of s; control characters as #n."""
    if s == "":
        return "''"
    out, lit = [], ""
    for ch in s:
        if ord(ch) < 32:
            if lit:
                out.append("'" + lit + "'")
                lit = ""
            out.append("#%d" % ord(ch))
        else:
            lit += "''" if ch == "'" else ch
    if lit:
        out.append("'" + lit + "'")
    return "+".join(out) if len(out) > 1 else out[0]


def fl(x):
    """A Pascal real literal of x, passed through FV so it stays a Double."""
    r = repr(float(x))
    if "e" in r or "E" in r:
        m, e = r.split("e")
        if "." not in m:
            m += ".0"
        r = m + "E" + e
    if r.startswith("-"):
        return "FV(-" + r[1:] + ")"
    return "FV(" + r + ")"


class Table:
    def __init__(self):
        self.families = {}  # family -> list of (name, call)
        self.names = set()

    def add(self, family, name, call):
        base = family + "." + name
        n, full = 1, base
        while full in self.names:
            n += 1
            full = "%s.%d" % (base, n)
        self.names.add(full)
        self.families.setdefault(family, []).append((full, call))


T = Table()

TEXTS = ["", "a", "abc", " abc ", "Hello, World", "  \t x\ty \r\n", "AbC dEf",
         "привет Мир", "Straße", "ÄÖÜ äöü", "ǅ", "i İ ı", "x'y", "a\x00b", "123",
         "ﬁ", "日本語", "ß", "ΣΑΣ σας"]


def strings():
    fam = "strings"
    samples = ["", "abc", "Hello, World", "привет мир", "a\x00b"]
    for s in samples:
        for i in [-1, 0, 1, 2, 5, 100]:
            for n in [-1, 0, 1, 3, 100, 2147483647]:
                T.add(fam, "Copy", "Copy(%s, %d, %d)" % (q(s), i, n))
    for s in samples:
        for i in [-1, 0, 1, 3, 100]:
            for n in [-1, 0, 1, 2, 100]:
                T.add(fam, "Delete", "Del(%s, %d, %d)" % (q(s), i, n))
            for part in ["", "XY", "ж"]:
                T.add(fam, "Insert", "Ins(%s, %s, %d)" % (q(part), q(s), i))
    hays = ["", "abcabc", "Hello, World", "привет мир", "aaa"]
    needles = ["", "a", "bc", "c", "abcabcx", "мир", "o", "aa", "A"]
    for h in hays:
        for n in needles:
            T.add(fam, "Pos", "I32(Pos(%s, %s))" % (q(n), q(h)))
            for off in [0, 1, 2, 4, 7, 100]:
                T.add(fam, "PosEx", "I32(PosEx(%s, %s, %d))" % (q(n), q(h), off))
    for s in TEXTS + ["\x01a\x1f", " ", "\t\t", "\xa0x\xa0"]:
        for fn in ["Trim", "TrimLeft", "TrimRight", "UpperCase", "LowerCase",
                   "AnsiUpperCase", "AnsiLowerCase", "QuotedStr"]:
            T.add(fam, fn, "%s(%s)" % (fn, q(s)))
        T.add(fam, "Length", "I32(Length(%s))" % q(s))
        T.add(fam, "AnsiQuotedStr", "AnsiQuotedStr(%s, '\"')" % q(s))
    pairs = [("", ""), ("a", ""), ("", "a"), ("abc", "abd"), ("abc", "ABC"), ("abc", "ab"),
             ("a", "B"), ("B", "a"), ("Straße", "STRASSE"), ("привет", "ПРИВЕТ"),
             ("é", "e"), ("z", "é"), ("a b", "a-b"), ("_", "a"), ("10", "9")]
    for a, b in pairs:
        for fn in ["CompareStr", "CompareText", "AnsiCompareStr", "AnsiCompareText"]:
            # The sign is what these promise; Free Pascal's magnitudes are not.
            T.add(fam, fn, "I32(Sgn(%s(%s, %s)))" % (fn, q(a), q(b)))
        for fn in ["SameText", "AnsiSameText", "SameStr", "AnsiSameStr"]:
            T.add(fam, fn, "B(%s(%s, %s))" % (fn, q(a), q(b)))
    reps = [("abcabc", "b", "X"), ("abcabc", "B", "X"), ("aaaa", "aa", "a"), ("", "a", "b"),
            ("abc", "", "X"), ("abc", "abc", ""), ("Привет привет", "привет", "мир"),
            ("Straße STRASSE", "straße", "x"), ("a.b.c", ".", ".."), ("xyz", "Z", "zz")]
    flags = ["[]", "[rfReplaceAll]", "[rfIgnoreCase]", "[rfReplaceAll, rfIgnoreCase]"]
    for s, o, n in reps:
        for fl_ in flags:
            T.add(fam, "StringReplace", "StringReplace(%s, %s, %s, %s)" % (q(s), q(o), q(n), fl_))
    for s in ["", "abc", "привет"]:
        for n in [-1, 0, 1, 2, 4, 10]:
            T.add(fam, "LeftStr", "LeftStr(%s, %d)" % (q(s), n))
            T.add(fam, "RightStr", "RightStr(%s, %d)" % (q(s), n))
            T.add(fam, "DupeString", "DupeString(%s, %d)" % (q(s), n))
            for st in [-1, 0, 1, 3]:
                T.add(fam, "MidStr", "MidStr(%s, %d, %d)" % (q(s), st, n))
    for ch in ["a", "x", "*", "0"]:
        for n in [-5, 0, 1, 3]:
            T.add(fam, "StringOfChar", "StringOfChar('%s', %d)" % (ch, n))
    for ch in ["a", "z", "A", "1", "{", "`", " "]:
        T.add(fam, "UpCase", "UpCase('%s')" % ch)
    for d, s in [(".", "a.b.c"), ("./", "a/b.c"), ("", "abc"), ("x", "abc"), (",", "")]:
        T.add(fam, "LastDelimiter", "I32(LastDelimiter(%s, %s))" % (q(d), q(s)))
    for a, b, c in [("", "", ""), ("a", "b", "c"), ("при", "вет", "!")]:
        T.add(fam, "Concat", "Concat(%s, %s, %s)" % (q(a), q(b), q(c)))
    ints = [0, 1, -1, 9, 10, -10, 255, 1000, 65535, 2147483647, -2147483647, 123456789]
    for i in ints:
        T.add(fam, "IntToStr", "IntToStr(IV(%d))" % i)
    T.add(fam, "IntToStr", "IntToStr(IV(-2147483647 - 1))")
    for i in [0, 1, -1, 4294967296, 9223372036854775807, -9223372036854775807]:
        T.add(fam, "IntToStr64", "IntToStr(LV(%d))" % i)
    for s in ["abc", "aé", "日本語", ""]:
        T.add(fam, "Index", "I32(Ord(SV(%s + 'xyz')[2]))" % q(s))


def intconv():
    fam = "intconv"
    texts = ["0", "1", "-1", "+5", "-0", " 12", "12 ", " 12 ", "\t7", "007", "2147483647",
             "2147483648", "-2147483648", "-2147483649", "4294967296", "$1F", "$1f", "x1F",
             "X1F", "0x1F", "$FFFFFFFF", "$7FFFFFFF", "$80000000", "&17", "%101", "1e3",
             "1,5", "1.5", "", " ", "abc", "12abc", "--1", "+-1", "1 2", "٣",
             "9223372036854775807", "9223372036854775808", "-9223372036854775808",
             "$FFFFFFFFFFFFFFFF", "0$1", "$", "-$10", "+$10", "1_000", "１２"]
    for s in texts:
        T.add(fam, "StrToInt", "I32(StrToInt(%s))" % q(s))
        T.add(fam, "StrToIntDef", "I32(StrToIntDef(%s, -3))" % q(s))
        T.add(fam, "TryStrToInt", "TInt(%s)" % q(s))
        T.add(fam, "StrToInt64", "I64(StrToInt64(%s))" % q(s))
        T.add(fam, "StrToInt64Def", "I64(StrToInt64Def(%s, -3))" % q(s))
        T.add(fam, "TryStrToInt64", "TInt64(%s)" % q(s))
    ftexts = ["0", "1", "-1", "1,5", "1.5", "-0,25", " 1,5", "1,5 ", "1e3", "1E-3", "1,5e2",
              "2,5E+10", ",5", "5,", "1 000,5", "1 000", "", " ", "abc", "1,5,5", "Inf", "NaN",
              "-Inf", "1e308", "1e309", "1e-320", "1e-400", "0,1", "0,3", "123456789012345678",
              "$10", "+1,5", "--1", "1,2345678901234567", "3,14159265358979", "1e", "e5",
              "1d3", "0,000001", "99999999999999999999"]
    for s in ftexts:
        T.add(fam, "StrToFloat", "F(StrToFloat(%s))" % q(s))
        T.add(fam, "StrToFloatDef", "F(StrToFloatDef(%s, FV(-3.5)))" % q(s))
        T.add(fam, "TryStrToFloat", "TFlt(%s)" % q(s))
    ctexts = ["0", "1", "-1", "1,5", "0,00005", "0,00015", "2,00025", "1,23445", "1,23455",
              "-1,23445", "0,0001", "0,00004", "0,00006", "922337203685477,5807",
              "922337203685477,5808", "-922337203685477,5808", "1e3", "1,5e-3", " 2,5", "2,5 ",
              "", "abc", "1.5", "1 000", "12345,6789", "99999,99995", "0,99995"]
    for s in ctexts:
        T.add(fam, "StrToCurr", "C(StrToCurr(%s))" % q(s))
    floats = [0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, -2.5, 1 / 3, 2 / 3, 100.0, 1e15, 1e16,
              123456789012345.0, 1234567890123456.0, 1e-5, 1e-4, 0.0001234, 1e21, 1e22,
              1.7976931348623157e308, 5e-324, 2.2250738585072014e-308, 3.14159265358979,
              -0.000001, 12345.678, 0.3, 1.005, 2.675, 9.95, 1e100, -1e-100, 99999.99999,
              0.1 + 0.2, 1e14 + 0.5, 4.35, 1.15, 255.255]
    for x in floats:
        T.add(fam, "FloatToStr", "FloatToStr(%s)" % fl(x))
        T.add(fam, "FloatToStrCurr", "CurrToStr(%s)" % fl(x)) if abs(x) < 9e14 else None
    for i in [0, 1, -1, 15, 16, 255, 256, 65535, -2, 2147483647, -2147483647, 4294967295,
              9223372036854775807, -9223372036854775807]:
        for d in [0, 1, 2, 4, 8, 16, 20]:
            T.add(fam, "IntToHex", "IntToHex(LV(%d), %d)" % (i, d))
    for i in [-1, 255, -2147483647, 7]:
        for d in [0, 2, 8]:
            T.add(fam, "IntToHexInt", "IntToHex(IV(%d), %d)" % (i, d))
    btexts = ["True", "false", "TRUE", "1", "0", "-1", "2", "0,5", "yes", "", " true ", "t", "f",
              "0,0"]
    for s in btexts:
        T.add(fam, "StrToBool", "B(StrToBool(%s))" % q(s))
        T.add(fam, "StrToBoolDef", "B(StrToBoolDef(%s, True))" % q(s))
    for b in ["True", "False"]:
        T.add(fam, "BoolToStr", "BoolToStr(%s)" % b)
        T.add(fam, "BoolToStr", "BoolToStr(%s, True)" % b)


def fmt():
    fam = "format"
    ints = [0, 1, -1, 42, -42, 12345, -12345, 2147483647, -2147483647, 255, 1000000]
    specs_i = ["%d", "%5d", "%-5d", "%.3d", "%8.3d", "%-8.3d", "%x", "%X", "%.8x", "%4x",
               "%u", "%n", "%.0n", "%e", "%f", "%s", "%05d", "%+d", "% d", "%*d", "%0:d %0:d",
               "%1:d", "[%d]", "%%%d", "%.10d", "%-1d", "%g", "%m", "%8.2f"]
    for i in ints:
        for s in specs_i:
            args = "[IV(%d)]" % i
            if s == "%*d":
                args = "[6, IV(%d)]" % i
            T.add(fam, "int", "Format(%s, %s)" % (q(s), args))
    for i in [4294967296, -4294967296, 9223372036854775807, -9223372036854775807]:
        for s in ["%d", "%x", "%u", "%.20d", "%n"]:
            T.add(fam, "int64", "Format(%s, [LV(%d)])" % (q(s), i))
    floats = [0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 2.675, 1.005, 0.15, -0.015, 1234567.891,
              -1234567.891, 1e-5, 1e20, 1e21, 123.456, 0.000123456, 1 / 3, 9.995, 99.5, 1e15,
              -0.0, 65536.305, 8.665, 1.7976931348623157e308, 5e-324]
    specs_f = ["%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.10f", "%10.2f", "%-10.2f", "%e", "%.0e",
               "%.3e", "%.15e", "%12.4e", "%g", "%.3g", "%.10g", "%.15g", "%n", "%.0n", "%.2n",
               "%m", "%.0m", "%.4m", "%s", "%d", "%5.1f|%-5.1f", "%.18f", "%.20g", "%12g"]
    for x in floats:
        for s in specs_f:
            T.add(fam, "float", "Format(%s, [%s])" % (q(s), fl(x)))
    strs = ["", "abc", "привет", "Hello, World", "日本"]
    specs_s = ["%s", "%5s", "%-5s", "%.2s", "%10.3s", "%-10.3s", "[%s]", "%s%s", "%1:s%0:s",
               "%d", "%x", "%f", "%8s|", "%-8s|", "%.0s", "%0:s-%0:s"]
    for st in strs:
        for s in specs_s:
            args = "[%s]" % q(st)
            if s in ("%s%s", "%1:s%0:s"):
                args = "[%s, 'z']" % q(st)
            T.add(fam, "str", "Format(%s, %s)" % (q(s), args))
    misc = [("%s %d %f", "['a', IV(1), FV(1.5)]"), ("%d", "[]"), ("%s", "[]"), ("abc", "[]"),
            ("", "[]"), ("%", "[IV(1)]"), ("%z", "[IV(1)]"), ("%2:s", "['a', 'b']"),
            ("%-*d|", "[4, IV(7)]"), ("%*.*f", "[8, 2, FV(3.14159)]"), ("%.*f", "[3, FV(2.5)]"),
            ("%s", "[True]"), ("%d", "[True]"), ("%s", "[IV(5)]"), ("%s", "[FV(1.5)]"),
            ("%d", "[FV(1.5)]"), ("%x", "[FV(1.5)]"), ("%d", "['5']"), ("%5%", "[IV(1)]"),
            ("%0:s%1:s%0:s", "['a', 'b']"), ("%1:s %s", "['a', 'b', 'c']"),
            ("%s", "[CV(1.5)]"), ("%f", "[CV(1.5)]"), ("%m", "[CV(-1234.5)]"),
            ("%.2f", "[CV(2.675)]"), ("%n", "[CV(1234567.891)]"), ("%d", "[CV(1)]"),
            ("%-3s|%3s", "['ä', 'ä']"), ("%5s", "['日本語']"), ("%.1s", "['ä']"),
            ("%.2s", "['ä']"), ("%s", "[VI(5)]"), ("%d", "[VI(5)]"), ("%s", "[VN]"),
            ("%s", "['a' + #0 + 'b']"), ("%10.4d", "[IV(-5)]"), ("%x %u %.8x", "[IV(-5)]"),
            ("%x", "[IV(-1)]"), ("%u", "[IV(-1)]"), ("%.8X", "[IV(-2147483647 - 1)]")]
    for s, a in misc:
        T.add(fam, "misc", "Format(%s, %s)" % (q(s), a))


def formatfloat():
    fam = "formatfloat"
    pats = ["0", "0.0", "0.00", "#.##", "#,##0.00", "#,##0", "0.###", "#", "00000", "0.00E+00",
            "0.###E-0", "##0.0E+0", "0.00e+00", "#,##0.00;(#,##0.00)", "0.00;-0.00;zero",
            "0;;'nil'", "'$'#,##0.00", "0.00 'руб.'", "\"x\"0", "0%", "0.0%", "#,##0.00 ¤",
            "", "0.0000000000", "#.#", ".00", "0.", ",0", "#,#", "0,0.00", "##,##,##0",
            "0.00;;", ";", "0E0", "0.0E-00", "#0.##########", "0.000000000000000000",
            "000.000", "x", "0.0\\x", "@", "0.00 \"ok\";\"neg\" 0.00"]
    vals = [0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -0.5, 0.005, 0.015, 0.125, 2.675, 1.005, 1234.5,
            -1234.5678, 1234567.891, 0.0001, 1e10, 1e15, 1e20, -1e-10, 0.999, 9.995, 99.995,
            123456789.125, 0.1, 1e-5, 12345.5, 65536.305]
    for p in pats:
        for x in vals:
            T.add(fam, "pat", "FormatFloat(%s, %s)" % (q(p), fl(x)))


# The patterns of digit places alone ("0.00", "#,##0"), which FormatFloat
# writes by a road of its own, and the numbers where rounding could go wrong:
# halves at each decimal and the doubles just off them, values that round to
# zero with a sign, the ends of that road's range (1e-6 and 1e17) and the
# double's integer range.
PLAIN_PATTERNS = ["0", "0.0", "0.00", "0.000", "#,##0", "#,##0.00", "#,##0.###", "#0.00", "#.##",
                  "00000", ".00", "0.000000", "0.000000000000000", ",0", "0.0,0", "#",
                  "0.00;-0.00", "#,##0.00;(#,##0.00)", "0.00;-0.00;'zero'"]
PLAIN_VALUES = [0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -0.5, -2.5, 0.05, 0.15, 0.25, 0.35, 0.45, 0.005,
                0.015, 0.025, 0.125, 0.375, -0.125, 2.675, 1.005, 1.115, 8.665, 65536.305,
                1234.565, -1234.565, 9.995, 99.995, 999.995, 0.995, 0.9995, 0.0005, 0.0015,
                -0.001, -0.004, -0.005, -0.0049, -0.0001, -0.4, -0.45, 0.1 + 0.2, 1 / 3, 2 / 3,
                1234567.891, -1234567.891, 12345678.125, 1e10 + 0.005, 1e-6, 1.5e-6, 9.99e-7,
                1e-7, 4.5e-6, 1e15, 1e15 + 0.5, 1e15 - 0.5, 999999999999999.9, 1e15 + 0.125,
                123456789012345.67, 4503599627370495.5, 9007199254740992.0, 9007199254740993.0,
                1e16, 1e16 + 2, 12345678901234567.0, 99999999999999984.0, 1e17, 1.5e17,
                65153436171425.3125]


def plainformat():
    fam = "plainformat"
    for p in PLAIN_PATTERNS:
        for x in PLAIN_VALUES:
            T.add(fam, "pat", "FormatFloat(%s, %s)" % (q(p), fl(x)))


def plainformat_separators():
    pats = ["#,##0.00", "#,##0", "0.00", "#,##0.###", ",0", "#.##"]
    vals = [0.0, 0.5, -0.001, 2.675, 1234.565, -1234567.891, 999.995, 1e15 + 0.5,
            99999999999999984.0, 0.125]
    for fam in FAMILY_SEPARATORS:
        for p in pats:
            for x in vals:
                T.add(fam, "pat", "FormatFloat(%s, %s)" % (q(p), fl(x)))


def floattostrf():
    fam = "floattostrf"
    vals = [0.0, 1.0, -1.0, 0.5, 2.5, 1.5, 2.675, 8.665, 65536.305, 9.95, 0.15, 1.005,
            1234567.891, -1234567.891, 1e-5, 1e15, 1e16, 1e20, 1e21, 123.456, 1 / 3, 0.001,
            99.95, 1e300]
    fmts = ["ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"]
    for x in vals:
        for f_ in fmts:
            for p in [0, 1, 3, 7, 15, 18]:
                for d in [0, 1, 2, 4]:
                    T.add(fam, f_[2:], "FloatToStrF(%s, %s, %d, %d)" % (fl(x), f_, p, d))
    for x in [1.5, 123.456, -0.25]:
        for f_ in fmts:
            for p, d in [(-1, 2), (15, -1), (20, 2), (15, 20), (-5, -5), (100, 3)]:
                T.add(fam, "edge", "FloatToStrF(%s, %s, %d, %d)" % (fl(x), f_, p, d))


def ed(y, m, d):
    return "EncodeDate(%d, %d, %d)" % (y, m, d)


def dates():
    fam = "dates"
    ymd = [(2024, 2, 29), (2023, 2, 29), (2000, 2, 29), (1900, 2, 29), (2100, 2, 29),
           (1899, 12, 30), (1899, 12, 29), (1, 1, 1), (9999, 12, 31), (10000, 1, 1), (0, 1, 1),
           (2024, 0, 1), (2024, 13, 1), (2024, 1, 0), (2024, 1, 32), (2024, 4, 31), (2024, 4, 30),
           (1582, 10, 10), (1600, 2, 29), (1700, 2, 29), (2400, 2, 29), (1753, 1, 1),
           (1850, 6, 15), (2150, 12, 31), (1970, 1, 1), (2038, 1, 19)]
    for y, m, d in ymd:
        T.add(fam, "EncodeDate", "F(%s)" % ed(y, m, d))
        T.add(fam, "TryEncodeDate", "TEncDate(%d, %d, %d)" % (y, m, d))
        T.add(fam, "YMD", "YMD(%s)" % ed(y, m, d))
        T.add(fam, "DateToStr", "DateToStr(%s)" % ed(y, m, d))
        T.add(fam, "DayOfWeek", "I32(DayOfWeek(%s))" % ed(y, m, d))
        T.add(fam, "IsLeapYear", "B(IsLeapYear(%d))" % y)
    for v in [0, 1, -1, 0.5, -0.5, -1.5, 45000.75, 2958465.999, -693593, 36526, 60, 59, 61,
              -700000, 1e-9, 0.99999999, 45292.999999999]:
        T.add(fam, "YMDof", "YMD(%s)" % fl(v))
        T.add(fam, "HMSof", "HMS(%s)" % fl(v))
        T.add(fam, "DateToStrOf", "DateToStr(%s)" % fl(v))
        T.add(fam, "TimeToStrOf", "TimeToStr(%s)" % fl(v))
        T.add(fam, "DateTimeToStrOf", "DateTimeToStr(%s)" % fl(v))
        T.add(fam, "DayOfWeekOf", "I32(DayOfWeek(%s))" % fl(v))
    for h, m, s, ms in [(0, 0, 0, 0), (23, 59, 59, 999), (24, 0, 0, 0), (12, 60, 0, 0),
                        (12, 0, 60, 0), (12, 0, 0, 1000), (9, 30, 0, 0), (13, 5, 7, 250)]:
        T.add(fam, "EncodeTime", "F(EncodeTime(%d, %d, %d, %d))" % (h, m, s, ms))
        T.add(fam, "TryEncodeTime", "TEncTime(%d, %d, %d, %d)" % (h, m, s, ms))
        T.add(fam, "HMS", "HMS(EncodeTime(%d, %d, %d, %d))" % (h, m, s, ms))
        T.add(fam, "TimeToStr", "TimeToStr(EncodeTime(%d, %d, %d, %d))" % (h, m, s, ms))
    dtexts = ["01.02.2024", "1.2.2024", "29.02.2024", "29.02.2023", "31.04.2024", "01.02.24",
              "01.02.50", "01.02.49", "01.02", "1.2", "01/02/2024", "2024-02-01", "", " ",
              "01. 02. 2024", " 01.02.2024", "01.02.2024 ", "32.01.2024", "00.01.2024",
              "01.13.2024", "01.02.2024 10:30", "abc", "1.1.1", "31.12.9999", "01.01.0001",
              "01.01.10000", "1..2024", "01.02.2024.", "15.06.1850", "15.06.2150", "001.002.2024",
              "01.02.-2024"]
    for s in dtexts:
        T.add(fam, "StrToDate", "F(StrToDate(%s))" % q(s))
        T.add(fam, "TryStrToDate", "TDate(%s)" % q(s))
    ttexts = ["10:30", "10:30:15", "1:02", "1: 02", "01:02:03.456", "10:30:15,5", "23:59:59",
              "24:00", "25:00", "10:60", "10:30:60", "10", "10:", ":30", "", " ", "abc",
              "10:30 AM", "10:30 PM", "12:00 am", "12:00 pm", "10.30", "10-30", " 10:30",
              "10:30 ", "0:0:0", "10:30:15:20", "99:99", "-1:00", "10:30:15.5"]
    for s in ttexts:
        T.add(fam, "StrToTime", "F(StrToTime(%s))" % q(s))
        T.add(fam, "TryStrToTime", "TTime(%s)" % q(s))
    dttexts = ["01.02.2024 10:30", "01.02.2024 10:30:15", "01.02.2024", "10:30", "01.02.2024  10:30",
               "01.02.2024T10:30", "", "abc", "29.02.2023 10:00", "01.02.2024 25:00",
               "31.12.1899 12:00", "01.02.2024 1:2:3"]
    for s in dttexts:
        T.add(fam, "StrToDateTime", "F(StrToDateTime(%s))" % q(s))
        T.add(fam, "TryStrToDateTime", "TDateTime_(%s)" % q(s))
    for y, m, d in [(2024, 1, 31), (2024, 3, 31), (2023, 1, 31), (2024, 2, 29), (2024, 12, 15),
                    (1899, 12, 31), (2100, 1, 31), (1, 1, 1), (9999, 12, 1)]:
        for n in [-13, -12, -1, 0, 1, 2, 11, 12, 13, 24, 120, -1200]:
            T.add(fam, "IncMonth", "YMD(IncMonth(%s, %d))" % (ed(y, m, d), n))
    T.add(fam, "IncMonthDefault", "YMD(IncMonth(%s))" % ed(2024, 1, 31))
    T.add(fam, "IncMonthTime", "F(IncMonth(%s + 0.75, 1))" % ed(2024, 1, 31))
    for y, m, d in [(1970, 1, 1), (2024, 2, 29), (1969, 12, 31), (2038, 1, 19), (1900, 1, 1)]:
        T.add(fam, "DateTimeToUnix", "I64(DateTimeToUnix(%s))" % ed(y, m, d))
    for u in [0, 1, -1, 86400, 1700000000, -2208988800, 253402300799]:
        T.add(fam, "UnixToDateTime", "F(UnixToDateTime(LV(%d)))" % u)


def formatdatetime():
    fam = "formatdatetime"
    pats = ["hh.mm", "hh-mm", 'hh"h"mm', "dd.mm.yyyy hh.mm", "[h]:mm", "[hh]:nn", "hh:mm",
            "hh:nn:ss", "h:n:s", "hh:mm:ss.zzz", "h:m", "mm", "m", "mmm", "mmmm", "d", "dd",
            "ddd", "dddd", "ddddd", "dddddd", "yy", "yyyy", "y", "c", "t", "tt", "am/pm", "a/p",
            "ampm", "hh:nn am/pm", "h AM/PM", "hh:mm a/p", "h:nn ampm", "hh 'h' mm",
            "'quoted' hh", '"dq" nn', "dd/mm/yyyy", "d/m/yy", "yyyy-mm-dd", "yyyymmdd",
            "dd mmm yyyy", "mmmm d, yyyy", "hh", "h", "n", "nn", "s", "ss", "z", "zzz",
            "hh:mm:ss", "mm:ss", "m:ss", "hh.nn", "dd.mm.yyyy hh:mm", "dd-mm-yyyy", "hhmm",
            "hh mm", "hh/mm", "mm/dd", "d.m", "yyyy.mm", "mm.yyyy", "hh:mm.ss", "h:mm:ss am/pm",
            "", "x", "hh'x'mm", "hh\\mm", "[m]", "[s]", "[n]", "[h]:nn:ss", "dddd d mmmm yyyy",
            "\"Today is\" dddd", "hh:mm\"h\"", "/", ":", "h:m:s.z", "yy/m/d", "gg", "e", "ee",
            "hhh", "mmmmm", "ddddddd", "nnn", "sss", "yyy", "hh:mm A/P", "AMPM h", "am/pmhh"]
    moments = [(2024, 7, 4, 9, 30, 5, 7), (2024, 12, 31, 23, 59, 59, 999), (2024, 1, 1, 0, 0, 0, 0),
               (1899, 12, 30, 12, 0, 0, 0), (1850, 3, 5, 13, 7, 8, 90), (2150, 11, 9, 1, 2, 3, 4),
               (2024, 2, 29, 12, 30, 0, 500)]
    for (y, mo, d, h, mi, s, ms) in moments:
        val = "%s + EncodeTime(%d, %d, %d, %d)" % (ed(y, mo, d), h, mi, s, ms)
        for p in pats:
            T.add(fam, "pat", "FormatDateTime(%s, %s)" % (q(p), val))
    for v in [0, 1.5, 2.25, -1.25, 30.5, 45000.999999]:
        for p in ["[h]:mm", "[h]:nn:ss", "[n]", "[s]", "c", "dd.mm.yyyy hh:nn:ss"]:
            T.add(fam, "span", "FormatDateTime(%s, %s)" % (q(p), fl(v)))


def variants():
    fam = "variants"
    vals = {"Null": "VN", "Empty": "VU", "I1": "VI(1)", "I0": "VI(0)", "Im5": "VI(-5)",
            "Imax": "VI(2147483647)", "L": "VL(9223372036854775807)", "F": "VF(2.5)",
            "Fm": "VF(-0.5)", "Cur": "VC(1.25)", "S": "VS('12')", "Sf": "VS('1,5')",
            "Sx": "VS('abc')", "Se": "VS('')", "T": "VB(True)", "Fa": "VB(False)"}
    ops = ["+", "-", "*", "/", "div", "mod", "and", "or", "xor"]
    cmps = ["=", "<>", "<", "<=", ">", ">="]
    keys = list(vals)
    for a in keys:
        for b in keys:
            for op in ops:
                # Free Pascal ends the program on an Unassigned operand of
                # "/", div and mod (run-time error 200): not copied.
                if op in ("/", "div", "mod") and "VU" in (vals[a], vals[b]):
                    continue
                T.add(fam, "%s%s%s" % (a, {"+": "Add", "-": "Sub", "*": "Mul", "/": "Div",
                                            "div": "IDiv", "mod": "Mod", "and": "And", "or": "Or",
                                            "xor": "Xor"}[op], b),
                      "V(%s %s %s)" % (vals[a], op, vals[b]))
            for op in cmps:
                T.add(fam, "%s%s%s" % (a, {"=": "Eq", "<>": "Ne", "<": "Lt", "<=": "Le",
                                            ">": "Gt", ">=": "Ge"}[op], b),
                      "B(%s %s %s)" % (vals[a], op, vals[b]))
    for a in keys:
        T.add(fam, "Neg" + a, "V(-%s)" % vals[a])
        T.add(fam, "Not" + a, "V(not %s)" % vals[a])
        T.add(fam, "VarType" + a, "I32(VarType(%s))" % vals[a])
        T.add(fam, "VarToStr" + a, "VarToStr(%s)" % vals[a])
        T.add(fam, "VarToStrDef" + a, "VarToStrDef(%s, 'x')" % vals[a])
        T.add(fam, "VarIsNull" + a, "B(VarIsNull(%s))" % vals[a])
        T.add(fam, "VarIsEmpty" + a, "B(VarIsEmpty(%s))" % vals[a])
        T.add(fam, "VarIsStr" + a, "B(VarIsStr(%s))" % vals[a])
        T.add(fam, "VarIsNumeric" + a, "B(VarIsNumeric(%s))" % vals[a])
        T.add(fam, "AsInt" + a, "IStr(IV(0) + %s)" % vals[a])
        T.add(fam, "AsFloat" + a, "F(FV(0) + %s)" % vals[a])
        T.add(fam, "AsStr" + a, "SV('') + %s" % vals[a])
    extra = ["V(VL(9223372036854775807) + VI(1))", "V(VL(-9223372036854775807) - VI(2))",
             "V(VI(2147483647) + VI(1))", "V(VI(2147483647) * VI(2))", "V(VL(4294967296) * VL(4294967296))",
             "V(VF(1e308) * VI(10))", "V(VI(1) / VI(0))", "V(VI(1) div VI(0))", "V(VF(1.5) + VS('2,5'))",
             "V(VS('a') + VS('b'))", "V(VS('1') + VI(1))", "V(VI(1) + VS('1'))", "V(VS('2') * VS('3'))",
             "V(VF(0.1) + VF(0.2))", "V(VC(0.1) + VC(0.2))", "V(VC(1) / VC(3))", "V(VI(7) / VI(2))",
             "V(VI(-7) div VI(2))", "V(VI(-7) mod VI(2))", "V(VI(5) shl VI(2))", "V(VI(-8) shr VI(1))",
             "V(VS('1e3') + VI(0))", "V(VS(' 5 ') + VI(0))", "V(VF(2.5) * VC(2))"]
    for e in extra:
        T.add(fam, "extra", e)


def math_():
    fam = "math"
    fvals = [0.0, 0.5, 1.5, 2.5, 3.5, -0.5, -1.5, -2.5, 0.49999999999999994, 1.4999999999, 2.5000001,
             1e15 + 0.5, 4503599627370495.5, 1e18, -1e18, 9.2e18, 1e19, 123.456, -123.456,
             0.1, 1e-300, 7.0]
    for x in fvals:
        T.add(fam, "Round", "I64(Round(%s))" % fl(x))
        T.add(fam, "Trunc", "I64(Trunc(%s))" % fl(x))
        T.add(fam, "Frac", "F(Frac(%s))" % fl(x))
        T.add(fam, "Int", "F(Int(%s))" % fl(x))
        if abs(x) < 2e9:
            T.add(fam, "Ceil", "I64(Ceil(%s))" % fl(x))
            T.add(fam, "Floor", "I64(Floor(%s))" % fl(x))
        T.add(fam, "AbsF", "F(Abs(%s))" % fl(x))
        T.add(fam, "SqrF", "F(Sqr(%s))" % fl(x))
    for x in [0.0, 1.0, 2.0, 0.25, 1e-10, 1e300, -1.0, -0.0, 1e308, 10.0, 100.0, 0.5]:
        T.add(fam, "Sqrt", "F(Sqrt(%s))" % fl(x))
        T.add(fam, "Ln", "F(Ln(%s))" % fl(x))
        T.add(fam, "Log10", "F(Log10(%s))" % fl(x))
    for x in [0.0, 1.0, -1.0, 10.0, 709.0, 710.0, -745.0, -746.0, 0.5, 100.0, -1000.0]:
        T.add(fam, "Exp", "F(Exp(%s))" % fl(x))
    for x in [0.0, 0.5, 1.0, -1.0, 3.0, 1e-5]:
        for fn in ["Sin", "Cos", "ArcTan", "Tan"]:
            T.add(fam, fn, "F(%s(%s))" % (fn, fl(x)))
    T.add(fam, "Pi", "F(Pi)")
    pw = [(2, 10), (2, 0.5), (2, -1), (0, 0), (0, -1), (-8, 1 / 3), (-2, 2), (-2, 3), (10, 308),
          (10, 309), (1.5, 2.5), (0, 2), (1, 1e300), (-1, 0.5), (2, 1024), (2, -1075), (10, -2)]
    for a, b in pw:
        T.add(fam, "Power", "F(Power(%s, %s))" % (fl(a), fl(b)))
    ints = [0, 1, -1, 7, -7, 46340, 46341, 65536, 2147483647, -2147483647, 100000]
    for i in ints:
        T.add(fam, "SqrI", "I32(Sqr(IV(%d)))" % i)
        T.add(fam, "AbsI", "I32(Abs(IV(%d)))" % i)
        T.add(fam, "SuccI", "I32(Succ(IV(%d)))" % i)
        T.add(fam, "PredI", "I32(Pred(IV(%d)))" % i)
        T.add(fam, "Odd", "B(Odd(IV(%d)))" % i)
        T.add(fam, "NegI", "I32(-IV(%d))" % i)
    T.add(fam, "AbsMin", "I32(Abs(IV(-2147483647) - 1))")
    T.add(fam, "PredMin", "I32(Pred(IV(-2147483647) - 1))")
    T.add(fam, "SuccMaxInt", "I32(Succ(IV(MaxInt)))")
    for a in [0, 1, -1, 7, -7, 2147483647, -2147483647, 65536, 100000]:
        for b in [1, -1, 2, -2, 3, 7, 65536, 2147483647]:
            for op in ["+", "-", "*", "div", "mod", "and", "or", "xor"]:
                T.add(fam, "IntOp", "I32(IV(%d) %s IV(%d))" % (a, op, b))
    for a in [1, -1, -7, 7, 2147483647, -2147483647, 255, 65536]:
        for n in [0, 1, 2, 4, 8, 16, 30, 31]:
            T.add(fam, "Shl", "I32(IV(%d) shl %d)" % (a, n))
            T.add(fam, "Shr", "I32(IV(%d) shr %d)" % (a, n))
        for n in [32, 33, 63, 64]:
            T.add(fam, "ShlBig", "I32(IV(%d) shl %d)" % (a, n))
            T.add(fam, "ShrBig", "I32(IV(%d) shr %d)" % (a, n))
    for a in [1, -1, 7, -7, 9223372036854775807]:
        for n in [0, 1, 32, 62, 63]:
            T.add(fam, "Shl64", "I64(LV(%d) shl %d)" % (a, n))
            T.add(fam, "Shr64", "I64(LV(%d) shr %d)" % (a, n))
    for a, b in [(1, 0), (0, 0), (-7, 0)]:
        T.add(fam, "DivZero", "I32(IV(%d) div IV(%d))" % (a, b))
        T.add(fam, "ModZero", "I32(IV(%d) mod IV(%d))" % (a, b))
        T.add(fam, "FDivZero", "F(FV(%d) / FV(%d))" % (a, b))
    T.add(fam, "MinDivM1", "I32((IV(-2147483647) - 1) div IV(-1))")
    fl_ops = [(1e308, "*", 10), (1e308, "+", 1e308), (1e-308, "/", 1e10), (1e-308, "*", 1e-308),
              (0.1, "+", 0.2), (1, "/", 3), (-1e308, "*", 10), (1e308, "-", -1e308), (5, "/", 2)]
    for a, op, b in fl_ops:
        T.add(fam, "FloatOp", "F(%s %s %s)" % (fl(a), op, fl(b)))
    T.add(fam, "InfMinusInf", "F((FV(1e308) * 10) - (FV(1e308) * 10))")
    for a in [1, 2, -3]:
        for b in [0, 5, -1]:
            T.add(fam, "Min", "I32(Min(IV(%d), IV(%d)))" % (a, b))
            T.add(fam, "Max", "I32(Max(IV(%d), IV(%d)))" % (a, b))
            T.add(fam, "MinF", "F(Min(FV(%d.5), FV(%d.25)))" % (a, b))
    for a, b in [(1, 2), (-1, 1), (2147483647, 2147483647), (-2147483647, -10)]:
        T.add(fam, "IntMulToFloat", "F(IV(%d) * FV(1) * IV(%d))" % (a, b))
        T.add(fam, "IntSlash", "F(IV(%d) / IV(%d))" % (a, b))


def rounding():
    fam = "rounding"
    halves = [0.5, 1.5, 2.5, 3.5, -0.5, -1.5, -2.5, 10.5, 11.5, 0.05, 0.15, 0.25, 0.35, 0.45,
              0.55, 0.65, 0.75, 0.85, 0.95, 1.005, 1.015, 1.025, 1.035, 1.045, 1.055, 1.065, 1.075,
              1.085, 1.095, 2.675, 8.665, 9.995, 65536.305, 1234.565, 0.125, 0.375, -0.015,
              -0.125, -1.005, 100.005, 4.355, 0.0005, 0.0015, 3.14159, 12.345, 1.45, 2.345,
              99.995, 0.285, 1.115, 7.005]
    for x in halves:
        T.add(fam, "Round", "I64(Round(%s))" % fl(x))
        for d in [0, 1, 2, 3]:
            T.add(fam, "FormatF", "Format('%%.%df', [%s])" % (d, fl(x)))
            T.add(fam, "FormatN", "Format('%%.%dn', [%s])" % (d, fl(x)))
            T.add(fam, "FixedF", "FloatToStrF(%s, ffFixed, 15, %d)" % (fl(x), d))
            T.add(fam, "NumberF", "FloatToStrF(%s, ffNumber, 15, %d)" % (fl(x), d))
            T.add(fam, "FormatFloat", "FormatFloat('0.%s', %s)" % ("0" * d, fl(x)) if d else
                  "FormatFloat('0', %s)" % fl(x))
        T.add(fam, "FormatE", "Format('%%.3e', [%s])" % fl(x))
        T.add(fam, "FormatG", "Format('%%.2g', [%s])" % fl(x))
        T.add(fam, "FormatM", "Format('%%m', [%s])" % fl(x))
        T.add(fam, "Curr", "C(%s)" % fl(x))
        T.add(fam, "FormatFloatE", "FormatFloat('0.00E+00', %s)" % fl(x))


def currency():
    fam = "currency"
    cvals = ["0", "1", "-1", "0.0001", "0.0003", "0.5", "1.5", "2.5", "-2.5", "0.0005", "0.0015",
             "922337203685.4775", "100000000000000", "12345.6789", "-0.0001", "2", "3", "7.77",
             "100"]
    for a in cvals:
        for b in cvals:
            for op in ["+", "-", "*", "/"]:
                T.add(fam, {"+": "Add", "-": "Sub", "*": "Mul", "/": "Div"}[op],
                      "C(CV(%s) %s CV(%s))" % (a, op, b))
    for a in cvals:
        for b in ["2", "0.5", "1.5", "1e-5", "0.1", "3"]:
            T.add(fam, "MulDouble", "C(CV(%s) * FV(%s))" % (a, b))
            T.add(fam, "AddDouble", "C(CV(%s) + FV(%s))" % (a, b))
            T.add(fam, "DivDouble", "C(CV(%s) / FV(%s))" % (a, b))
        T.add(fam, "MulInt", "C(CV(%s) * IV(3))" % a)
        T.add(fam, "ToFloat", "F(FV(0) + CV(%s))" % a)
        T.add(fam, "Neg", "C(-CV(%s))" % a)
        T.add(fam, "Round", "I64(Round(CV(%s)))" % a)
        T.add(fam, "Trunc", "I64(Trunc(CV(%s)))" % a)
        T.add(fam, "CurrToStr", "CurrToStr(CV(%s))" % a)
        T.add(fam, "FloatToStr", "FloatToStr(CV(%s))" % a)
    for x in [0.00005, 0.00015, 0.00025, 1.23445, 2.00025, -0.00005, 1e15, 922337203685477.0,
              0.1, 1 / 3]:
        T.add(fam, "FromDouble", "C(%s)" % fl(x))
    T.add(fam, "HighPlus", "C(CV(922337203685477) + CV(0.5807) + CV(0.0001))")
    # The bounds of Currency written as literals.
    for lit in ["922337203685477.5807", "-922337203685477.5807"]:
        T.add(fam, "Literal", "C(%s)" % lit)
        for op, b in [("+", "0.0001"), ("-", "0.0001"), ("*", "2"), ("/", "2"), ("*", "-1")]:
            T.add(fam, "LiteralOp", "C(%s %s CV(%s))" % (lit, op, b))
    T.add(fam, "Compare", "B(CV(0.1) + CV(0.2) = CV(0.3))")
    T.add(fam, "CompareLt", "B(CV(0.0001) < CV(0.0002))")


def langrules():
    fam = "langrules"
    for n in [1, 2, 5, 50]:
        T.add(fam, "ByOwnName", "ByOwnName(%d)" % n)
    T.add(fam, "NameSetsResult", "I32(NameSetsResult)")
    for n in [0, 2, 3]:
        T.add(fam, "NamedTwice", "NamedTwice(%d)" % n)
    T.add(fam, "NestedSets", "I32(NestedSets(4))")
    for n in [10, 1000, 3999, 5000, 20000]:
        T.add(fam, "Depth", "I32(Depth(%d))" % n)
    for i in [0, 1, 5, 127, 128, 255]:
        T.add(fam, "NotByte", "I64(not BV(%d))" % i)
        T.add(fam, "NotByteInPlace", "NotInPlace(%d)" % i)
        T.add(fam, "NotShortInt", "I64(not SBV(%d))" % (i if i < 128 else i - 256))
    for i in [0, 5, 32767, 32768, 65535]:
        T.add(fam, "NotWord", "I64(not WV(%d))" % i)
        T.add(fam, "NotSmallInt", "I64(not SWV(%d))" % (i if i < 32768 else i - 65536))
    for i in [0, 5, 4294967295]:
        T.add(fam, "NotCardinal", "I64(not CaV(%d))" % i)
    for i in [0, 5, -1, 9223372036854775807]:
        T.add(fam, "NotInt64", "I64(not LV(%d))" % i)
    T.add(fam, "NotByteMasked", "I64((not BV(5)) and 255)")
    T.add(fam, "NotByteCompare", "B(not BV(0) = 255)")
    low = "FV(-9.223372036854775808E18)"
    for fn in ["Round", "Trunc"]:
        T.add(fam, fn + "Low", "I64(%s(%s))" % (fn, low))
        T.add(fam, fn + "AboveLow", "I64(%s(FV(-9.2233720368547748E18)))" % fn)
        T.add(fam, fn + "High", "I64(%s(FV(9.223372036854775808E18)))" % fn)
        T.add(fam, fn + "BelowHigh", "I64(%s(FV(9.2233720368547748E18)))" % fn)
        T.add(fam, fn + "BelowLow", "I64(%s(FV(-9.223372036854777856E18)))" % fn)
    T.add(fam, "RoundLowHalf", "I64(Round(%s + FV(0.5)))" % low)


def convmsg():
    """Conversion errors with their messages: the frame of these rows prints
    the class and the message."""
    fam = "convmsg"
    for s in ["abc", "", " ", "12abc", "99999999999", "$G", "1,5"]:
        T.add(fam, "StrToInt", "I32(StrToInt(%s))" % q(s))
        T.add(fam, "StrToInt64", "I64(StrToInt64(%s))" % q(s))
    for s in ["abc", "", "1,5,5", "1.5", "Inf"]:
        T.add(fam, "StrToFloat", "F(StrToFloat(%s))" % q(s))
        T.add(fam, "StrToCurr", "C(StrToCurr(%s))" % q(s))
    for s in ["abc", "", "$1", "yes", "1,5", "0"]:
        T.add(fam, "StrToBool", "B(StrToBool(%s))" % q(s))
    for s in ["abc", "", "31.02.2024", "01.13.2024", "1.2.3.4"]:
        T.add(fam, "StrToDate", "F(StrToDate(%s))" % q(s))
    for s in ["abc", "", "25:00", "10:60", "10:30:15:20"]:
        T.add(fam, "StrToTime", "F(StrToTime(%s))" % q(s))
    for s in ["abc", "", "01.02.2024 1030", "01.02.2024 10", "01.02.2024 25:00",
              "31.02.2024 10:00", "10:30", "25:00", "01.02.2024 abc"]:
        T.add(fam, "StrToDateTime", "F(StrToDateTime(%s))" % q(s))
    # EncodeDate's and EncodeTime's refusals are compared by their class in
    # the dates family; their texts are the engine's own ("2024-2-30 is not
    # a valid date"), checked in tests/base.
    for f, a in [("%d", "['x']"), ("%d", "[]"), ("%s %s", "['a']"), ("%f", "[IV(1)]"),
                 ("%2:d", "[IV(1)]"), ("%x", "['a']"), ("%z", "[IV(1)]"), ("%", "[IV(1)]"),
                 ("%5%", "[IV(1)]"), ("%-5%|", "[IV(1)]")]:
        T.add(fam, "Format", "Format(%s, %s)" % (q(f), a))
    for s in ["abc", "1 000", "1,5", ""]:
        T.add(fam, "VarToInt", "VarTextToInt(%s)" % q(s))
        T.add(fam, "VarToFloat", "VarTextToFloat(%s)" % q(s))
    T.add(fam, "NullToStr", "NullToStr")


def decisions():
    """The points where the platform's answer was weighed against the
    engine's."""
    fam = "decisions"
    for x in [-0.04, -0.05, -0.06, 0.04, -0.004, -0.4]:
        for p in ["#.#;-#.#", "0.0;-0.0", "#,##0.00;(#,##0.00)", "0.0;-0.0;'zero'", "#;-#"]:
            T.add(fam, "FormatFloatNegZero", "FormatFloat(%s, %s)" % (q(p), fl(x)))
    for p, x in [(-1, 2.5), (-1, 1.25), (-5, 0.333), (0, 2.5), (1, 2.25)]:
        T.add(fam, "FormatStarPrec", "Format('%%.*f', [%d, %s])" % (p, fl(x)))
        T.add(fam, "FormatStarPrecE", "Format('%%.*e', [%d, %s])" % (p, fl(x)))
    T.add(fam, "FormatStarPrecS", "Format('%.*s|', [-1, 'abc'])")
    for x in [2.5, 0.1, 1 / 3, 123456.789, 1e-7, 2.675]:
        for p in [16, 17, 18, 19, 20]:
            T.add(fam, "FormatFixedLong", "Format('%%.%df', [%s])" % (p, fl(x)))
    for s in ["$1", "$0", "&1", "%1", "0x1", "1e3", "-1", "00"]:
        T.add(fam, "StrToBoolNumber", "B(StrToBool(%s))" % q(s))
    val = "EncodeDate(2024, 7, 4) + EncodeTime(9, 30, 5, 7)"
    pm = "EncodeDate(2024, 7, 4) + EncodeTime(21, 30, 5, 7)"
    for p in ["cc", "c c", "ccc", "am/p", "h am/p", "a/pm", "h a/p", "h AM/PM", "h am/pmx"]:
        T.add(fam, "FormatDateTime", "FormatDateTime(%s, %s)" % (q(p), val))
        T.add(fam, "FormatDateTimePm", "FormatDateTime(%s, %s)" % (q(p), pm))
    for s in ["01.02.2024 10", "01.02.2024 9", "01.02.2024 24", "01.02.2024 10 30",
              "01.02.2024 10:30", "01.02.2024 10 PM"]:
        T.add(fam, "StrToDateTimeNoSep", "F(StrToDateTime(%s))" % q(s))
        T.add(fam, "TryStrToDateTimeNoSep", "TDateTime_(%s)" % q(s))


def serverdates():
    """The date routines the server registers beside the system unit (in
    Free Pascal their nearest DateUtils routines, prelude.pas). Run by the
    script layer's tests, which have those routines."""
    fam = "serverdates"
    days = [(2024, 2, 29), (2024, 12, 31), (1, 1, 1), (1, 1, 7), (9999, 12, 31), (9999, 12, 25),
            (1899, 12, 30), (2023, 1, 1)]
    for y, m, d in days:
        v = ed(y, m, d)
        for n in [-1, 1, 7, -366, 3000000]:
            T.add(fam, "AddDay", "F(AddDay(%s, %d))" % (v, n))
        for n in [-1, 1, 53]:
            T.add(fam, "AddWeek", "F(AddWeek(%s, %d))" % (v, n))
        for n in [-1, 1, 12, -12]:
            T.add(fam, "AddMonth", "F(AddMonth(%s, %d))" % (v, n))
        for n in [-1, 1]:
            T.add(fam, "AddYear", "F(AddYear(%s, %d))" % (v, n))
        for n in [-25, 24, 8760]:
            T.add(fam, "AddHour", "F(AddHour(%s, %d))" % (v, n))
        for n in [-1, 1440, 525600]:
            T.add(fam, "AddMinute", "F(AddMinute(%s, %d))" % (v, n))
        for n in [-1, 86400]:
            T.add(fam, "AddSecond", "F(AddSecond(%s, %d))" % (v, n))
        for fn in ["BeginYear", "EndYear", "BeginMonth", "EndMonth", "BeginWeek", "EndWeek"]:
            T.add(fam, fn, "F(%s(%s))" % (fn, v))
        for fn in ["YearOf", "MonthOf", "DayOf", "WeekOf", "DayOfTheWeek"]:
            T.add(fam, fn, "I32(%s(%s))" % (fn, v))
    t = "EncodeDate(2024, 3, 10) + EncodeTime(13, 45, 30, 250)"
    for fn in ["HourOf", "MinuteOf", "SecondOf"]:
        T.add(fam, fn, "I32(%s(%s))" % (fn, t))
    for n in [1, -1, 100000]:
        T.add(fam, "AddHourTime", "F(AddHour(%s, %d))" % (t, n))
        T.add(fam, "AddDayTime", "F(AddDay(%s, %d))" % (t, n))
    pairs = [((2024, 1, 1), (2024, 12, 31)), ((2020, 2, 29), (2024, 2, 28)), ((1, 1, 1), (9999, 12, 31)),
             ((2024, 3, 1), (2024, 1, 31))]
    for (a, b) in pairs:
        for fn, w in [("YearsBetween", "I32"), ("MonthsBetween", "I32"), ("WeeksBetween", "I32"),
                      ("DaysBetween", "I32"), ("HoursBetween", "I64"), ("MinutesBetween", "I64"),
                      ("SecondsBetween", "I64")]:
            T.add(fam, fn, "%s(%s(%s, %s))" % (w, fn, ed(*a), ed(*b)))


def main():
    for gen in (strings, intconv, fmt, formatfloat, floattostrf, dates, formatdatetime, variants,
                math_, rounding, currency, langrules, convmsg, decisions, serverdates,
                plainformat, plainformat_separators):
        gen()
    work = tempfile.mkdtemp(prefix="kx-platform-")
    out_rows, crashed = [], []
    for fam, rows in T.families.items():
        answers = run_family(work, fam, rows, crashed)
        for (name, call), ans in zip(rows, answers):
            out_rows.append("%s\t%s\t%s" % (name, call, ans))
    with open(os.path.join(HERE, "answers.txt"), "w", encoding="utf-8",
              errors="surrogateescape") as f:
        f.write("# Free Pascal 3.2.2's answers (fpc -Mdelphi, server format settings);\n")
        f.write("# made by tests/pascal/fpc/generate.py: name<TAB>call<TAB>answer.\n")
        for name, call in crashed:
            f.write("# not copied, Free Pascal ends the program with a run-time error: %s %s\n"
                    % (name, call))
        for line in out_rows:
            f.write(line + "\n")
    print("%d rows in %d families, %d calls left out" % (len(out_rows), len(T.families),
                                                         len(crashed)))


def run_family(work, fam, rows, crashed):
    """The platform's answers for rows; a call on which Free Pascal ends the
    program (a run-time error no except block catches) is taken out of rows
    and noted in crashed, and the program runs again without it."""
    while True:
        src = os.path.join(work, "p_%s.pas" % fam)
        with open(src, "w", encoding="utf-8") as f:
            f.write(platform_program(fam, rows))
        r = subprocess.run(["fpc", "-Mdelphi", "-O1", "-Fi" + HERE, "-FE" + work, src],
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("fpc failed on %s:\n%s" % (fam, r.stdout[-4000:]))
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        run = subprocess.run([os.path.join(work, "p_%s" % fam)], capture_output=True, env=env)
        lines = run.stdout.decode("utf-8", "surrogateescape").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        if run.returncode == 0 and len(lines) == len(rows):
            return lines
        if len(lines) >= len(rows):
            sys.exit("%s: the platform's program ended with %d" % (fam, run.returncode))
        crashed.append(rows.pop(len(lines)))


def error_text(fam):
    """What a row that raised prints: its class, and in the families of
    messages the message too (PlatformTableTest prints the same)."""
    if fam in MESSAGE_FAMILIES:
        return "'!' + E.ClassName + ': ' + E.Message"
    return "'!' + E.ClassName"


def separators(fam):
    """The statements that set a family's own separators, if it has them."""
    if fam not in FAMILY_SEPARATORS:
        return ""
    dec, thousands = FAMILY_SEPARATORS[fam]
    return ("  DefaultFormatSettings.DecimalSeparator := %s;\n"
            "  DefaultFormatSettings.ThousandSeparator := %s;\n" % (q(dec), q(thousands)))


def platform_program(fam, rows):
    parts, body = [], []
    for i in range(0, len(rows), ROWS_PER_PART):
        n = len(parts)
        parts.append("Part%d" % n)
        body.append("procedure Part%d;\nbegin\n" % n)
        for _, call in rows[i:i + ROWS_PER_PART]:
            # The pending floating-point flags are cleared first, so that a
            # row's exception is its own and not one an earlier row left.
            body.append("  try ClearExceptions(False); Put(%s) except on E: Exception do "
                        "Put(%s) end;\n" % (call, error_text(fam)))
        body.append("end;\n\n")
    return ("program p_%s;\n{$mode delphi}{$H+}{$R-}{$Q-}\n" % fam +
            "uses cwstring, SysUtils, Variants, Math, StrUtils, DateUtils;\n\n"
            "{$I prelude.pas}\n\n" + "".join(body) +
            "begin\n"
            "  DefaultFormatSettings.DecimalSeparator := ',';\n"
            "  DefaultFormatSettings.ThousandSeparator := ' ';\n"
            "  DefaultFormatSettings.DateSeparator := '.';\n"
            "  DefaultFormatSettings.TimeSeparator := ':';\n"
            "  DefaultFormatSettings.ShortDateFormat := 'dd/mm/yyyy';\n"
            "  DefaultFormatSettings.ShortTimeFormat := 'hh:mm';\n"
            "  DefaultFormatSettings.LongTimeFormat := 'hh:mm:ss';\n"
            "  DefaultFormatSettings.CurrencyFormat := 1;\n"
            "  DefaultFormatSettings.NegCurrFormat := 5;\n"
            "  DefaultFormatSettings.CurrencyString := '$';\n"
            "  DefaultFormatSettings.CurrencyDecimals := 2;\n"
            "  DefaultFormatSettings.TwoDigitYearCenturyWindow := 50;\n" +
            separators(fam) +
            "".join("  %s;\n" % p for p in parts) + "end.\n")


if __name__ == "__main__":
    main()
