#!/usr/bin/env python3
"""Checks an HTML page of velkor in headless Chromium.

The page is given (--page PAGE), or made by a run of velkor (--velkor PATH
--input FILE [--options=OPTS]: `velkor FILE OUT --html OUT.html OPTS` in a
temporary folder). Chromium draws it into a screenshot, which must not be
blank (more than one colour, and a fair share of pixels that are not the
background), and dumps the DOM it built, in which every link must lead to
an element of the page (href="#x" to an element with id="x") and nothing
may come from outside (no script, no src, no stylesheet link, no url()).
After a velkor run (or with --listing) the text of the page's <pre>, but
for the lists of referrers after the label lines, must be the listing's.

Every Chromium run is killed after --timeout seconds. Exit codes: 0 the
page passed, 1 a check failed, 77 Chromium is not installed (a skip; with
the environment variable CI set, a failure instead).

Every page has its index (id="page-index", with links) and memory map
(id="memory-map"). With --sprite the page must draw a sprite (an <svg
class="sprite"> with set pixels), and a screenshot of the first one alone,
stretched over the window, must not be blank either.

  check_html.py --page PAGE [--listing ASM] [--chromium PATH] [--screenshot PNG] [--sprite]
  check_html.py --velkor PATH --input FILE [--options=OPTS] [...]

OPTS is one argument, split like a shell line ("--options=--trace /L").
"""

import argparse
import collections
import html.parser
import os
import pathlib
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
WINDOW = (1200, 900)


class CheckFailed(Exception):
    pass


def chromium_command(chromium, profile):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", f"--window-size={WINDOW[0]},{WINDOW[1]}"]
    # Chromium's sandbox refuses to start as root.
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


def run_chromium(chromium, arguments, page, timeout):
    """Chromium's standard output for the page; its whole process group is
    killed when it takes longer than timeout seconds, and afterwards."""
    with tempfile.TemporaryDirectory(prefix="velkor-chromium-") as profile:
        command = chromium_command(chromium, profile) + arguments + [page.as_uri()]
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill_group(process)
            process.communicate()
            raise CheckFailed(f"chromium did not finish within {timeout} s: {' '.join(arguments)}")
        finally:
            kill_group(process)
    if process.returncode != 0:
        raise CheckFailed(f"chromium failed with exit code {process.returncode}:\n"
                          + err.decode(errors="replace")[-2000:])
    return out


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def png_pixels(data):
    """(width, height, rows of pixels as bytes, bytes per pixel) of an 8-bit
    RGB or RGBA PNG without interlace, as Chromium writes its screenshots."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise CheckFailed("the screenshot is no PNG file")
    at, header, compressed = 8, None, bytearray()
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise CheckFailed("the screenshot has no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise CheckFailed(f"unexpected PNG form: depth {depth}, colour type {colour}, "
                          f"interlace {interlace}")
    return width, height, unfilter(zlib.decompress(bytes(compressed)), width, height,
                                   channels), channels


def unfilter(raw, width, height, bpp):
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                up = previous[i]
                corner = previous[i - bpp] if i >= bpp else 0
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                    else corner)) & 0xFF
        elif kind != 0:
            raise CheckFailed(f"unknown PNG filter {kind} in row {y}")
        rows.append(bytes(row))
        previous = row
    return rows


def check_screenshot(png, min_share):
    width, height, rows, bpp = png_pixels(png.read_bytes())
    if (width, height) != WINDOW:
        raise CheckFailed(f"the screenshot is {width}x{height}, not {WINDOW[0]}x{WINDOW[1]}")
    colours = collections.Counter()
    for row in rows:
        colours.update(row[i:i + 3] for i in range(0, len(row), bpp))
    background, count = colours.most_common(1)[0]
    share = 1 - count / (width * height)
    if len(colours) < 2:
        raise CheckFailed("the screenshot is blank: one colour")
    if share < min_share:
        raise CheckFailed(f"the screenshot is nearly blank: {share:.2%} of its pixels are not "
                          f"the background #{background.hex()}, at least {min_share:.2%} wanted")
    return f"{len(colours)} colours, {share:.1%} not background"


class PageParts(html.parser.HTMLParser):
    """The ids, links and what would come from outside, of a DOM; and the
    text of its <pre> without the lists of referrers (class "r")."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids, self.repeated_ids, self.hrefs, self.outside = set(), [], [], []
        self.in_style, self.style, self.pre_text, self.in_pre = False, "", "", 0
        self.open_spans = []  # whether each open <span> is a list of referrers
        self.sprites, self.in_sprite, self.sprite_paths = [], False, 0
        self.index_links, self.in_index = 0, False

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if "id" in attributes:
            if attributes["id"] in self.ids:
                self.repeated_ids.append(attributes["id"])
            self.ids.add(attributes["id"])
        if tag == "a" and "href" in attributes:
            self.hrefs.append(attributes["href"])
            self.index_links += self.in_index
        if tag == "nav" and attributes.get("id") == "page-index":
            self.in_index = True
        if tag == "svg" and attributes.get("class") == "sprite":
            self.sprites.append(attributes.get("id", ""))
            self.in_sprite = True
        if tag == "path" and self.in_sprite and "M" in (attributes.get("d") or ""):
            self.sprite_paths += 1
        if tag in ("script", "iframe", "object", "embed", "link", "img"):
            self.outside.append(f"<{tag}>")
        for name in ("src", "srcset", "action", "data"):
            if name in attributes:
                self.outside.append(f"{name}= on <{tag}>")
        if "url(" in (attributes.get("style") or ""):
            self.outside.append(f"url() in the style of <{tag}>")
        self.in_style = tag == "style"
        self.in_pre += tag == "pre"
        if tag == "span":
            self.open_spans.append(attributes.get("class") == "r")

    def handle_endtag(self, tag):
        self.in_style = False
        self.in_index = self.in_index and tag != "nav"
        self.in_sprite = self.in_sprite and tag != "svg"
        self.in_pre -= tag == "pre"
        if tag == "span" and self.open_spans:
            self.open_spans.pop()

    def handle_data(self, data):
        if self.in_style:
            self.style += data
        if self.in_pre and not any(self.open_spans):
            self.pre_text += data


def listing_text(listing):
    """The listing's bytes as the page shows them: lines end in LF, bytes
    from $A0 up are Latin-1, control bytes the replacement character."""
    def character(byte):
        if byte >= 0xA0 or (0x20 <= byte < 0x7F) or byte in (0x09, 0x0A):
            return chr(byte)
        return "\ufffd"
    return "".join(character(byte) for byte in listing.replace(b"\r\n", b"\n"))


def check_dom(dom, listing=None, sprite=False):
    parts = PageParts()
    parts.feed(dom)
    problems = [f"link leaves the page: {href}" for href in parts.hrefs
                if not href.startswith("#")]
    problems += [f"link to no element: {href}" for href in parts.hrefs
                 if href.startswith("#") and href[1:] not in parts.ids]
    problems += [f"id given twice: {name}" for name in parts.repeated_ids]
    problems += [f"no element with id {name}" for name in ("page-index", "memory-map")
                 if name not in parts.ids]
    if parts.index_links == 0:
        problems.append("the index links no label")
    if sprite and (not parts.sprites or parts.sprite_paths == 0):
        problems.append("no sprite drawn")
    problems += [f"from outside: {what}" for what in parts.outside]
    for word in ("url(", "@import", "user-select", "content:"):
        if word in parts.style:
            problems.append(f"the style has {word}")
    if not parts.pre_text.strip():
        problems.append("no listing text in <pre>")
    if listing is not None and parts.pre_text.removeprefix("\n") != listing_text(listing):
        problems.append("the text in <pre> is not the listing's")
    if problems:
        raise CheckFailed("the page's DOM:\n  " + "\n  ".join(problems[:20])
                          + (f"\n  and {len(problems) - 20} more" if len(problems) > 20 else ""))
    return f"{len(parts.hrefs)} links, {len(parts.ids)} ids", parts.sprites


def make_page(args, work):
    """The page of a velkor run on the input, in work, and the listing."""
    source = pathlib.Path(args.input).resolve()
    shutil.copy(source, work / source.name)
    command = [args.velkor, source.name, "OUT", "--html", "OUT.html"] + shlex.split(args.options)
    try:
        result = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=args.timeout)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"velkor did not finish within {args.timeout} s")
    if result.returncode != 0:
        raise CheckFailed(f"velkor failed with exit code {result.returncode}: "
                          + result.stderr.decode(errors="replace"))
    page = work / "OUT.html"
    if not page.is_file():
        raise CheckFailed("velkor wrote no page")
    return page, (work / "OUT.ASM").read_bytes()


def check_sprite(chromium, page, sprite_id, work, args):
    """The first sprite's SVG alone on a page, stretched over the window:
    Chromium's screenshot of it must not be blank."""
    text = page.read_text(encoding="utf-8", errors="replace")
    found = re.search(r'<svg class="sprite" id="' + re.escape(sprite_id) + r'".*?</svg>', text)
    if not found:
        raise CheckFailed(f"no SVG for {sprite_id} in the page's source")
    svg = re.sub(r' width="\d+" height="\d+"',
                 f' width="{WINDOW[0]}" height="{WINDOW[1]}" preserveAspectRatio="none"',
                 found.group(0), count=1)
    alone = work / "sprite.html"
    alone.write_text('<html><body style="margin:0;background:#fff">' + svg + "</body></html>",
                     encoding="utf-8")
    shot = work / "sprite.png"
    run_chromium(chromium, [f"--screenshot={shot}"], alone, args.timeout)
    if not shot.is_file():
        raise CheckFailed("chromium wrote no screenshot of the sprite")
    return check_screenshot(shot, args.min_share)


def check(args, chromium, work):
    if args.page:
        page = pathlib.Path(args.page).resolve()
        listing = pathlib.Path(args.listing).read_bytes() if args.listing else None
    else:
        page, listing = make_page(args, work)
    screenshot = pathlib.Path(args.screenshot).resolve() if args.screenshot else work / "page.png"
    run_chromium(chromium, [f"--screenshot={screenshot}"], page, args.timeout)
    if not screenshot.is_file():
        raise CheckFailed("chromium wrote no screenshot")
    drawn = check_screenshot(screenshot, args.min_share)
    dom = run_chromium(chromium, ["--dump-dom"], page, args.timeout).decode("utf-8", "replace")
    linked, sprites = check_dom(dom, listing, args.sprite)
    if args.sprite:
        drawn += "; the sprite: " + check_sprite(chromium, page, sprites[0], work, args)
    print(f"check_html: {page.name}: {drawn}; {linked}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", help="the page to check")
    parser.add_argument("--listing", help="the listing the page shows (with --page)")
    parser.add_argument("--velkor", help="make the page with this program")
    parser.add_argument("--input", help="the program to disassemble (with --velkor)")
    parser.add_argument("--options", default="", help="further velkor options, e.g. --options=/L")
    parser.add_argument("--chromium", default="chromium", help="the browser (default chromium)")
    parser.add_argument("--screenshot", help="keep the screenshot in this file")
    parser.add_argument("--sprite", action="store_true", help="the page must draw a sprite")
    parser.add_argument("--timeout", type=float, default=60, help="seconds for each run")
    parser.add_argument("--min-share", type=float, default=0.01,
                        help="least share of pixels that are not the background (default 0.01)")
    args = parser.parse_args()
    if (bool(args.page) == bool(args.velkor) or bool(args.velkor) != bool(args.input)
            or (args.listing and not args.page)):
        parser.error("give --page [--listing], or --velkor and --input")

    chromium = shutil.which(args.chromium)
    if chromium is None:
        if os.environ.get("CI"):
            print(f"check_html: {args.chromium} is not installed", file=sys.stderr)
            return 1
        print(f"check_html: {args.chromium} is not installed: browser check skipped")
        return SKIP
    try:
        with tempfile.TemporaryDirectory(prefix="velkor-html-") as work:
            check(args, chromium, pathlib.Path(work))
    except CheckFailed as failure:
        print(f"check_html: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
