#!/usr/bin/env python3
"""The browser build's CJK fallback font: a subset of Noto Sans CJK (Debian's
fonts-noto-cjk) with the characters names are most likely written in, kept
under a size budget.

  scripts/web-cjk-font.py SOURCE.ttc OUTPUT.otf

The characters: the first level of GB 2312 (the 3,755 most used simplified
Chinese characters), the first level of JIS X 0208's kanji (2,965), KS X
1001's 2,350 Hangul syllables, kana, Hangul compatibility jamo, CJK
punctuation and the full-width forms; about 8,000 in all. Outlines only: no
hinting, no layout features (the game lays out text glyph by glyph).
"""
import gzip
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

# Gzipped, as a server sends it: the program's first download is about
# 2.5 MB of the 4 MB aim, so a page that fetches this one stays within it.
BUDGET = 1_500_000


def codec_rows(codec, first_row, last_row):
    """The characters of a double-byte codec's rows (lead bytes)."""
    chars = set()
    for lead in range(first_row, last_row + 1):
        for trail in range(0xA1, 0xFF):
            try:
                chars.update(bytes([lead, trail]).decode(codec))
            except UnicodeDecodeError:
                pass
    return chars


def characters():
    chars = set()
    chars |= codec_rows("gb2312", 0xB0, 0xD7)  # GB 2312 level 1
    chars |= codec_rows("euc_jp", 0xB0, 0xCF)  # JIS X 0208 level 1 kanji
    chars |= codec_rows("euc_kr", 0xB0, 0xC8)  # KS X 1001 Hangul syllables
    for first, last in [(0x3000, 0x303F), (0x3040, 0x30FF), (0x3130, 0x318F), (0xFF00, 0xFFEF)]:
        chars.update(chr(c) for c in range(first, last + 1))
    return "".join(sorted(chars))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, output = sys.argv[1], sys.argv[2]
    # The collection's first face (Japanese forms), the one the desktop opens too.
    font = TTCollection(source).fonts[0]
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    options.name_IDs = ["*"]  # its names and licence, as the original has them
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=characters())
    subsetter.subset(font)
    font.save(output)
    with open(output, "rb") as f:
        size = len(gzip.compress(f.read(), 9))
    if size > BUDGET:
        print(f"web-cjk-font: {output} is {size} bytes gzipped, over the budget of {BUDGET}",
              file=sys.stderr)
        return 1
    print(f"web-cjk-font: {output}: {len(characters())} characters, {size} bytes gzipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
