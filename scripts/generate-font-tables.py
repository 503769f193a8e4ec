#!/usr/bin/env python3
"""Generates the constant font tables of the engine from published data.

Run on demand (not at build time) after the source packages change:

    python3 scripts/generate-font-tables.py           # rewrites the tables
    python3 scripts/generate-font-tables.py --check   # fails if any differs

--check exits 0 when every table whose sources are installed matches them,
1 (naming the files) when one is stale, and 77 when no source package is
installed (the test that runs it reports a skip). A table whose package is
missing is named and left unchecked.

Sources (Debian packages: poppler-data is among the base packages of
scripts/install-deps.sh, the others come with NXPDF_EXTRA_DEPS=1):
  * poppler-data: Adobe's CMap resources (/usr/share/poppler/cMap,
    BSD-3-Clause, Adobe): the predefined CMaps, and for the CID-to-Unicode
    table the Adobe-<collection>-UCS2 and Uni*-UTF32-H/-V CMaps. Nothing is
    taken from the package's GPL-2 folders (cidToUnicode, nameToUnicode,
    unicodeMap).
  * python3-fonttools: the Adobe Glyph List (fontTools.agl, BSD-3-Clause,
    Adobe) and the StandardEncoding and MacRoman glyph-name lists.
  * python-matplotlib-data: Adobe's Core 14 AFM files
    (mpl-data/fonts/pdfcorefonts/*.afm, Adobe's AFM licence: free use, copy
    and distribution with the copyright notice kept).
  * ISO 32000-1 Annex D: the MacExpertEncoding glyph names and the points
    where the WinAnsiEncoding and MacRomanEncoding columns differ from the
    Windows-1252 and Mac OS Roman character sets (written out below).

Outputs (each names its sources and licences at the top):
  src/fonts/generated/predefined_cmaps.inc
  src/fonts/generated/cid_to_unicode.inc
  src/fonts/generated/base_encodings.inc
  src/fonts/generated/glyph_list.inc
  src/pdf/standard_font_metrics.inc
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CMAP_DIR = "/usr/share/poppler/cMap"
AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"

try:
    from fontTools import agl
    from fontTools.encodings.MacRoman import MacRoman
    from fontTools.encodings.StandardEncoding import StandardEncoding
except ImportError:  # pyenv shims may hide Debian's python3 packages
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        from fontTools import agl
        from fontTools.encodings.MacRoman import MacRoman
        from fontTools.encodings.StandardEncoding import StandardEncoding
    except ImportError:
        agl = None

ADOBE_BSD = """Copyright 1990-2023 Adobe. All rights reserved. Redistribution and use in
// source and binary forms, with or without modification, are permitted under
// the BSD-3-Clause licence (see /usr/share/doc/poppler-data/copyright)."""

# The predefined CMaps in catalogue order (index = position + 1).
PREDEFINED = [
    "GB-EUC-H", "GB-EUC-V", "GBpc-EUC-H", "GBpc-EUC-V", "GBK-EUC-H", "GBK-EUC-V",
    "GBKp-EUC-H", "GBKp-EUC-V", "GBK2K-H", "GBK2K-V", "B5pc-H", "B5pc-V",
    "HKscs-B5-H", "HKscs-B5-V", "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H",
    "ETenms-B5-V", "CNS-EUC-H", "CNS-EUC-V", "83pv-RKSJ-H", "90ms-RKSJ-H",
    "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V", "90pv-RKSJ-H", "Add-RKSJ-H",
    "Add-RKSJ-V", "EUC-H", "EUC-V", "Ext-RKSJ-H", "Ext-RKSJ-V", "H", "V",
    "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H",
    "KSCms-UHC-HW-V", "KSCpc-EUC-H", "UniGB-UCS2-H", "UniGB-UCS2-V",
    "UniGB-UTF16-H", "UniGB-UTF16-V", "UniCNS-UCS2-H", "UniCNS-UCS2-V",
    "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniJIS-UCS2-H", "UniJIS-UCS2-V",
    "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V",
    "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V",
]
assert len(PREDEFINED) == 59
FIRST_UNICODE_ROW = 42

COLLECTIONS = ["Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"]

TOKEN = re.compile(rb"<<|>>|<[0-9A-Fa-f\s]*>|/[^\s/<>\[\]()%]*|\((?:[^()\\]|\\.)*\)|[\[\]{}]|[^\s<>\[\]{}/()%]+")


def collection_of_row(index):
    if index <= 10 or 42 <= index <= 45:
        return 1
    if index <= 20 or 46 <= index <= 49:
        return 2
    if index <= 34 or 50 <= index <= 55:
        return 3
    return 4


def find_cmap_file(name):
    for collection in COLLECTIONS:
        path = os.path.join(CMAP_DIR, collection, name)
        if os.path.exists(path):
            return path
    raise SystemExit("CMap resource not found: " + name)


def tokenize(data):
    data = re.sub(rb"%[^\r\n]*", b"", data)
    return TOKEN.findall(data)


def hex_code(token):
    digits = re.sub(rb"\s", b"", token[1:-1])
    if len(digits) % 2:
        raise SystemExit("odd hex code %r" % token)
    return len(digits) // 2, int(digits, 16)


def parse_cmap(name):
    """Returns (usecmap base or None, codespace, cid entries, notdef entries).

    Entries are (byte count, low, high, first cid) in stream order."""
    tokens = tokenize(open(find_cmap_file(name), "rb").read())
    base = None
    codespace, cids, notdefs = [], [], []
    i = 0
    while i < len(tokens):
        token = tokens[i]
        if token == b"usecmap":
            base = tokens[i - 1][1:].decode()
        elif token in (b"begincodespacerange", b"begincidrange", b"begincidchar", b"beginnotdefrange"):
            end = b"end" + token[5:]
            i += 1
            while tokens[i] != end:
                if token == b"begincodespacerange":
                    n1, lo = hex_code(tokens[i])
                    n2, hi = hex_code(tokens[i + 1])
                    assert n1 == n2
                    codespace.append((n1, lo, hi))
                    i += 2
                elif token == b"begincidchar":
                    n, code = hex_code(tokens[i])
                    cids.append((n, code, code, int(tokens[i + 1])))
                    i += 2
                else:
                    n1, lo = hex_code(tokens[i])
                    n2, hi = hex_code(tokens[i + 1])
                    assert n1 == n2 and hi >= lo
                    (cids if token == b"begincidrange" else notdefs).append((n1, lo, hi, int(tokens[i + 2])))
                    i += 3
        i += 1
    return base, codespace, cids, notdefs


def flatten(entries, keyed_by_bytes=True):
    """Resolves overlaps (a later entry replaces an earlier one, as a CMap
    defines) and merges neighbours that continue each other.

    Returns sorted (byte count, low, high, first cid) tuples; byte count is 0
    when the table is keyed by value alone."""
    groups = {}
    for order, (n, lo, hi, cid) in enumerate(entries):
        groups.setdefault(n if keyed_by_bytes else 0, []).append((lo, hi, cid, order))
    out = []
    for n in sorted(groups):
        items = sorted(groups[n])
        overlapping = any(items[k + 1][0] <= items[k][1] for k in range(len(items) - 1))
        if overlapping:
            span = sum(hi - lo + 1 for lo, hi, _, _ in items)
            if span > 5_000_000:
                raise SystemExit("overlapping ranges too large to resolve")
            per_code = {}
            for lo, hi, cid, _ in sorted(items, key=lambda item: item[3]):
                for v in range(lo, hi + 1):
                    per_code[v] = cid + (v - lo)
            items = [(v, v, c, 0) for v, c in sorted(per_code.items())]
        merged = []
        for lo, hi, cid, _ in items:
            if merged and merged[-1][1] + 1 == lo and merged[-1][2] + (lo - merged[-1][0]) == cid:
                merged[-1][1] = hi
            else:
                merged.append([lo, hi, cid])
        out.extend((n, lo, hi, cid) for lo, hi, cid in merged)
    return out


# UTF-16 CMaps stored as their differences from a UCS-2 sibling.
UTF16_SHARES_UCS2 = {"UniGB-UTF16-H": "UniGB-UCS2-H", "UniCNS-UTF16-H": "UniCNS-UCS2-H",
                     "UniKS-UTF16-H": "UniKS-UCS2-H"}


def expand(ranges):
    return {v: cid + (v - lo) for _, lo, hi, cid in ranges for v in range(lo, hi + 1)}


def compress(mapping):
    return flatten([(0, code, code, cid) for code, cid in sorted(mapping.items())], keyed_by_bytes=False)


def c_ident(name):
    return "k" + re.sub(r"[^A-Za-z0-9]", "_", name)


def header(lines, sources):
    out = ["// Generated by scripts/generate-font-tables.py; do not edit by hand.", "//"]
    out += ["// " + line for line in sources.splitlines()]
    out.append("")
    return "\n".join(out + lines) + "\n"


CHECK = "--check" in sys.argv[1:]
STALE = []


def write(path, text):
    full = os.path.join(ROOT, path)
    if CHECK:
        try:
            with open(full) as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current != text:
            STALE.append(path)
        return
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)
    print("wrote %s (%d bytes)" % (path, len(text)))


def rows_text(rows, per_line):
    lines = []
    for k in range(0, len(rows), per_line):
        lines.append("    " + " ".join(rows[k:k + per_line]))
    return lines


def generate_predefined_cmaps():
    parsed = {name: parse_cmap(name) for name in PREDEFINED}
    row_of = {name: i + 1 for i, name in enumerate(PREDEFINED)}
    lines = []
    codespace_lists = {}
    catalogue = []
    for index, name in enumerate(PREDEFINED, 1):
        base, codespace, cids, notdefs = parsed[name]
        if base is not None and base not in row_of:
            raise SystemExit("%s builds on unknown CMap %s" % (name, base))
        ident = c_ident(name)
        unicode_row = index >= FIRST_UNICODE_ROW
        entry = {"name": name, "base": row_of.get(base, 0)}
        if unicode_row:
            ranges = flatten(cids, keyed_by_bytes=False)
            share = UTF16_SHARES_UCS2.get(name)
            if share:
                # The UTF-16 CMap repeats its UCS-2 sibling for the BMP: keep
                # only what differs and look the rest up in the sibling, which
                # maps no code that the UTF-16 CMap lacks (checked here).
                own = expand(ranges)
                sibling = expand(flatten(parsed[share][2], keyed_by_bytes=False))
                assert all(code in own for code in sibling), name
                ranges = compress({c: cid for c, cid in own.items() if sibling.get(c) != cid})
                entry["base"] = row_of[share]
            lines.append("constexpr PredefinedUnicodeRange %sUnicode[] = {" % ident)
            lines += rows_text(["{0x%x,0x%x,%d}," % (lo, hi, cid) for _, lo, hi, cid in ranges], 4)
            lines.append("};")
            entry["unicode"] = ident + "Unicode"
        else:
            # A CMap that builds on another without its own codespace uses
            # its base's; identical lists are shared.
            walk = name
            while not parsed[walk][1] and parsed[walk][0]:
                walk = parsed[walk][0]
            space = tuple(sorted(parsed[walk][1]))
            if not space:
                raise SystemExit(name + " has no codespace")
            if space not in codespace_lists:
                cs_ident = "kCodespace%d" % len(codespace_lists)
                codespace_lists[space] = cs_ident
                lines.append("constexpr PredefinedCodespaceRange %s[] = {" % cs_ident)
                lines += rows_text(["{0x%x,0x%x,%d}," % (lo, hi, n) for n, lo, hi in space], 4)
                lines.append("};")
            entry["codespace"] = codespace_lists[space]
            for kind, items in (("Cid", cids), ("Notdef", notdefs)):
                ranges = flatten(items)
                if ranges:
                    lines.append("constexpr PredefinedCodeRange %s%s[] = {" % (ident, kind))
                    lines += rows_text(["{0x%x,0x%x,%d,%d}," % (lo, hi, cid, n) for n, lo, hi, cid in ranges], 4)
                    lines.append("};")
                    entry[kind] = ident + kind
        catalogue.append(entry)

    def span(entry, key):
        return ("{%s, std::size(%s)}" % (entry[key], entry[key])) if key in entry else "{}"

    lines.append("")
    lines.append("// Row i - 1 holds predefined CMap i: codespace, CID ranges, notdef")
    lines.append("// ranges, Unicode ranges and the row it builds on or extends (0 for none).")
    lines.append("constexpr PredefinedCMapTables kPredefinedCMapTables[59] = {")
    for entry in catalogue:
        lines.append("    {%s, %s, %s, %s, %d},  // %s" % (
            span(entry, "codespace"), span(entry, "Cid"), span(entry, "Notdef"), span(entry, "unicode"),
            entry["base"], entry["name"]))
    lines.append("};")
    write("src/fonts/generated/predefined_cmaps.inc", header(
        lines,
        "Source: Adobe's predefined CMap resources as Debian's poppler-data ships\n"
        "them (/usr/share/poppler/cMap, Adobe-GB1, Adobe-CNS1, Adobe-Japan1,\n"
        "Adobe-Korea1).\n" + ADOBE_BSD.replace("\n// ", "\n") + "\n\n"
        "Ranges are sorted by (byte count, low); entries of one resource that\n"
        "overlap are resolved as the resource defines them (later replaces earlier)."))


# Per collection: Adobe's CID-to-Unicode CMap and the Unicode CMaps (code =
# UTF-32 value) that map text into the collection.
CID_UNICODE_SOURCES = {
    "Adobe-GB1": ("Adobe-GB1-UCS2", ["UniGB-UTF32-H", "UniGB-UTF32-V"]),
    "Adobe-CNS1": ("Adobe-CNS1-UCS2", ["UniCNS-UTF32-H", "UniCNS-UTF32-V"]),
    "Adobe-Japan1": ("Adobe-Japan1-UCS2", ["UniJIS-UTF32-H", "UniJIS-UTF32-V"]),
    "Adobe-Korea1": ("Adobe-Korea1-UCS2", ["UniKS-UTF32-H", "UniKS-UTF32-V"]),
}


def utf16_scalars(token):
    units = [int(token[k:k + 4], 16) for k in range(0, len(token), 4)]
    out, k = [], 0
    while k < len(units):
        u = units[k]
        if 0xD800 <= u < 0xDC00 and k + 1 < len(units) and 0xDC00 <= units[k + 1] < 0xE000:
            out.append(0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00))
            k += 2
        else:
            out.append(u)
            k += 1
    return out


def parse_bf_cmap(name):
    """Reads a CID-keyed CMap of type 2 (bfchar/bfrange): CID -> scalars."""
    tokens = tokenize(open(find_cmap_file(name), "rb").read())
    text = lambda token: utf16_scalars(re.sub(rb"\s", b"", token[1:-1]).decode())
    mapping = {}
    i = 0
    while i < len(tokens):
        token = tokens[i]
        if token in (b"beginbfchar", b"beginbfrange"):
            end = b"end" + token[5:]
            i += 1
            while tokens[i] != end:
                _, low = hex_code(tokens[i])
                if token == b"beginbfchar":
                    mapping[low] = text(tokens[i + 1])
                    i += 2
                    continue
                _, high = hex_code(tokens[i + 1])
                if tokens[i + 2] == b"[":
                    j = i + 3
                    while tokens[j] != b"]":
                        mapping[low + (j - i - 3)] = text(tokens[j])
                        j += 1
                    i = j + 1
                else:
                    first = text(tokens[i + 2])
                    for cid in range(low, high + 1):
                        mapping[cid] = first[:-1] + [first[-1] + cid - low]
                    i += 3
        i += 1
    return mapping


def is_variation_selector(s):
    return 0xFE00 <= s <= 0xFE0F or 0xE0100 <= s <= 0xE01EF


def candidate_rank(s):
    # Ordinary characters before Private Use, before compatibility
    # ideographs (which normalise to another character), before the
    # supplementary planes; then the lowest value.
    private = 0xE000 <= s <= 0xF8FF or s >= 0xF0000
    compatibility = 0xF900 <= s <= 0xFAFF or 0x2F800 <= s <= 0x2FA1F
    return (private, compatibility, s > 0xFFFF, s)


def cid_unicode_map(collection):
    """CID -> scalars for one collection, from Adobe's BSD-licensed CMaps.

    The rule, in order, for each CID:
      1. Adobe's own CID-to-Unicode CMap (Adobe-<collection>-UCS2, which
         despite its name holds UTF-16 and so reaches beyond the BMP) gives
         the value Adobe designates for the glyph, also for glyph variants
         and for glyphs that stand for several characters (kept as a
         sequence of at most 8). Variation selectors are dropped: the text
         is the character, the variant is the font's business. U+FFFD there
         means "no character" and counts as unmapped.
      2. Otherwise, the Unicode CMaps, inverted: every scalar that the
         horizontal CMap (then, for CIDs it never reaches, the vertical one)
         maps to the CID is a candidate. Several candidates are usual (a
         CJK compatibility ideograph and its unified twin, a Private Use
         value kept for old encoders); the first by candidate_rank wins, so
         the choice depends only on the set, never on file order.
      3. CID 0 (.notdef) gives U+FFFD, as the engine always did.
    """
    ucs2, unicode_cmaps = CID_UNICODE_SOURCES[collection]
    mapping = {}
    for cid, scalars in parse_bf_cmap(ucs2).items():
        scalars = [s for s in scalars if not is_variation_selector(s)]
        if scalars and scalars != [0xFFFD]:
            if len(scalars) > 8:
                raise SystemExit("%s: CID %d maps to more than 8 scalars" % (ucs2, cid))
            mapping[cid] = scalars
    for name in unicode_cmaps:
        candidates = {}
        for _, low, high, cid in flatten(parse_cmap(name)[2], keyed_by_bytes=False):
            for value in range(low, high + 1):
                candidates.setdefault(cid + value - low, []).append(value)
        for cid, values in candidates.items():
            if cid not in mapping:
                mapping[cid] = [min(values, key=candidate_rank)]
    mapping[0] = [0xFFFD]
    return mapping


def generate_cid_to_unicode():
    lines = []
    idents = []
    for collection in COLLECTIONS:
        mapping = cid_unicode_map(collection)
        ranges, sequences = [], []
        for cid in sorted(mapping):
            scalars = mapping[cid]
            if len(scalars) > 1:
                sequences.append((cid, scalars))
                continue
            s = scalars[0]
            if ranges and ranges[-1][1] + 1 == cid and ranges[-1][2] + (cid - ranges[-1][0]) == s:
                ranges[-1][1] = cid
            else:
                ranges.append([cid, cid, s])
        ident = c_ident(collection)
        lines.append("constexpr CidUnicodeRange %sRanges[] = {" % ident)
        lines += rows_text(["{%d,%d,0x%x}," % tuple(r) for r in ranges], 5)
        lines.append("};")
        seq = "{}"
        if sequences:
            lines.append("constexpr CidUnicodeSequence %sSequences[] = {" % ident)
            for cid, scalars in sequences:
                lines.append("    {%d, %d, {%s}}," % (cid, len(scalars), ",".join("0x%x" % s for s in scalars)))
            lines.append("};")
            seq = "{%sSequences, std::size(%sSequences)}" % (ident, ident)
        idents.append("{{%sRanges, std::size(%sRanges)}, %s}" % (ident, ident, seq))
    lines.append("")
    lines.append("// Index collection - 1: Adobe-GB1, Adobe-CNS1, Adobe-Japan1, Adobe-Korea1.")
    lines.append("constexpr CidUnicodeTable kCidUnicodeTables[4] = {")
    lines += ["    " + i + "," for i in idents]
    lines.append("};")
    write("src/fonts/generated/cid_to_unicode.inc", header(
        lines,
        "Source: Adobe's CMap resources as Debian's poppler-data ships them\n"
        "(/usr/share/poppler/cMap): Adobe-GB1-UCS2, Adobe-CNS1-UCS2,\n"
        "Adobe-Japan1-UCS2 and Adobe-Korea1-UCS2, completed from the inverted\n"
        "UniGB/UniCNS/UniJIS/UniKS-UTF32-H and -V CMaps.\n" + ADOBE_BSD.replace("\n// ", "\n") + "\n\n"
        "Which value a CID gets is explained in cid_unicode_map() of the script.\n"
        "Consecutive CIDs with consecutive scalars form one range; CID 0 gives U+FFFD."))


# ISO 32000-1 Annex D, MacExpertEncoding, codes 32 to 255 ("" = unassigned).
MAC_EXPERT = (
    "space exclamsmall Hungarumlautsmall centoldstyle dollaroldstyle dollarsuperior ampersandsmall Acutesmall "
    "parenleftsuperior parenrightsuperior twodotenleader onedotenleader comma hyphen period fraction "
    "zerooldstyle oneoldstyle twooldstyle threeoldstyle fouroldstyle fiveoldstyle sixoldstyle sevenoldstyle "
    "eightoldstyle nineoldstyle colon semicolon - threequartersemdash - questionsmall "
    "- - - - Ethsmall - - onequarter "
    "onehalf threequarters oneeighth threeeighths fiveeighths seveneighths onethird twothirds "
    "- - - - - - ff fi "
    "fl ffi ffl parenleftinferior - parenrightinferior Circumflexsmall hypheninferior "
    "Gravesmall Asmall Bsmall Csmall Dsmall Esmall Fsmall Gsmall "
    "Hsmall Ismall Jsmall Ksmall Lsmall Msmall Nsmall Osmall "
    "Psmall Qsmall Rsmall Ssmall Tsmall Usmall Vsmall Wsmall "
    "Xsmall Ysmall Zsmall colonmonetary onefitted rupiah Tildesmall - "
    "- asuperior centsuperior - - - - Aacutesmall "
    "Agravesmall Acircumflexsmall Adieresissmall Atildesmall Aringsmall Ccedillasmall Eacutesmall Egravesmall "
    "Ecircumflexsmall Edieresissmall Iacutesmall Igravesmall Icircumflexsmall Idieresissmall Ntildesmall Oacutesmall "
    "Ogravesmall Ocircumflexsmall Odieresissmall Otildesmall Uacutesmall Ugravesmall Ucircumflexsmall Udieresissmall "
    "- eightsuperior fourinferior threeinferior sixinferior eightinferior seveninferior Scaronsmall "
    "- centinferior twoinferior - Dieresissmall - Caronsmall osuperior "
    "fiveinferior - commainferior periodinferior Yacutesmall - dollarinferior - "
    "- Thornsmall - nineinferior zeroinferior Zcaronsmall AEsmall Oslashsmall "
    "questiondownsmall oneinferior Lslashsmall - - - - - "
    "- Cedillasmall - - - - - OEsmall "
    "figuredash hyphensuperior - - - - exclamdownsmall - "
    "Ydieresissmall - onesuperior twosuperior threesuperior foursuperior fivesuperior sixsuperior "
    "sevensuperior ninesuperior zerosuperior - esuperior rsuperior tsuperior - "
    "- isuperior ssuperior dsuperior - - - - "
    "- lsuperior Ogoneksmall Brevesmall Macronsmall bsuperior nsuperior msuperior "
    "commasuperior periodsuperior Dotaccentsmall Ringsmall - - - -"
).split()

# The fifteen Mac OS Roman glyphs that the MacRomanEncoding column of Annex D
# leaves out.
MAC_ROMAN_EXTRA = {
    173: "notequal", 176: "infinity", 178: "lessequal", 179: "greaterequal", 182: "partialdiff",
    183: "summation", 184: "product", 185: "pi", 186: "integral", 189: "Omega", 195: "radical",
    197: "approxequal", 198: "Delta", 215: "lozenge", 240: "apple",
}


def glyph_name_lists():
    assert len(MAC_EXPERT) == 224, len(MAC_EXPERT)
    mac_expert = ["" if n == "-" else n for n in MAC_EXPERT]
    standard = ["" if n == ".notdef" else n for n in StandardEncoding[32:]]
    mac_roman = list(MacRoman[32:])
    mac_roman[127 - 32] = ""
    mac_roman[202 - 32] = "space"
    for code, name in MAC_ROMAN_EXTRA.items():
        assert mac_roman[code - 32] == name, (code, mac_roman[code - 32])
    assert mac_roman[219 - 32] == "currency"
    win_ansi = list(StandardEncoding[32:127])
    win_ansi[39 - 32] = "quotesingle"
    win_ansi[96 - 32] = "grave"
    win_ansi.append("bullet")  # 127
    overrides = {0x81: "bullet", 0x8D: "bullet", 0x8F: "bullet", 0x90: "bullet", 0x9D: "bullet",
                 0xA0: "space", 0xAD: "hyphen", 0xB2: "twosuperior", 0xB3: "threesuperior",
                 0xB9: "onesuperior"}
    for code in range(128, 256):
        if code in overrides:
            win_ansi.append(overrides[code])
            continue
        name = agl.UV2AGL.get(ord(bytes([code]).decode("cp1252")))
        assert name, hex(code)
        win_ansi.append(name)
    for table in (win_ansi, standard, mac_roman, mac_expert):
        assert len(table) == 224
        assert all(n is not None and "|" not in n for n in table)
    return win_ansi, standard, mac_roman, mac_expert


def agl_scalar(name):
    value = agl.LEGACY_AGL2UV.get(name, [None])[0]
    if value is None:
        raise SystemExit("glyph %s is not in the Adobe Glyph List" % name)
    return value


def generate_base_encodings():
    win_ansi, standard, mac_roman, mac_expert = glyph_name_lists()
    lines = []
    for ident, table in (("kWinAnsiGlyphNames", win_ansi), ("kStandardGlyphNames", standard),
                         ("kMacRomanGlyphNames", mac_roman), ("kMacExpertGlyphNames", mac_expert)):
        text = "|".join(table)
        lines.append("constexpr std::string_view %s =" % ident)
        for k in range(0, len(text), 72):
            lines.append('    "%s"' % text[k:k + 72])
        lines[-1] += ";"
    win_upper = []
    for code in range(0x80, 0xA0):
        try:
            win_upper.append(ord(bytes([code]).decode("cp1252")))
        except UnicodeDecodeError:
            win_upper.append(0xFFFD)
    mac_upper = [agl_scalar(mac_roman[code - 32]) if mac_roman[code - 32] else 0xFFFD for code in range(0x80, 0x100)]
    standard_all = [0xFFFD] * 32 + [agl_scalar(n) if n else 0xFFFD for n in standard]
    for code in range(32, 127):
        expected = {39: 0x2019, 96: 0x2018}.get(code, code)
        assert standard_all[code] == expected, code
    for ident, values in (("kWinAnsiUpperScalars", win_upper), ("kMacRomanUpperScalars", mac_upper),
                          ("kStandardScalars", standard_all)):
        lines.append("constexpr std::uint16_t %s[%d] = {" % (ident, len(values)))
        lines += rows_text(["0x%04x," % v for v in values], 8)
        lines.append("};")
    write("src/fonts/generated/base_encodings.inc", header(
        lines,
        "Glyph names of the four base encodings for codes 32 to 255 (ISO 32000-1\n"
        "Annex D, with its footnoted WinAnsiEncoding entries and the fifteen Mac OS\n"
        "Roman glyphs that its MacRomanEncoding column leaves out), and the Unicode\n"
        "values of WinAnsiEncoding 0x80-0x9F (Windows-1252), MacRomanEncoding\n"
        "0x80-0xFF and StandardEncoding 0-255. The MacRoman and Standard values are\n"
        "the Adobe Glyph List values of the glyph names (fontTools.agl from Debian's\n"
        "python3-fonttools; Copyright 2002-2019 Adobe, BSD-3-Clause)."))


def generate_glyph_list():
    entries = []
    for name, scalars in agl.LEGACY_AGL2UV.items():
        # Values in the private use area name a vendor's glyph, not a
        # character: such a name stays unmapped and its glyph is kept as drawn.
        if any(0xE000 <= v <= 0xF8FF for v in scalars):
            continue
        text = "".join("\\x%02X" % b for b in "".join(map(chr, scalars)).encode("utf-8"))
        entries.append((name.encode(), '{"%s", "%s"},' % (name, text)))
    entries.sort()
    lines = ["constexpr GlyphListEntry kAdobeGlyphList[] = {"]
    for _, row in entries:
        if len(lines) > 1 and len(lines[-1]) + 1 + len(row) <= 120:
            lines[-1] += " " + row
        else:
            lines.append("    " + row)
    lines.append("};")
    write("src/fonts/generated/glyph_list.inc", header(
        lines,
        "The Adobe Glyph List: glyph names and the Unicode text of each, sorted by\n"
        "name bytes, without the names whose values lie in the private use area.\n"
        "From fontTools.agl (Debian's python3-fonttools; Copyright 2002-2019 Adobe,\n"
        "BSD-3-Clause)."))


STANDARD_SETS = [
    ("Courier", "Courier"), ("Helvetica", "Helvetica"), ("HelveticaBold", "Helvetica-Bold"),
    ("TimesRoman", "Times-Roman"), ("TimesBold", "Times-Bold"), ("TimesItalic", "Times-Italic"),
    ("TimesBoldItalic", "Times-BoldItalic"), ("Symbol", "Symbol"), ("ZapfDingbats", "ZapfDingbats"),
]
SHARED_SETS = {"Courier-Bold": "Courier", "Courier-Oblique": "Courier", "Courier-BoldOblique": "Courier",
               "Helvetica-Oblique": "Helvetica", "Helvetica-BoldOblique": "Helvetica-Bold"}


def read_afm(name):
    metrics = []
    for line in open(os.path.join(AFM_DIR, name + ".afm"), encoding="latin-1"):
        if not line.startswith("C "):
            continue
        fields = dict(part.strip().split(None, 1) for part in line.split(";") if part.strip())
        metrics.append((fields["N"].encode(), int(fields["WX"]), int(fields["C"])))
    metrics.sort(key=lambda m: m[0])
    return metrics


def generate_standard_metrics():
    lines = []
    sets = {}
    for ident, font in STANDARD_SETS:
        metrics = read_afm(font)
        sets[font] = metrics
        lines.append("constexpr StandardGlyphMetric k%sMetrics[] = {" % ident)
        lines += rows_text(['{"%s", %d, %d},' % (n.decode(), w, c) for n, w, c in metrics], 4)
        lines.append("};")
    for font, shared in SHARED_SETS.items():
        if read_afm(font) != [(n, w, c) for n, w, c in sets[shared]]:
            raise SystemExit("%s does not share the metrics of %s" % (font, shared))
    write("src/pdf/standard_font_metrics.inc", header(
        lines,
        "Glyph names, advance widths and built-in codes of the standard 14 fonts,\n"
        "sorted by glyph name, from Adobe's Core 14 AFM files as Debian's\n"
        "python-matplotlib-data ships them (mpl-data/fonts/pdfcorefonts/*.afm).\n"
        "Copyright (c) 1985-1997 Adobe Systems Incorporated. All Rights Reserved.\n"
        "The AFM files may be used, copied and distributed for any purpose without\n"
        "fee provided the copyright notice is kept. The oblique variants share the\n"
        "metrics of their upright fonts (checked at generation time)."))


def main():
    unknown = [a for a in sys.argv[1:] if a != "--check"]
    if unknown:
        raise SystemExit("usage: generate-font-tables.py [--check]")
    tables = [
        (generate_predefined_cmaps, os.path.isdir(CMAP_DIR), "poppler-data"),
        (generate_cid_to_unicode, os.path.isdir(CMAP_DIR), "poppler-data"),
        (generate_base_encodings, agl is not None, "python3-fonttools"),
        (generate_glyph_list, agl is not None, "python3-fonttools"),
        (generate_standard_metrics, os.path.isdir(AFM_DIR), "python-matplotlib-data"),
    ]
    missing = sorted({package for _, present, package in tables if not present})
    if missing and not CHECK:
        raise SystemExit("install %s first (NXPDF_EXTRA_DEPS=1 scripts/install-deps.sh)" % " ".join(missing))
    for generate, present, package in tables:
        if present:
            generate()
        else:
            print("not checked: %s needs %s" % (generate.__name__[len("generate_"):], package))
    if CHECK:
        for path in STALE:
            print("stale: %s (run scripts/generate-font-tables.py)" % path)
        if STALE:
            sys.exit(1)
        sys.exit(77 if len(missing) == len({p for _, _, p in tables}) else 0)


if __name__ == "__main__":
    main()
