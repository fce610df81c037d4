#!/usr/bin/env python3
"""How well a velkor listing tells code from data, against the truth of GNU as.

Each example source is built with velkor-asm (--85s), and also mapped here to GNU as syntax and
assembled with z80-unknown-coff-as, whose listing (-almn, macros expanded) gives the ground
truth for every byte of the program: the first byte of an instruction, a later byte of one, or
data. Data are the bytes of .db/.dw/.ascii and the like, and so are the bytes that the ZShell
macros put after their CALL: a ROM_CALL's call number and a relative call's or jump's word.
The description string at the start is the file's header, not the program, and is not counted.

velkor then disassembles the built file in the listing layout (/L, plus the options given with
--options, e.g. --options=--trace), and its address and byte columns say where it starts
instructions and which bytes it shows as data: the bytes of a data statement (.db, .dw, ...)
and the bytes after the CALL of a ROM_CALL(...), CALL_...(...) or JUMP_...(...) line. Per
program and overall it reports:

  starts   true instruction starts where the listing starts an instruction
  data     data bytes that the listing shows as data
  other    the same for the data other than the bytes after a macro's CALL
  c-as-d   bytes of true instructions that the listing shows as data
  in-insn  label lines (code or data labels) whose address lies inside a true instruction
  in-data  code label lines (" ------ ") whose address is a data byte
  round    whether velkor-asm turns the listing back into the same file

and, in a second table, the operands that the source writes with a label, with a RAM or ROM
name, or with a TI-85 constant (key code, flag), and how many of them the listing names too.

  measure.py --velkor PATH --velkor-asm PATH [--options=OPTS] [--require START DATA]
             [--require-names LABEL RAM_ROM CONSTANT] [SRC...]

OPTS is one argument, split like a shell line ("--options=/R /N"); write it with "=" when it
starts with "-". Without sources it measures every examples/*.asm. Exit code 0 when every
listing round-trips (and, with --require, both overall shares reach the percentages given), 1
otherwise, 2 when a tool is missing or fails, or its output is not what is expected.
"""

import argparse
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))

# MACRO: data that a ZShell macro puts after its CALL (counted as data).
START, INSIDE, DATA, MACRO = "start", "inside", "data", "macro"
DATA_DIRECTIVES = {".db", ".dw", ".byte", ".word", ".ascii", ".asciz", ".string", ".text",
                   ".defb", ".defw", ".defs", ".ds", ".fill", ".space", ".skip", ".long",
                   "db", "dw", "defb", "defw", "defm", "defs"}
ZSHELL_MACRO = re.compile(r"(ROM_CALL|CALL_[A-Z]*|JUMP_[A-Z]*)\s*\(", re.IGNORECASE)


class Failure(Exception):
    """The ground truth or a tool run could not be had."""


# ---------------------------------------------------------------------------
# The example source in GNU as syntax, as velkor-asm maps it


def strip_comment(line):
    """The line up to its first ';' outside a string or character literal."""
    i = 0
    while i < len(line):
        c = line[i]
        if c == '"':
            end = line.find('"', i + 1)
            if end < 0:
                return line
            i = end + 1
            continue
        if c == "'" and i + 2 < len(line) and line[i + 2] == "'":
            i += 3
            continue
        if c == ';':
            return line[:i]
        i += 1
    return line


def map_numbers(text):
    """$hex becomes 0xhex outside strings; (IX+$fe) becomes (IX-2)."""
    def signed(match):
        value = int(match.group(3), 16)
        value = value - 256 if value >= 128 else value
        return "(%s%+d)" % (match.group(1), value)
    text = re.sub(r"\((I[XY])(\+)\$([0-9a-fA-F]{1,2})\)", signed, text)
    parts = re.split(r'("[^"]*")', text)
    for i in range(0, len(parts), 2):
        parts[i] = re.sub(r"(?<![A-Za-z0-9_])\$(?=[0-9a-fA-F])", "0x", parts[i])
    return "".join(parts)


def map_data_items(items):
    """The items of a .db line, every string spelled out as byte values."""
    out = []
    for item in re.findall(r'\s*("[^"]*"|\'.\'|[^,]+)', items):
        item = item.strip()
        if len(item) >= 2 and item[0] == '"' and item[-1] == '"':
            out.extend(str(b) for b in item[1:-1].encode("latin-1"))
        elif item:
            out.append(map_numbers(item))
    return ",".join(out)


def map_source(text, include):
    """The whole source in GNU as syntax, with the platform include at the path given."""
    lines = ["__velkor_origin:"]
    for raw in text.splitlines():
        line = strip_comment(raw).rstrip()
        if re.match(r"\s*#include\s+ti-85\.h\s*$", line, re.IGNORECASE):
            lines.append('    .include "%s"' % include)
            continue
        match = re.match(r"(\s*[A-Za-z_][A-Za-z0-9_]*:)?(\s*)(\S*)(.*)$", line)
        label, indent, first, rest = match.groups()
        label = label or ""
        if first.lower() in (".db", ".byte", ".text", "db", "defb"):
            lines.append(label + " " + first + " " + map_data_items(rest))
        else:
            lines.append(label + (indent or " ") + map_numbers(first + rest))
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# Ground truth from the GNU as listing


LISTING_LINE = re.compile(r"^\s*\d+ ([0-9a-f]{4}) ((?:[0-9A-F]{2} ?)+)\s*\t(.*)$")
CONTINUATION = re.compile(r"^\s*\d+ {6}((?:[0-9A-F]{2} ?)+)\s*$")


def statement_word(source):
    """The first word of a listed source line, past macro marks and a label."""
    source = strip_comment(source.lstrip("> \t"))
    source = re.sub(r"^\s*[A-Za-z_.$][A-Za-z0-9_.$]*:", "", source)
    words = source.split()
    return words[0].lower() if words else ""


def truth_from_listing(listing):
    """{address: START|INSIDE|DATA|MACRO} and {address: byte}, from an -almn listing."""
    kinds, image = {}, {}
    kind, address = None, 0  # the statement that a continuation line carries on
    for line in listing.splitlines():
        match = LISTING_LINE.match(line)
        if match:
            address = int(match.group(1), 16)
            values = bytes.fromhex(match.group(2))
            kind = DATA if statement_word(match.group(3)) in DATA_DIRECTIVES else START
            if kind == DATA and match.group(3).startswith(">"):
                kind = MACRO  # a line of a macro's expansion
            byte_kinds = [kind] + [INSIDE if kind == START else kind] * (len(values) - 1)
        else:
            match = CONTINUATION.match(line)
            if not match or kind is None:
                continue
            if kind == START:
                raise Failure("an instruction continues on a second listing line: " + line)
            values = bytes.fromhex(match.group(1))
            byte_kinds = [kind] * len(values)
        for i, value in enumerate(values):
            kinds[address + i] = byte_kinds[i]
            image[address + i] = value
        address += len(values)
    return kinds, image


def ground_truth(source_path, include, work):
    with open(source_path, encoding="latin-1") as f:
        mapped = map_source(f.read(), include)
    source, obj = os.path.join(work, "truth.s"), os.path.join(work, "truth.o")
    listing, binary = os.path.join(work, "truth.lst"), os.path.join(work, "truth.bin")
    with open(source, "w", encoding="latin-1") as f:
        f.write(mapped)
    run(["z80-unknown-coff-as", "-march=z180", "--fatal-warnings", "--listing-cont-lines=100000",
         "-almn=" + listing, "-o", obj, source], work)
    run(["z80-unknown-coff-objcopy", "-O", "binary", obj, binary], work)
    with open(listing, encoding="latin-1") as f:
        kinds, image = truth_from_listing(f.read())
    with open(binary, "rb") as f:
        built = f.read()
    if sorted(image) != list(range(len(built))) or \
            bytes(image[i] for i in range(len(built))) != built:
        raise Failure(source_path + ": the listing's bytes are not the assembled image")
    return kinds, built


# ---------------------------------------------------------------------------
# What velkor's listing layout shows


VELKOR_LINE = re.compile(r"^([0-9a-f]{4}) ((?:[0-9a-f]{2} )+) *(\S.*)$")
VELKOR_CLOSING = re.compile(r"^([0-9a-f]{4}) +\.end\b")
VELKOR_LABEL = re.compile(r"^([0-9a-f]{4}) (------|--) +([A-Za-z_][A-Za-z0-9_]*):")


def code_bytes(statement, size):
    """How many leading bytes of a statement of that size the listing shows as code."""
    word = statement.split()[0].lower()
    if word in DATA_DIRECTIVES:
        return 0
    if ZSHELL_MACRO.match(statement):
        return 3  # the CALL; the call number or the word after it is the macro's data
    return size


def parse_velkor(text, image, first, end):
    """Instruction starts, bytes shown as data and labels (address, name, whether a code
    label) in [first, end)."""
    labels, statements, closing = [], [], None
    for line in text.splitlines():
        match = VELKOR_CLOSING.match(line)
        if match:
            closing = int(match.group(1), 16)
            continue
        label = VELKOR_LABEL.match(line)
        if label:
            labels.append((int(label.group(1), 16), label.group(3), label.group(2) == "------"))
            continue
        match = VELKOR_LINE.match(line)
        if match:
            statements.append((int(match.group(1), 16), bytes.fromhex(match.group(2)),
                               match.group(3).strip()))
    if not statements:
        raise Failure("no line of the listing layout in velkor's output")
    starts, data = set(), set()
    for index, (address, shown, statement) in enumerate(statements):
        if address < len(image) and shown[:len(image) - address] != \
                image[address:address + len(shown)]:
            raise Failure("velkor's byte column at %04x is not the program's bytes" % address)
        # A byte column that shows fewer bytes than the statement holds is
        # taken to run on up to the next statement's address (or the
        # closing line's).
        size = len(shown)
        if index + 1 < len(statements):
            size = max(size, statements[index + 1][0] - address)
        elif closing is not None:
            size = max(size, closing - address)  # the closing line has the end address
        code = code_bytes(statement, size)
        if code > 0:
            starts.add(address)
        data.update(range(address + code, address + size))
    keep = range(first, end)
    return starts.intersection(keep), data.intersection(keep), \
        [label for label in labels if label[0] in keep]


# ---------------------------------------------------------------------------
# Operands named by kind: those that the source writes with a label of the
# program, with a RAM or ROM name (TI-85 and ZShell names of RAM, ROM routines
# and ROM calls, and the program's own names of RAM addresses) or with a TI-85
# constant (key codes, system flags), against the same operand of the
# listing's statement at the same address: named when it holds a symbol that
# is no register, condition or ConstN.

NAME_KINDS = ("label", "ramrom", "constant")
NAME_TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
NOT_NAMES = {"A", "B", "C", "D", "E", "H", "L", "I", "R", "F", "AF", "BC", "DE", "HL", "SP",
             "IX", "IY", "IXH", "IXL", "IYH", "IYL", "NZ", "Z", "NC", "PO", "PE", "P", "M"}
GENERAL_LINE = re.compile(r"^\s*\d+ (?:([0-9a-f]{4}) (?:[0-9A-F]{2} ?)+)?\s*\t(.*)$")
MACRO_CALL = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)\s*$")


def split_operands(statement):
    """The mnemonic (or macro) and the operands of a statement, past a label."""
    statement = strip_comment(statement.lstrip("> \t")).strip()
    statement = re.sub(r"^[A-Za-z_.$][A-Za-z0-9_.$]*:\s*", "", statement)
    match = MACRO_CALL.match(statement)
    if match and ZSHELL_MACRO.match(statement):
        return match.group(1).upper(), [match.group(2).strip()]
    words = statement.split(None, 1)
    if not words:
        return "", []
    operands = [o.strip() for o in words[1].split(",")] if len(words) > 1 else []
    return words[0].upper(), operands


def names_in(operand):
    """The symbols that an operand names, past character literals."""
    operand = re.sub(r"'.'", "", operand).replace("'", "")
    return [n for n in NAME_TOKEN.findall(operand) if n.upper() not in NOT_NAMES]


def platform_kinds(include):
    """The names of the platform include by kind: TI-85 constants (the key codes
    and the flags, which the include spells K_... and in lower camel case) or
    RAM/ROM names (the rest)."""
    kinds = {}
    with open(include, encoding="latin-1") as f:
        for line in f:
            match = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\s*=", line)
            if match:
                name = match.group(1)
                kinds[name] = "constant" if name.startswith("K_") or name[0].islower() else "ramrom"
    return kinds


def source_equates(text, kinds, include_values):
    """The program's own names of RAM addresses: equates whose value is 0x8000 or more."""
    values = dict(include_values)
    for raw in text.splitlines():
        match = re.match(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.+)$", strip_comment(raw).strip())
        if not match:
            continue
        try:
            value = eval(map_numbers(match.group(2)), {"__builtins__": {}}, values)
        except Exception:  # an expression of labels: not an address outside the program
            continue
        values[match.group(1)] = value
        if isinstance(value, int) and value >= 0x8000:
            kinds.setdefault(match.group(1), "ramrom")


def include_values(include):
    values = {}
    with open(include, encoding="latin-1") as f:
        for line in f:
            match = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(0x[0-9A-Fa-f]+|\d+)", line)
            if match:
                values[match.group(1)] = int(match.group(2), 0)
    return values


def source_statements(listing):
    """{address: source text} of the instructions and ZShell macros of an -almn listing."""
    statements, pending = {}, None
    for line in listing.splitlines():
        match = GENERAL_LINE.match(line)
        if not match:
            continue
        address, text = match.group(1), match.group(2)
        if address is None:
            if not text.startswith(">") and ZSHELL_MACRO.match(text.strip()):
                pending = text
            continue
        if pending is not None:
            statements[int(address, 16)] = pending
            pending = None
        elif not text.startswith(">") and statement_word(text) not in DATA_DIRECTIVES:
            statements[int(address, 16)] = text
    return statements


def named_operands(source, work, include, listing_text):
    """{kind: (named, all)} over the program's statements."""
    with open(source, encoding="latin-1") as f:
        text = f.read()
    kinds = platform_kinds(include)
    source_equates(text, kinds, include_values(include))
    with open(os.path.join(work, "truth.lst"), encoding="latin-1") as f:
        statements = source_statements(f.read())
    labels = set()
    for raw in text.splitlines():
        match = re.match(r"^\s*([A-Za-z_][A-Za-z0-9_]*):", strip_comment(raw))
        if match:
            labels.add(match.group(1))
    shown = {}
    for line in listing_text.splitlines():
        match = VELKOR_LINE.match(line)
        if match:
            shown[int(match.group(1), 16)] = match.group(3).strip()
    figures = {kind: [0, 0] for kind in NAME_KINDS}
    for address, statement in statements.items():
        _, operands = split_operands(statement)
        _, listed = split_operands(shown.get(address, ""))
        for i, operand in enumerate(operands):
            names = names_in(operand)
            kind = next((k for k in NAME_KINDS
                         for n in names if (n in labels and k == "label") or kinds.get(n) == k),
                        None)
            if kind is None:
                continue
            figures[kind][1] += 1
            listed_names = names_in(listed[i]) if i < len(listed) else []
            if any(not re.match(r"^Const\d+$", n) for n in listed_names):
                figures[kind][0] += 1
    return figures


def report_names(results):
    """The table of operands named by kind; gives the overall share of each kind."""
    print()
    print("%-10s %17s %17s %17s" % ("program", "label operands", "RAM/ROM operands",
                                    "TI-85 constants"))
    total = {kind: [0, 0] for kind in NAME_KINDS}
    for r in results:
        print("%-10s %s" % (r["name"], " ".join(fraction(*r["names"][k]) for k in NAME_KINDS)))
        for kind in NAME_KINDS:
            total[kind][0] += r["names"][kind][0]
            total[kind][1] += r["names"][kind][1]
    print("%-10s %s" % ("overall", " ".join(fraction(*total[k]) for k in NAME_KINDS)))
    return [share(*total[k]) for k in NAME_KINDS]


# How the listing reads beside its source: strings and names


REGISTERS = {"a", "b", "c", "d", "e", "h", "l", "i", "r", "af", "af'", "bc", "de", "hl", "sp",
             "ix", "iy", "ixh", "ixl", "iyh", "iyl", "z", "nz", "nc", "po", "pe", "p", "m"}
IDENTIFIER = re.compile(r"(?<![A-Za-z0-9_$])[A-Za-z_][A-Za-z0-9_]*")
SOURCE_LABEL = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*):")
MACRO_OPERAND = re.compile(r"^([A-Za-z_]+)\s*\((.*)\)\s*$")


def split_items(text):
    """The comma-separated items of an operand field or a .db line, strings kept whole."""
    return [item.strip() for item in re.findall(r'\s*("[^"]*"|\'.\'|[^,]+)', text) if item.strip()]


def item_bytes(item):
    """(length, whether text) of one .db item: a string literal or a character is text."""
    if len(item) >= 2 and item[0] == '"' and item[-1] == '"':
        return len(item) - 2, True
    if len(item) == 3 and item[0] == "'" and item[2] == "'":
        return 1, True
    return 1, False


def line_addresses(listing):
    """{source line: address of its first byte} of the main file, from the truth's listing
    (its line 1 is the origin label that the mapping puts first)."""
    addresses = {}
    for line in listing.splitlines():
        match = re.match(r"^\s*(\d+) ([0-9a-f]{4}) [0-9A-F]{2}", line)
        if match:
            addresses.setdefault(int(match.group(1)) - 1, int(match.group(2), 16))
    return addresses


def label_addresses(work):
    """{label: address} of the source's labels, from the symbols of the truth's object."""
    done = run(["z80-unknown-coff-nm", "truth.o"], work)
    labels = {}
    for line in done.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tT" and not fields[2].startswith(("__", ".")):
            labels[fields[2]] = int(fields[0], 16)
    return labels


def operand_field(statement):
    """The operands of a statement: the text in a macro's parentheses, else what follows
    the first word."""
    statement = strip_comment(statement).strip()
    macro = MACRO_OPERAND.match(statement)
    if macro:
        return macro.group(2)
    parts = statement.split(None, 1)
    return parts[1] if len(parts) > 1 else ""


def source_facts(text, addresses, labels):
    """What the source writes: the addresses of its string bytes, the labels its operands and
    data items use, and those uses as (address, operand index) of the statement."""
    text_bytes, used, uses = set(), set(), []
    for number, raw in enumerate(text.splitlines(), start=1):
        line = strip_comment(raw)
        line = SOURCE_LABEL.sub("", line, count=1).strip()
        if not line or number not in addresses or line.startswith("#"):
            continue
        address = addresses[number]
        first = line.split()[0].lower()
        if first in (".db", ".byte", ".text", "db", "defb"):
            offset = 0
            for item in split_items(line.split(None, 1)[1]):
                length, is_text = item_bytes(item)
                if is_text:
                    text_bytes.update(range(address + offset, address + offset + length))
                offset += length
            continue
        step = 2 if first in (".dw", ".word", "dw", "defw") else 0
        for index, item in enumerate(split_items(operand_field(line))):
            names = [n for n in IDENTIFIER.findall(item) if n in labels]
            if names:
                used.update(names)
                uses.append((address + step * index, 0 if step else index))
    return text_bytes, used, uses


def listing_statements(text):
    """(address, bytes, statement) of every statement line of velkor's listing layout."""
    statements = []
    for line in text.splitlines():
        match = VELKOR_LINE.match(line)
        if match and not VELKOR_LABEL.match(line):
            statements.append((int(match.group(1), 16), bytes.fromhex(match.group(2)),
                               match.group(3).strip()))
    return statements


def listing_text_bytes(statements):
    """The addresses of the bytes that the listing's .db statements write inside quotes."""
    inside = set()
    for address, _, statement in statements:
        if statement.split()[0].lower() != ".db":
            continue
        offset = 0
        for item in split_items(statement.split(None, 1)[1]):
            length, is_text = item_bytes(item)
            if is_text and item[0] == '"':
                inside.update(range(address + offset, address + offset + length))
            offset += length
    return inside


def shows_name(item):
    """Whether an operand is written with a name (not a number, a register or ConstN)."""
    return any(n.lower() not in REGISTERS and not re.fullmatch(r"Const\d+", n)
               for n in IDENTIFIER.findall(item))


def naming_figures(source_text, addresses, labels, kinds, statements, listing_labels, first):
    """The figures of strings and names of one program."""
    text_bytes, used, uses = source_facts(source_text, addresses, labels)
    program = set(range(first, len(kinds)))
    text_bytes &= program
    shown_text = listing_text_bytes(statements) & program
    labelled = {address for address, _, _ in listing_labels}
    by_address = {address: statement for address, _, statement in statements}
    referenced = [(name, labels[name]) for name in used if labels[name] in program]
    data_labels = [a for _, a in referenced if kinds[a] in (DATA, MACRO)]
    code_labels = [a for _, a in referenced if kinds[a] == START]
    uses = [(a, i) for a, i in uses if a in program]
    named = 0
    for address, index in uses:
        items = split_items(operand_field(by_address.get(address, "")))
        named += 1 if index < len(items) and shows_name(items[index]) else 0
    return {
        "source_text": len(text_bytes),
        "text_shown": len(text_bytes & shown_text),
        "listing_text": len(shown_text),
        "false_text": len(shown_text - text_bytes),
        "data_labels": len(data_labels),
        "data_labelled": sum(1 for a in data_labels if a in labelled),
        "code_labels": len(code_labels),
        "code_labelled": sum(1 for a in code_labels if a in labelled),
        "label_uses": len(uses),
        "label_uses_named": named,
    }


NAMING_COLUMNS = (("strings", "text_shown", "source_text"), ("false text", "false_text", "listing_text"),
                  ("data labels", "data_labelled", "data_labels"),
                  ("code labels", "code_labelled", "code_labels"),
                  ("label operands", "label_uses_named", "label_uses"))


def report_naming(results):
    """Prints the table of strings and names; gives the overall shares in its order."""
    print("\n%-10s" % "program" + "".join(" %17s" % title for title, _, _ in NAMING_COLUMNS))
    total = {key: sum(r[key] for r in results) for _, part, whole in NAMING_COLUMNS
             for key in (part, whole)}
    for name, r in [(r["name"], r) for r in results] + [("overall", total)]:
        print("%-10s" % name + "".join(" " + fraction(r[part], r[whole])
                                        for _, part, whole in NAMING_COLUMNS))
    return [share(total[part], total[whole]) for _, part, whole in NAMING_COLUMNS]


def naming_shortfalls(shares, required):
    """The required figures that the shares miss (false text is a most, the others a least)."""
    missed = []
    for (title, _, _), got, want in zip(NAMING_COLUMNS, shares, required):
        if (got > want) if title == "false text" else (got < want):
            missed.append("%s %.1f%% (required %s %.1f%%)" % (
                title, got, "at most" if title == "false text" else "at least", want))
    return missed


# ---------------------------------------------------------------------------
# Runs


def run(command, cwd):
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, errors="replace")
    except FileNotFoundError:
        raise Failure("cannot run " + command[0])
    if done.returncode != 0:
        raise Failure(" ".join(command) + " failed (%d):\n%s%s" % (done.returncode, done.stdout,
                                                                  done.stderr))
    return done


def measure(source, args, include):
    name = os.path.splitext(os.path.basename(source))[0]
    with tempfile.TemporaryDirectory(prefix="velkor-testbed-") as work:
        kinds, image = ground_truth(source, include, work)
        with open(os.path.join(work, "truth.lst"), encoding="latin-1") as f:
            addresses = line_addresses(f.read())
        labels = label_addresses(work)
        run([args.velkor_asm, "--85s", source, "-o", "GAME.85S"], work)
        run([args.velkor_asm, source, "-o", "GAME.BIN"], work)
        with open(os.path.join(work, "GAME.BIN"), "rb") as f:
            if f.read() != image:
                raise Failure(source + ": velkor-asm and the mapping here give different bytes")
        run([args.velkor, "GAME.85S", "OUT", "/L"] + shlex.split(args.options), work)
        with open(os.path.join(work, "OUT.ASM"), encoding="latin-1") as f:
            listing = f.read()
        rebuilt = subprocess.run([args.velkor_asm, "--85s", "--name", "GAME", "OUT.ASM", "-o",
                                  "AGAIN.85S"], cwd=work, capture_output=True)
        with open(os.path.join(work, "GAME.85S"), "rb") as f:
            original = f.read()
        again = b""
        if rebuilt.returncode == 0:
            with open(os.path.join(work, "AGAIN.85S"), "rb") as f:
                again = f.read()
        names = named_operands(source, work, include, listing)
    first = image.index(0) + 1  # past the description and its zero byte
    starts, data, labels_shown = parse_velkor(listing, image, first, len(image))
    program = range(first, len(image))
    true_starts = [a for a in program if kinds[a] == START]
    true_data = [a for a in program if kinds[a] in (DATA, MACRO)]
    other = [a for a in program if kinds[a] == DATA]
    with open(source, encoding="latin-1") as f:
        naming = naming_figures(f.read(), addresses, labels, [kinds[a] for a in range(len(image))],
                                listing_statements(listing), labels_shown, first)
    return dict(naming, **{
        "name": name,
        "bytes": len(program),
        "starts": len(true_starts),
        "found": sum(1 for a in true_starts if a in starts),
        "data": len(true_data),
        "shown": sum(1 for a in true_data if a in data),
        "code_as_data": sum(1 for a in program if kinds[a] in (START, INSIDE) and a in data),
        "other": len(other),
        "other_shown": sum(1 for a in other if a in data),
        "labels": len(labels_shown),
        "inside": [n for a, n, _ in labels_shown if kinds[a] == INSIDE],
        "in_data": sum(1 for a, _, code in labels_shown if code and kinds[a] in (DATA, MACRO)),
        "round": again == original,
        "names": names,
    })


def share(part, whole):
    return 100.0 * part / whole if whole else 100.0


def fraction(part, whole):
    return "%5d/%-5d%5.1f%%" % (part, whole, share(part, whole))


def row(name, r):
    return "%-10s %6d %s %s %s %6d %5d/%-5d %7d %5s" % (
        name, r["bytes"], fraction(r["found"], r["starts"]), fraction(r["shown"], r["data"]),
        fraction(r["other_shown"], r["other"]), r["code_as_data"], r["inside"], r["labels"],
        r["in_data"],
        "yes" if r["round"] else "NO")


def report(results):
    """Prints the table; gives the overall shares of starts and of data."""
    print("%-10s %6s %17s %17s %17s %6s %11s %7s %5s" % ("program", "bytes", "starts", "data",
                                                   "  other data", "c-as-d", "in-insn",
                                                   "in-data", "round"))
    for r in results:
        print(row(r["name"], dict(r, inside=len(r["inside"]))))
    total = {k: sum(r[k] for r in results)
             for k in ("bytes", "starts", "found", "data", "shown", "other", "other_shown",
                       "code_as_data", "labels", "in_data")}
    total["inside"] = sum(len(r["inside"]) for r in results)
    total["round"] = all(r["round"] for r in results)
    print(row("overall", total))
    return share(total["found"], total["starts"]), share(total["shown"], total["data"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velkor", required=True)
    parser.add_argument("--velkor-asm", required=True)
    parser.add_argument("--options", default="",
                        help="further velkor options after /L, e.g. --options=--trace")
    parser.add_argument("--require", nargs=2, type=float, metavar=("START_SHARE", "DATA_SHARE"),
                        help="fail unless the overall shares reach these percentages")
    parser.add_argument("--require-names", nargs=3, type=float,
                        metavar=("LABEL_SHARE", "RAM_ROM_SHARE", "CONSTANT_SHARE"),
                        help="fail unless the operands of each kind are named in these shares")
    parser.add_argument("--require-naming", nargs=5, type=float,
                        metavar=("STRINGS", "FALSE_TEXT", "DATA_LABELS", "CODE_LABELS", "OPERANDS"),
                        help="fail unless the overall shares of source string bytes in quotes, "
                             "of data and code labels labelled and of label operands named reach "
                             "these percentages, and that of quoted bytes not text in the source "
                             "stays at most FALSE_TEXT")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    args.velkor, args.velkor_asm = os.path.abspath(args.velkor), os.path.abspath(args.velkor_asm)
    include = os.path.join(SOURCE_DIR, "tools", "ti-85.inc")
    sources = args.sources or sorted(glob.glob(os.path.join(SOURCE_DIR, "examples", "*.asm")))
    try:
        results = [measure(os.path.abspath(source), args, include) for source in sources]
    except Failure as failure:
        print("measure.py: %s" % failure, file=sys.stderr)
        return 2
    start_share, data_share = report(results)
    name_shares = report_names(results)
    naming_shares = report_naming(results)
    for r in results:
        if r["inside"]:
            print("%s: labels inside an instruction: %s" % (r["name"], " ".join(r["inside"])))
    ok = all(r["round"] for r in results)
    for r in results:
        if not r["round"]:
            print("%s: the listing does not assemble back to the same file" % r["name"])
    if args.require and (start_share < args.require[0] or data_share < args.require[1]):
        print("below the required %.1f%% of starts and %.1f%% of data" % tuple(args.require))
        ok = False
    if args.require_names and any(got < wanted for got, wanted in zip(name_shares,
                                                                        args.require_names)):
        print("below the required %.1f%% of label, %.1f%% of RAM/ROM and %.1f%% of constant "
              "operands named" % tuple(args.require_names))
        ok = False
    if args.require_naming:
        for missed in naming_shortfalls(naming_shares, args.require_naming):
            print("below the required figures: " + missed)
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
