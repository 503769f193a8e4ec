#!/usr/bin/env python3
"""Writes the width profile that costs a document the most to look up. Not CI.

    scripts/worst-width-profile.py diagnostics.json out.profile [renderer]

Reads the diagnostics report of a plain conversion (nxpdf-convert
--diagnostics) and writes a version-1 profile in which every character of
every measured run, in that run's Word font context, has a sample at as many
settings as the sample limit (262,144 lines) leaves for each: the scales 98
to 102 (the only ones a fit reads around scale 100) times as many spacings
around 0 as fill the limit. So every look-up of the document is a hit and
answers with the longest list the limit allows.

A character's advance at scale 100 and spacing 0 is the median distance to
the next glyph's source origin wherever it is followed in the same record
(half an em where it never is); a setting scales it and adds its spacing,
as Word does. The renderer fingerprint defaults to 64 zeros; convert with
the same one:

    nxpdf-convert --threads 1 --diagnostics d.json in.pdf plain.docx
    scripts/worst-width-profile.py d.json worst.profile
    nxpdf-convert --threads 1 --width-profile worst.profile --renderer 000...0 in.pdf profiled.docx

Prints the number of keys, settings and samples.
"""
import json
import statistics
import sys

MAX_SAMPLES = 262144
SCALES = (98, 99, 100, 101, 102)


def find(node, key):
    """The first value stored under `key` anywhere in the JSON tree."""
    if isinstance(node, dict):
        if key in node:
            return node[key]
        children = node.values()
    elif isinstance(node, list):
        children = node
    else:
        return None
    for child in children:
        found = find(child, key)
        if found is not None:
            return found
    return None


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    report = json.load(open(sys.argv[1], encoding="utf-8"))
    renderer = sys.argv[3] if len(sys.argv) == 4 else "0" * 64
    fonts = find(report, "feedback_fonts") or []
    records = find(report, "feedback_records") or []
    operations = find(report, "feedback_source_operations") or []
    texts = {(row[0], row[1]): row[2] for row in operations}

    distances = {}  # (font, scalar) -> advances seen
    for record in records:
        _, _, page, operation, begin, font, _, _, _, origins = record
        text = texts.get((page, operation))
        if text is None:
            continue
        chars = text[begin:begin + len(origins)]
        for i, ch in enumerate(chars):
            seen = distances.setdefault((font, ord(ch)), [])
            if i + 1 < len(origins) and origins[i + 1] > origins[i]:
                seen.append(origins[i + 1] - origins[i])
    keys = sorted(k for k in distances if k[1] >= 32 and not 0xD800 <= k[1] <= 0xDFFF)
    if not keys:
        sys.exit("worst-width-profile: the report holds no measured runs with a font context")
    per_key = MAX_SAMPLES // len(keys)
    spacings_per_scale = max(1, per_key // len(SCALES))
    low = -(spacings_per_scale // 2)
    settings = [(s, low + d) for s in SCALES for d in range(spacings_per_scale)]
    settings = settings[:max(1, per_key)]

    lines = ["NXPDF-WORD-WIDTH-PROFILE\t1", "renderer\t" + renderer]
    for font, scalar in keys:
        identity, bold, italic, half_points, language, complex_script = fonts[font]
        seen = distances[(font, scalar)]
        base = statistics.median(seen) if seen else half_points / 4.0
        for scale, spacing in settings:
            advance = min(4000.0, max(0.0, base * scale / 100.0 + spacing / 20.0))
            lines.append(f"sample\t{identity}\t{bold}\t{italic}\t{half_points}\t{scale}\t{spacing}\t{scalar}"
                         f"\t{advance:.4f}\t{language or '-'}\t{complex_script}")
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(keys)} keys x {len(settings)} settings = {len(lines) - 2} samples")


if __name__ == "__main__":
    main()
