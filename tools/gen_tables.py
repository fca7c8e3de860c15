#!/usr/bin/env python3
"""Writes the text sources of the character translation resource files.

    tools/gen_tables.py [DATA_DIR]     (default: data/ beside tools/)

Run once by a developer; the output under data/ is committed, so the build
needs neither Python nor iconv (tools/mkrsc.cc turns the text into the
resource files).

data/pm-char.<cp>.txt  one line per byte 80h..FFh: hex code, 7-bit text
data/pm-lmtt.<cp>.txt  per charset: "table NAME[,NAME...]" and 8 rows of 16
                       hex code-page bytes, row r holding charset bytes
                       80h + 16 * r onward
src/nls/unicode_tables.cc
                       the Unicode values of the areas' MIME charsets and the
                       7-bit stand-ins of characters that a UTF-8 text may
                       hold and a target set lacks (those of the code pages
                       come from the platform's tables)
"""

import os
import sys
import unicodedata

# KamenickyToLatin2 of the alphabet tables (80h..DFh); with code page 852 it
# gives the characters of the Kamenicky code pages. Above DFh they are those
# of code page 437.
KAMENICKY_TO_LATIN2 = bytes.fromhex(
    "AC 81 82 D4 84 D2 9B 9F D8 B7 91 D6 96 92 8E B5"
    "90 A7 A6 93 94 E0 85 E9 EC 99 9A E6 95 ED FC 9C"
    "A0 A1 A2 A3 E5 D5 DE E2 E7 FD EA E8 AC F5 AE AF"
    "B0 B1 B2 B3 B4 B4 B9 BB BB B9 BA BB BC BC 17 BF"
    "C0 C1 C2 C3 C4 C5 C3 CC C8 C9 CA CB CC CD CE CA"
    "C1 CB C2 C8 C8 C9 C9 CE CE D9 DA DB DC DB DB DF")

CODE_PAGES = [437, 850, 852, 866, 895, 867]

# Charsets per code page; names on one row share one table.
CHARSETS = {
    437: [["ISO-8859-1"], ["WINDOWS-1252"]],
    850: [["ISO-8859-1"], ["WINDOWS-1252"]],
    852: [["ISO-8859-2"], ["WINDOWS-1250"]],
    895: [["ISO-8859-2"], ["WINDOWS-1250"]],
    867: [["ISO-8859-2"], ["WINDOWS-1250"]],
    866: [["KOI8", "KOI8-R"], ["WINDOWS-1251"], ["ISO-8859-5"]],
}
PYTHON_CODEC = {
    "ISO-8859-1": "latin-1", "WINDOWS-1252": "cp1252", "ISO-8859-2": "iso8859-2",
    "WINDOWS-1250": "cp1250", "KOI8-R": "koi8-r", "WINDOWS-1251": "cp1251",
    "ISO-8859-5": "iso8859-5",
}


def code_page_chars(cp):
    """The 128 characters of bytes 80h..FFh (None where there is none)."""
    if cp in (895, 867):
        chars = []
        for b in range(0x80, 0x100):
            if b <= 0xDF and KAMENICKY_TO_LATIN2[b - 0x80] >= 0x80:
                chars.append(bytes([KAMENICKY_TO_LATIN2[b - 0x80]]).decode("cp852"))
            else:
                # BEh of the alphabet table is not a Latin 2 character.
                chars.append(bytes([b]).decode("cp437"))
        return chars
    return [bytes([b]).decode("cp%d" % cp) for b in range(0x80, 0x100)]


def charset_chars(name):
    codec = PYTHON_CODEC[name if name != "KOI8" else "KOI8-R"]
    chars = []
    for b in range(0x80, 0x100):
        try:
            c = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            c = None
        if c is not None and unicodedata.category(c) == "Cc":
            c = None  # C1 controls carry no character
        chars.append(c)
    return chars


# Readable 7-bit forms of characters that lose no accent to get one.
SPECIAL = {
    "ß": "ss", "æ": "ae", "Æ": "AE", "œ": "oe", "Œ": "OE", "ø": "o", "Ø": "O",
    "ð": "d", "Ð": "D", "þ": "th", "Þ": "Th", "ı": "i", "ł": "l", "Ł": "L",
    "đ": "d", "Đ": "D", "ƒ": "f", "µ": "u", "¢": "c", "£": "L", "¥": "Y",
    "₧": "Pts", "¤": "$", "€": "EUR", "©": "(C)", "®": "(R)", "§": "S", "¶": "P",
    "«": "<<", "»": ">>", "¡": "!", "¿": "?", "¬": "-", "¯": "-", "´": "'",
    "`": "'", "¨": '"', "¸": ",", "˛": ",", "˘": "'", "ˇ": "'", "˝": '"',
    "˙": "'", "°": "o", "·": ".", "∙": ".", "±": "+-", "×": "x", "÷": "/",
    "¦": "|", "‗": "_", "ª": "a", "º": "o", "\u00a0": "_", "\u00ad": "-",
    "≥": ">=", "≤": "<=", "≡": "=", "≈": "~", "∞": "oo", "√": "v", "∩": "n",
    "⌠": "|", "⌡": "|", "⌐": "-", "ⁿ": "n", "■": "#", "░": "#", "▒": "#",
    "▓": "#", "█": "#", "▄": "#", "▀": "#", "▌": "#", "▐": "#", "№": "No",
    # Greek letters of code page 437
    "α": "a", "Γ": "G", "π": "pi", "Σ": "S", "σ": "s", "τ": "t", "Φ": "F",
    "Θ": "Th", "Ω": "O", "δ": "d", "φ": "f", "ε": "e",
}

# Cyrillic letters, transliterated by the usual Czech-friendly scheme.
CYRILLIC = {
    "А": "A", "Б": "B", "В": "V", "Г": "G", "Д": "D", "Е": "E", "Ж": "Zh",
    "З": "Z", "И": "I", "Й": "J", "К": "K", "Л": "L", "М": "M", "Н": "N",
    "О": "O", "П": "P", "Р": "R", "С": "S", "Т": "T", "У": "U", "Ф": "F",
    "Х": "Kh", "Ц": "C", "Ч": "Ch", "Ш": "Sh", "Щ": "Shch", "Ъ": '"',
    "Ы": "Y", "Ь": "'", "Э": "E", "Ю": "Ju", "Я": "Ja", "Ё": "Jo", "Є": "Je",
    "Ї": "Ji", "Ў": "U", "І": "I", "Ґ": "G",
}
for upper, text in list(CYRILLIC.items()):
    CYRILLIC[upper.lower()] = text.lower()


def base_letter(c):
    """The letter without its accent, or None."""
    decomposed = unicodedata.normalize("NFD", c)
    if decomposed[0] != c and unicodedata.category(decomposed[0]).startswith("L"):
        return decomposed[0]
    name = unicodedata.name(c, "")
    if " WITH " in name:
        try:
            return unicodedata.lookup(name.split(" WITH ")[0])
        except KeyError:
            return None
    return None


def replacement(c):
    """7-bit text of 1..10 visible bytes for character c."""
    if c in SPECIAL:
        return SPECIAL[c]
    if c in CYRILLIC:
        return CYRILLIC[c]
    name = unicodedata.name(c, "")
    if name.startswith("BOX DRAWINGS"):
        words = name.split()
        across = "HORIZONTAL" in words or "LEFT" in words or "RIGHT" in words
        upright = "VERTICAL" in words or "UP" in words or "DOWN" in words
        if "HORIZONTAL" in words and not upright:
            return "-"
        if "VERTICAL" in words and not ("LEFT" in words or "RIGHT" in words or "HORIZONTAL" in words):
            return "|"
        if across or upright:
            return "+"
    base = base_letter(c)
    if base is not None and base in SPECIAL:
        return SPECIAL[base]
    if base is not None and base in CYRILLIC:
        return CYRILLIC[base]
    compat = unicodedata.normalize("NFKD", c).replace("\u2044", "/")
    text = "".join(ch for ch in compat if 33 <= ord(ch) < 127)
    if text:
        return text[:10]
    raise SystemExit("no replacement for U+%04X %s" % (ord(c), name))


# One-byte stand-ins for a charset character that a code page lacks.
SINGLE = {
    "‘": "'", "’": "'", "‚": ",", "‛": "'", "“": '"', "”": '"', "„": '"',
    "–": "-", "—": "-", "…": ".", "•": "*", "‹": "<", "›": ">", "ˆ": "^",
    "˜": "~", "‰": "%", "†": "+", "‡": "+", "™": "T", "\u00ad": "-",
    "´": "'", "¨": '"', "¸": ",", "˛": ",", "˘": "'", "ˇ": "'", "˝": '"',
    "˙": "'", "×": "x", "¦": "|", "¯": "-", "·": ".", "\u00a0": " ",
    "«": '"', "»": '"', "¤": "$", "©": "c", "®": "r", "¹": "1", "³": "3",
    "ł": "l", "Ł": "L", "đ": "d", "Đ": "D", "ø": "o", "Ø": "O", "ß": "s",
    "⌠": "|", "⌡": "|", "≤": "<", "≥": ">", "≈": "~", "²": "2", "÷": "/",
    "°": "o", "±": "+", "µ": "u", "¬": "-", "§": "S", "¶": "P", "¢": "c",
    "£": "L", "¥": "Y", "€": "E", " ": " ",
}


def translation(charset, cp):
    """Code-page byte for each charset byte 80h..FFh."""
    cp_chars = code_page_chars(cp)
    where = {}
    for i, c in enumerate(cp_chars):
        where.setdefault(c, 0x80 + i)  # the lowest byte of a repeated character
    out = []
    for c in charset_chars(charset):
        if c is None:
            out.append(ord("?"))
        elif c in where:
            out.append(where[c])
        elif c in CYRILLIC and len(CYRILLIC[c]) == 1:
            out.append(ord(CYRILLIC[c]))
        elif c in SINGLE:
            out.append(ord(SINGLE[c]))
        else:
            # Stand-ins stay 7-bit, so that the inverse table built from this
            # one never sends a code-page letter back as the wrong character.
            base = base_letter(c)
            if base is not None and ord(base) < 128:
                out.append(ord(base))
            elif base is not None and base in CYRILLIC and len(CYRILLIC[base]) == 1:
                out.append(ord(CYRILLIC[base]))
            else:
                out.append(ord("?"))
    return out


def describe(c):
    if c is None:
        return "-"
    return "U+%04X %s" % (ord(c), unicodedata.name(c, "?"))


def write_char(directory, cp):
    lines = ["# Replacement texts for bytes 80h..FFh of code page %d (written by" % cp,
             "# tools/gen_tables.py): code, text of 1..10 visible 7-bit bytes, comment."]
    for i, c in enumerate(code_page_chars(cp)):
        lines.append("%02X %-10s # %s" % (0x80 + i, replacement(c), describe(c)))
    with open(os.path.join(directory, "pm-char.%d.txt" % cp), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def write_lmtt(directory, cp):
    lines = ["# Charset to code page %d translations (written by tools/gen_tables.py)." % cp,
             "# Row r holds the code-page bytes of charset bytes 80h + 16 * r onward."]
    for names in CHARSETS[cp]:
        table = translation(names[0], cp)
        lines.append("")
        lines.append("table " + ",".join(names))
        for row in range(8):
            cells = " ".join("%02X" % b for b in table[16 * row:16 * row + 16])
            lines.append("%02X: %s" % (0x80 + 16 * row, cells))
    with open(os.path.join(directory, "pm-lmtt.%d.txt" % cp), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


# The MIME charsets of the areas (those a code page is written in), whose
# Unicode values UTF-8 text needs; C identifier of each table.
UNICODE_CHARSETS = [("ISO-8859-1", "kIso8859_1"), ("ISO-8859-2", "kIso8859_2"), ("KOI8-R", "kKoi8R")]

# Characters a UTF-8 text may carry that get a stand-in: those of our code
# pages and charsets, and these blocks of Latin, Cyrillic and punctuation.
STAND_IN_RANGES = [(0x00A0, 0x024F), (0x0400, 0x045F), (0x0490, 0x0491), (0x1E00, 0x1EFF),
                   (0x2000, 0x206F), (0x20A0, 0x20BF), (0x2100, 0x214F), (0x2190, 0x2193),
                   (0x2200, 0x22FF), (0x2500, 0x25A0)]
# Blanks stay blanks and characters without width go, unlike in pm-char,
# whose texts cannot hold a space.
STAND_IN_OVERRIDES = {0x00A0: " ", 0x202F: " ", 0x205F: " ", 0x200B: "", 0x200C: "", 0x200D: "",
                      0x2060: "", 0xFEFF: ""}
for _space in range(0x2000, 0x200B):
    STAND_IN_OVERRIDES[_space] = " "


def stand_in(c):
    """7-bit text for character c: as pm-char has it, else a one-byte form."""
    if ord(c) in STAND_IN_OVERRIDES:
        return STAND_IN_OVERRIDES[ord(c)]
    if unicodedata.category(c) in ("Cc", "Cn", "Co", "Cs"):
        return None
    try:
        return replacement(c)
    except SystemExit:
        return SINGLE.get(c)


def c_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_unicode_tables(target):
    chars = set()
    for first, last in STAND_IN_RANGES:
        chars.update(chr(u) for u in range(first, last + 1))
    for cp in CODE_PAGES:
        chars.update(c for c in code_page_chars(cp) if c is not None)
    for names in sum(CHARSETS.values(), []):
        chars.update(c for c in charset_chars(names[0]) if c is not None)
    chars.update(chr(u) for u in STAND_IN_OVERRIDES)
    stand_ins = []
    for c in sorted(chars):
        text = stand_in(c)
        if text is not None and ord(c) >= 0x80:
            stand_ins.append((ord(c), text))
    out = ["// Generated by tools/gen_tables.py; edit the generator, not this file.",
           "// Unicode values of bytes 128..255 of the areas' MIME charsets (0: no",
           "// character), and 7-bit stand-ins by code point, in ascending order.",
           "#include <cstddef>",
           "#include <cstdint>",
           "",
           "#include \"nls/unicode_text.h\"",
           "",
           "namespace vorlix::unicode_tables {"]
    for name, ident in UNICODE_CHARSETS:
        values = [0 if c is None else ord(c) for c in charset_chars(name)]
        out.append("")
        out.append("// %s" % name)
        out.append("extern const uint16_t %s[128] = {" % ident)
        for row in range(0, 128, 8):
            out.append("    " + " ".join("0x%04X," % v for v in values[row:row + 8]))
        out.append("};")
    out.append("")
    out.append("extern const StandIn kStandIns[] = {")
    cells = ["{0x%04X, %s}," % (code, c_text(text)) for code, text in stand_ins]
    line = "   "
    for cell in cells:
        if len(line) + 1 + len(cell) > 110:
            out.append(line)
            line = "   "
        line += " " + cell
    out.append(line)
    out.append("};")
    out.append("extern const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];")
    out.append("")
    out.append("}  // namespace vorlix::unicode_tables")
    with open(target, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    os.makedirs(directory, exist_ok=True)
    for cp in CODE_PAGES:
        write_char(directory, cp)
        write_lmtt(directory, cp)
    write_unicode_tables(os.path.join(here, "..", "src", "nls", "unicode_tables.cc"))


if __name__ == "__main__":
    main()
