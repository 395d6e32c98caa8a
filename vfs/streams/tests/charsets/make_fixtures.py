#!/usr/bin/env python3
# Writes the character-set fixtures once, with Python's own codecs as an encoder independent of the C
# library's iconv that streamio uses: for each character set, the text in UTF-8 (<name>.utf8) and the same
# text in that character set (<name>.bin). Run from this folder; the outputs are committed.
texts = {
    "UTF-16LE": "Grüße aus 日本, emoji \U0001F600 and \U00010348 beyond the BMP.\n",
    "UTF-16BE": "Καλημέρα — Привет — שלום — \U0001F680\n",
    "UTF-32BE": "Mixed: é ü 中文 \U0001F9E9 \u00a0end\n",
    "ISO-8859-1": "Grüße, café, naïve, façade, ±×÷ ¡¿ Ørsted Åse\n",
    "ISO-8859-7": "Καλημέρα κόσμε, ΑΒΓΔ αβγδ άέήίόύώ\n",
    "ISO-8859-15": "€ Œuvre, Šárka, žena, Ÿves, œil\n",
    "CP1252": "€ “smart quotes” ‘single’ — dash … ‰ Œ Š ž\n",
    "KOI8-R": "Съешь же ещё этих мягких французских булок, да выпей чаю.\n",
    "Shift_JIS": "日本語のテキスト、ひらがなとカタカナ。東京都。\n",
    "EUC-JP": "日本語のテキスト、ひらがなとカタカナ。大阪府。\n",
}
codecs = {"UTF-16LE": "utf-16-le", "UTF-16BE": "utf-16-be", "UTF-32BE": "utf-32-be", "ISO-8859-1": "latin-1",
          "ISO-8859-7": "iso8859-7", "ISO-8859-15": "iso8859-15", "CP1252": "cp1252", "KOI8-R": "koi8-r",
          "Shift_JIS": "shift_jis", "EUC-JP": "euc_jp"}
for name, text in texts.items():
    text = text * 40
    with open(name + ".utf8", "wb") as f:
        f.write(text.encode("utf-8"))
    with open(name + ".bin", "wb") as f:
        f.write(text.encode(codecs[name]))
