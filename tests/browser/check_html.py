#!/usr/bin/env python3
"""Checks an HTML page of velkor in headless Chromium.

The page is given (--page PAGE), or made by a run of velkor (--velkor PATH
--input FILE [--options=OPTS]: `velkor FILE OUT --html OUT.html OPTS` in a
temporary folder). Chromium draws it into a screenshot, which must not be
blank (more than one colour, and a fair share of pixels that are not the
background), and dumps the DOM it built, in which every link must lead to
an element of the page (href="#x" to an element with id="x") and nothing
may come from outside (no src, no stylesheet link, no url(), and the page's
own script reaches nothing outside).
After a velkor run (or with --listing) the text of the page's <pre>, but
for the lists of referrers after the label lines, must be the listing's.

Every Chromium run is killed after --timeout seconds. Exit codes: 0 the
page passed, 1 a check failed, 77 Chromium is not installed (a skip; with
the environment variable CI set, a failure instead).

Every page has its index (id="page-index", with links) and memory map
(id="memory-map"), which draws the image as a strip of stretches: on a page of
the strip alone, stretched over the window, every kind of stretch shows in
its colour. Where the index has a table of routines, the page's script sorts
it when a heading is clicked: by size and by callers the most first, again the
other way round, by name in order, and before any click in address order;
the sorted column's heading is marked (aria-sort). With --sprite the page must draw a sprite (an <svg
class="sprite"> with set pixels), and a screenshot of the first one alone,
stretched over the window, must not be blank either.

With --annotated (a run with a map of constants, fields and notes) the
listing must link a constant to its entry in the index (id="c-NAME", with
its value), and the index must list the fields and the notes.

  check_html.py --page PAGE [--listing ASM] [--chromium PATH] [--screenshot PNG] [--sprite]
                [--annotated]
  check_html.py --velkor PATH --input FILE [--options=OPTS] [...]

OPTS is one argument, split like a shell line ("--options=--trace /L").
"""

import argparse
import collections
import html
import html.parser
import json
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
        self.in_script, self.script = False, ""
        self.strip_kinds, self.in_strip = collections.Counter(), False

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
        if tag == "div" and "strip" in (attributes.get("class") or "").split():
            self.in_strip = True
        elif self.in_strip and tag in ("a", "span"):
            self.strip_kinds[attributes.get("class") or ""] += 1
        self.in_script = tag == "script"
        if tag in ("iframe", "object", "embed", "link", "img"):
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
        self.in_style = self.in_script = False
        self.in_strip = self.in_strip and tag != "div"
        self.in_index = self.in_index and tag != "nav"
        self.in_sprite = self.in_sprite and tag != "svg"
        self.in_pre -= tag == "pre"
        if tag == "span" and self.open_spans:
            self.open_spans.pop()

    def handle_data(self, data):
        if self.in_style:
            self.style += data
        if self.in_script:
            self.script += data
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
    for word in ("fetch", "XMLHttpRequest", "WebSocket", "EventSource", "sendBeacon", "import",
                 "http", "src", "location", "eval", "Worker"):
        if word in parts.script:
            problems.append(f"the script has {word}")
    if not parts.strip_kinds:
        problems.append("the memory map draws no strip")
    if not parts.pre_text.strip():
        problems.append("no listing text in <pre>")
    if listing is not None and parts.pre_text.removeprefix("\n") != listing_text(listing):
        problems.append("the text in <pre> is not the listing's")
    if problems:
        raise CheckFailed("the page's DOM:\n  " + "\n  ".join(problems[:20])
                          + (f"\n  and {len(problems) - 20} more" if len(problems) > 20 else ""))
    return f"{len(parts.hrefs)} links, {len(parts.ids)} ids", parts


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


def strip_colours(style):
    """The colour of each kind of stretch, as the page's style gives it."""
    return {kind: bytes.fromhex(colour) for kind, colour in
            re.findall(r"\.strip \.(\w+)[^{]*\{background:#([0-9a-f]{6})", style)}


def check_strip(chromium, page, kinds, work, args):
    """The memory map's strip alone, stretched over the window: each kind of
    stretch in it must show in its colour."""
    text = page.read_text(encoding="utf-8", errors="replace")
    style = re.search(r"<style>(.*?)</style>", text, re.S)
    strip = re.search(r'<div class="strip[^"]*">.*?</div>', text, re.S)
    if not style or not strip:
        raise CheckFailed("no style or no strip in the page's source")
    colours = strip_colours(style.group(1))
    missing = [kind for kind in kinds if kind not in colours]
    if missing:
        raise CheckFailed(f"the style gives no colour to the stretches of kind {missing}")
    alone = work / "strip.html"
    alone.write_text(f"<html><head><style>{style.group(1)}body{{margin:0}}"
                     f".strip{{height:{WINDOW[1] - 20}px;margin:0}}</style></head><body>"
                     + strip.group(0) + "</body></html>", encoding="utf-8")
    shot = work / "strip.png"
    run_chromium(chromium, [f"--screenshot={shot}"], alone, args.timeout)
    if not shot.is_file():
        raise CheckFailed("chromium wrote no screenshot of the strip")
    width, height, rows, bpp = png_pixels(shot.read_bytes())
    row = rows[height // 2]
    seen = {row[i:i + 3] for i in range(0, len(row), bpp)}
    absent = [kind for kind in kinds if colours[kind] not in seen]
    if absent:
        raise CheckFailed(f"the strip shows no stretch of kind {absent}")
    return f"{sum(kinds.values())} stretches of {len(kinds)} kinds drawn"


SORT_PROBE = """<script>
const table = document.querySelector("table.routines");
const cells = c => Array.from(table.tBodies[0].rows, row => row.cells[c].textContent);
const seen = {initial: cells(1)};
for (const [name, c] of [["bytes", 2], ["bytes again", 2], ["callers", 3], ["routine", 0]]) {
  table.tHead.rows[0].cells[c].querySelector("button").click();
  seen[name] = cells(c);
}
seen.marks = Array.from(table.tHead.rows[0].cells, head => head.getAttribute("aria-sort"));
const out = document.createElement("output");
out.className = "sort-probe";
out.textContent = JSON.stringify(seen);
document.body.appendChild(out);
</script>"""


def check_annotations(page):
    """The map's constants linked from the listing to the index, where they
    stand with their values; its fields and notes listed."""
    text = page.read_text(encoding="utf-8", errors="replace")
    listing, overview = text.split("</pre>", 1)
    used = set(re.findall(r'<a class="n" href="#c-(\w+)"', listing))
    listed = dict(re.findall(r'<li id="c-(\w+)">\w+ = (\$[0-9a-f]+)', overview))
    problems = [f"constant {name} has no entry with its value" for name in sorted(used - set(listed))]
    if not used:
        problems.append("the listing links no constant")
    for heading in ("Constants", "Fields", "Notes"):
        if f"<h3>{heading}</h3>" not in overview:
            problems.append(f"the index has no {heading}")
    if problems:
        raise CheckFailed("the map on the page:\n  " + "\n  ".join(problems))
    return f"{len(used)} constants linked"


def check_sorting(chromium, page, work, args):
    """The routines as the page's script sorts them, clicked in Chromium."""
    text = page.read_text(encoding="utf-8", errors="replace")
    body = re.search(r'<table class="routines">.*?<tbody>(.*?)</tbody>', text, re.S)
    static = re.findall(r'<td class="addr">(\$[0-9a-f]+)</td>', body.group(1)) if body else []
    probe = work / "sorted.html"
    probe.write_text(text.replace("</body>", SORT_PROBE + "</body>"), encoding="utf-8")
    dom = run_chromium(chromium, ["--dump-dom"], probe, args.timeout).decode("utf-8", "replace")
    found = re.search(r'<output class="sort-probe">(.*?)</output>', dom, re.S)
    if not found:
        raise CheckFailed("the routines could not be sorted: no buttons in their headings")
    seen = json.loads(html.unescape(found.group(1)))
    numbers = lambda column: [int(v) if v else -1 for v in seen[column]]
    wanted = {
        "initial": (seen["initial"] == static
                    and seen["initial"] == sorted(static, key=lambda a: int(a[1:], 16))),
        "bytes": numbers("bytes") == sorted(numbers("bytes"), reverse=True),
        "bytes again": numbers("bytes again") == sorted(numbers("bytes again")),
        "callers": numbers("callers") == sorted(numbers("callers"), reverse=True),
        "routine": seen["routine"] == sorted(seen["routine"]),
        "marked": seen["marks"][0] == "ascending" and set(seen["marks"][1:]) == {"none"},
    }
    wrong = [name for name, good in wanted.items() if not good]
    if wrong:
        raise CheckFailed(f"the routines are not sorted {wrong}: {seen}")
    return f"{len(static)} routines sorted"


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
    linked, parts = check_dom(dom, listing, args.sprite)
    if args.sprite:
        drawn += "; the sprite: " + check_sprite(chromium, page, parts.sprites[0], work, args)
    if args.annotated:
        drawn += "; " + check_annotations(page)
    drawn += "; the strip: " + check_strip(chromium, page, parts.strip_kinds, work, args)
    if '<table class="routines">' in page.read_text(encoding="utf-8", errors="replace"):
        drawn += "; " + check_sorting(chromium, page, work, args)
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
    parser.add_argument("--annotated", action="store_true",
                        help="the page must show the map's constants, fields and notes")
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
