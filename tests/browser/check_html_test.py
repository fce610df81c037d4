#!/usr/bin/env python3
"""The checks of check_html.py on pages and pictures made here: the PNG
reading with every row filter, the blank-picture checks, the DOM checks,
and, where Chromium is installed, a whole run on a page with a bad link."""

import contextlib
import io
import os
import pathlib
import re
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_html  # noqa: E402


def paeth(left, up, corner):
    estimate = left + up - corner
    pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
    return left if pa <= pb and pa <= pc else up if pb <= pc else corner


def predictor(kind, row, previous, i, bpp):
    left = row[i - bpp] if i >= bpp else 0
    corner = previous[i - bpp] if i >= bpp else 0
    return [0, left, previous[i], (left + previous[i]) >> 1, paeth(left, previous[i], corner)][kind]


def png(rows, width, bpp, filters):
    """A PNG of the rows of pixel bytes, row y filtered by filters[y % len]."""
    raw, previous = bytearray(), bytes(width * bpp)
    for y, row in enumerate(rows):
        kind = filters[y % len(filters)]
        raw.append(kind)
        raw += bytes((row[i] - predictor(kind, row, previous, i, bpp)) & 0xFF
                     for i in range(len(row)))
        previous = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, len(rows), 8, {3: 2, 4: 6}[bpp], 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def picture(width, height, bpp, marked):
    """White rows with the first `marked` pixels of each row black."""
    white, black = b"\xff" * bpp, b"\x00\x00\x00" + b"\xff" * (bpp - 3)
    return [black * marked + white * (width - marked) for _ in range(height)]


class PngTest(unittest.TestCase):
    def test_every_filter_gives_the_pixels_back(self):
        for bpp in (3, 4):
            rows = [bytes((x * 37 + y * 11 + c * 90) & 0xFF for x in range(7) for c in range(bpp))
                    for y in range(6)]
            width, height, back, channels = check_html.png_pixels(
                png(rows, 7, bpp, [0, 1, 2, 3, 4]))
            self.assertEqual((width, height, channels), (7, 6, bpp))
            self.assertEqual(back, rows)

    def test_what_is_no_screenshot(self):
        for data, message in ((b"GIF89a", "no PNG"),
                              (png([b"\x00\x00"], 1, 3, [0]).replace(b"IHDR", b"IHDX"), "IHDR")):
            with self.assertRaisesRegex(check_html.CheckFailed, message):
                check_html.png_pixels(data)


class ScreenshotTest(unittest.TestCase):
    def check(self, rows, bpp=3):
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "shot.png"
            path.write_bytes(png(rows, check_html.WINDOW[0], bpp, [0]))
            return check_html.check_screenshot(path, 0.01)

    def test_blank_and_nearly_blank_pictures_fail(self):
        width, height = check_html.WINDOW
        for marked, message in ((0, "blank: one colour"), (6, "nearly blank")):
            with self.subTest(marked=marked):
                with self.assertRaisesRegex(check_html.CheckFailed, message):
                    self.check(picture(width, height, 3, marked))

    def test_a_drawn_picture_passes(self):
        width, height = check_html.WINDOW
        self.assertIn("2 colours, 5.0% not background",
                      self.check(picture(width, height, 4, 60), bpp=4))

    def test_a_picture_of_another_size_fails(self):
        with self.assertRaisesRegex(check_html.CheckFailed, "not 1200x900"):
            self.check(picture(check_html.WINDOW[0], 10, 3, 600))


STRIP = '<div class="strip"><a href="#a0001" class="code"></a></div>'
OVERVIEW = ('<nav id="page-index"><a href="#Start">Start</a></nav>'
            '<section id="memory-map">' + STRIP + '<a href="#a0001">$0001</a></section>')
STYLE = ("pre{color:#000}.strip{display:flex;height:20px}.strip a{flex-grow:1}"
         ".strip .code{background:#5b8bd6}")
GOOD = ('<html><head><style>' + STYLE + '</style></head><body><pre>'
        '<span id="a0001"><span id="Start">Start</span>:</span>\n'
        '    JR <a href="#Start">Start</a> ; <a href="#a0001">Start</a></pre>' + OVERVIEW
        + '</body></html>')
SPRITE = ('<svg class="sprite" id="sprite-a0001"><path d="M0 0h1v1h-1z"/></svg>')


class DomTest(unittest.TestCase):
    def test_a_good_page_passes(self):
        self.assertEqual(check_html.check_dom(GOOD)[0], "5 links, 4 ids")
        with_sprite = GOOD.replace(":</span>", ":</span>" + SPRITE)
        linked, parts = check_html.check_dom(with_sprite, sprite=True)
        self.assertEqual((linked, parts.sprites), ("5 links, 5 ids", ["sprite-a0001"]))
        self.assertEqual(dict(parts.strip_kinds), {"code": 1})

    def test_the_overview_and_a_sprite_are_required(self):
        cases = (
            ('id="page-index"', 'id="contents"', "no element with id page-index"),
            ('<section id="memory-map">', "<section>", "no element with id memory-map"),
            ('<a href="#Start">Start</a></nav>', "</nav>", "the index links no label"),
            (STRIP, "", "the memory map draws no strip"),
        )
        for old, new, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(check_html.CheckFailed, re.escape(message)):
                    check_html.check_dom(GOOD.replace(old, new, 1))
        with self.assertRaisesRegex(check_html.CheckFailed, "no sprite drawn"):
            check_html.check_dom(GOOD, sprite=True)
        with self.assertRaisesRegex(check_html.CheckFailed, "no sprite drawn"):
            check_html.check_dom(GOOD.replace(":</span>", ":</span>" + SPRITE.replace("M0 0h1v1h-1z", "")),
                                 sprite=True)

    def test_each_fault_is_named(self):
        cases = (
            ('<a href="#Start">', '<a href="#Nowhere">', "link to no element: #Nowhere"),
            ('<a href="#Start">', '<a href="https://example.org/">',
             "link leaves the page: https://example.org/"),
            ('<span id="Start">', '<span id="a0001">', "id given twice: a0001"),
            ("</pre>", '</pre><script src="x.js"></script>', "from outside: src= on <script>"),
            ("</pre>", '</pre><script>fetch("x.json")</script>', "the script has fetch"),
            ("</pre>", '</pre><img src="x.png">', "from outside: src= on <img>"),
            ("</pre>", '</pre><div style="background:url(x.png)"></div>',
             "url() in the style of <div>"),
            ("pre{color:#000}", "pre{user-select:none}", "the style has user-select"),
            ("<style>", '<link rel="stylesheet" href="#Start"><style>', "from outside: <link>"),
        )
        for old, new, message in cases:
            with self.subTest(message=message):
                self.assertIn(old, GOOD)
                with self.assertRaisesRegex(check_html.CheckFailed, re.escape(message)):
                    check_html.check_dom(GOOD.replace(old, new, 1))

    def test_the_text_is_the_listings_but_for_the_referrers(self):
        page = ('<html><body><pre>\n<span id="Top">Top</span>:\n<span class="r">    ; used at '
                '<a href="#Top">Top+2</a>\n</span>    .db "\xcd\ufffd&lt;" ; <span>x</span>\n'
                '</pre><nav id="page-index"><a href="#Top">Top</a></nav><section id="memory-map">'
                '</section></body></html>')
        listing = b'Top:\r\n    .db "\xcd\x8c<" ; x\r\n'
        self.assertEqual(check_html.check_dom(page.replace("</section>", STRIP.replace("#a0001", "#Top") + "</section>"),
                                              listing)[0], "3 links, 3 ids")
        with self.assertRaisesRegex(check_html.CheckFailed, "is not the listing's"):
            check_html.check_dom(page.replace("</section>", STRIP.replace("#a0001", "#Top") + "</section>"),
                                 listing.replace(b"x", b"y"))

    def test_a_page_without_listing_text_fails(self):
        with self.assertRaisesRegex(check_html.CheckFailed, "no listing text"):
            check_html.check_dom("<html><body><pre>\n </pre>" + OVERVIEW + "</body></html>")


@unittest.skipIf(shutil.which("chromium") is None and not os.environ.get("CI"),
                 "chromium is not installed")
class ChromiumTest(unittest.TestCase):
    def run_main(self, *arguments):
        saved = sys.argv
        sys.argv = ["check_html.py", *arguments]
        err = io.StringIO()
        try:
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                code = check_html.main()
        finally:
            sys.argv = saved
        return code, err.getvalue()

    def test_a_bad_link_fails_in_the_browser(self):
        with tempfile.TemporaryDirectory() as folder:
            page = pathlib.Path(folder) / "bad.html"
            page.write_text(GOOD.replace('href="#Start"', 'href="#Nowhere"')
                            .replace("<pre>", "<pre>" + "    LD      A,(IX+$00) ; the worm's x\n" * 50))
            code, err = self.run_main("--page", str(page))
        self.assertEqual(code, 1, err)
        self.assertIn("link to no element: #Nowhere", err)

    def test_a_run_of_velkor_makes_the_page(self):
        """A stand-in for velkor that writes the page and the listing it is
        asked for, or fails."""
        listing = "Start:\r\n" + "    JR      Start ; Start\r\n" * 40
        page = GOOD.replace("    JR <a", "    JR      <a").replace("</a></pre>", "</a>\n" + "".join(
            f'<span id="l{i}">    JR      <a href="#Start">Start</a> ; Start</span>\n'
            for i in range(39)) + "</pre>")
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            (folder / "IN.85S").write_bytes(b"\0")
            (folder / "page.html").write_text(page)
            (folder / "listing.asm").write_text(listing, newline="")
            fake = folder / "velkor"
            fake.write_text(f"""#!/bin/sh
[ "$1 $2 $3 $4 $5" = "IN.85S OUT --html OUT.html /L" ] || {{ echo "velkor: $*" >&2; exit 2; }}
cp {folder}/page.html OUT.html && cp {folder}/listing.asm OUT.ASM
""")
            fake.chmod(0o755)
            run = ("--velkor", str(fake), "--input", str(folder / "IN.85S"))
            self.assertEqual(self.run_main(*run, "--options=/L"), (0, ""))
            code, err = self.run_main(*run, "--options=/O")
        self.assertEqual(code, 1)
        self.assertIn("velkor failed with exit code 2: velkor: IN.85S OUT --html OUT.html /O", err)

    def test_routines_that_do_not_sort_fail(self):
        table = ('<table class="routines"><thead><tr><th>routine</th><th>address</th></tr></thead>'
                 '<tbody><tr><td>A</td><td class="addr">$0001</td></tr></tbody></table>')
        with tempfile.TemporaryDirectory() as folder:
            page = pathlib.Path(folder) / "unsorted.html"
            page.write_text(GOOD.replace("<pre>", "<pre>" + "    LD      A,(IX+$00)\n" * 50)
                            .replace("</nav>", table + "</nav>"))
            code, err = self.run_main("--page", str(page))
        self.assertEqual(code, 1, err)
        self.assertIn("the routines could not be sorted", err)

    def test_a_strip_without_its_colours_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            page = pathlib.Path(folder) / "grey.html"
            page.write_text(GOOD.replace("<pre>", "<pre>" + "    LD      A,(IX+$00)\n" * 50)
                            .replace("background:#5b8bd6", "background:#5b8bd6;opacity:0"))
            code, err = self.run_main("--page", str(page))
        self.assertEqual(code, 1, err)
        self.assertIn("the strip shows no stretch of kind ['code']", err)

    def test_an_empty_page_is_blank(self):
        with tempfile.TemporaryDirectory() as folder:
            page = pathlib.Path(folder) / "empty.html"
            page.write_text("<html><body></body></html>")
            code, err = self.run_main("--page", str(page))
        self.assertEqual(code, 1, err)
        self.assertIn("blank", err)


if __name__ == "__main__":
    unittest.main()
