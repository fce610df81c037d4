#!/usr/bin/env python3
"""Whether the listing says what the source says, given the author's map.

Each example source is built with velkor-asm (--85s) and assembled in its GNU as form with
z80-unknown-coff-as, as measure.py does. From the source and that listing this derives the map
that the program's author could write, in velkor's map syntax:

  NAME: equ 0xADDR          every label of the program, and every name of a RAM address
  entry 0xADDR              every label of code
  NAME: const VALUE         every other equate (a named number)
  operand ADDR "EXPR"       every operand (and data item) that the source writes with a name,
  operand ADDR "E1" "E2"    as the source writes it ("rowsize+2", "'o'", bit numbers too);
                            jump and call targets that are a label alone are named by the equ
  operand ADDR BASE         the base of every plain number: char, bin, dec or hex (in data
                            only where velkor does not already write it so, as every data
                            operand line gives its item a row of its own)
  fields FIRST END ix NAME  the record fields: each run of (IX+d) or (IY+d) that the source
                            writes with constants, no two of one value, up to another use
  NAME: start A end B type worddata
                            with --blocks only: each run of .dw statements, so that their
                            items are words (velkor would otherwise decide the data's type)
  comment ADDR "TEXT"       every whole-line comment, before the statement after it
  note ADDR "TEXT"          every end-of-line comment of a statement or label line

A comment at the end of a line that has no address (an equate, .org, #include) is taken as a
whole-line comment before the next statement. velkor then lists the built file with
--trace --map, and the listing is compared with the source statement by statement by address:

  statements  source statements (past the description) where the listing starts a statement
              of the same mnemonic (the same directive for data)
  operands    the operands and data items that the source writes with a number or a name,
              where the listing writes the same expression: a name by the same name, a number
              by the same value (an operand of an instruction that is not equal counts as
              not; data items are compared one by one, by their address and width)
  labels      the program's labels that the listing gives at their address, by the same name
  comments    the source's comments that the listing shows, with the same text, before (a
              comment) or on (a note) the statement that holds the address
  bases       the plain numbers (not required) that the listing writes in the source's base

The map lines that velkor refuses are dropped (a directive that velkor does not know: every
line of that kind) and the run repeated; their number is shown as "refused".

The map that velkor takes is then kept as a user keeps one: comment lines, blank lines,
end-of-line comments, and the named numbers and RAM names in a file of their own that it
includes. A second table gives, after ROUNDS runs of --map user.map --write-map user.map,

  map lines kept  the lines of both files that are still there, as they were, in their order
  same listing    whether the map left by the last round gives the listing of the first
  bad lines       bad lines (an unknown name, a value that differs, a base on a register, a
                  note outside the program) that velkor refuses as one error at their line,
                  writing nothing

  author_map.py --velkor PATH --velkor-asm PATH [--require STATEMENTS OPERANDS LABELS COMMENTS]
                [--require-map LINES_KEPT BAD_LINES] [--rounds ROUNDS] [--blocks]
                [--keep DIR] [--verbose] [SRC...]

Without sources it measures every examples/*.asm. --keep writes each program's maps and
listing into DIR; --verbose prints every difference. Exit code 0 (with --require and
--require-map: when the overall shares reach the percentages given, and every last map gives
the first listing), 1 when they do not, 2 when a tool is missing or fails.
"""

import argparse
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the ground truth and the runs are measure.py's)

Failure = measure.Failure
strip_comment = measure.strip_comment
split_items = measure.split_items

BYTE_DIRECTIVES = {".db", ".byte", ".text", "db", "defb"}
WORD_DIRECTIVES = {".dw", ".word", "dw", "defw"}
NO_BYTES = re.compile(r"^\s*(#|\.org\b|\.end\b|\.include\b)", re.IGNORECASE)
EQUATE = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.+)$")
LABEL = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*):")
TARGET_MNEMONICS = {"JP", "JR", "CALL", "DJNZ", "RST"}
REGISTERS = {"A", "B", "C", "D", "E", "H", "L", "I", "R", "F", "AF", "AF'", "BC", "DE", "HL",
             "SP", "IX", "IY", "IXH", "IXL", "IYH", "IYL"}
CONDITIONS = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"}
BARE_INDEX = re.compile(r"^\(\s*(IX|IY)\s*\)$", re.IGNORECASE)
INDEXED = re.compile(r"^\(\s*(IX|IY)\s*([+-].*)?\)$", re.IGNORECASE)
TOKEN = re.compile(r"\s*(\$[0-9A-Fa-f]+|0[xX][0-9A-Fa-f]+|%[01]+|0[bB][01]+|[0-9][0-9A-Fa-f]*[hH]"
                   r"|\d+|'[^']'|[A-Za-z_][A-Za-z0-9_]*|<<|>>|[-+*/&|()~^$])")


# ---------------------------------------------------------------------------
# Operands: a register form and the expression in it


def split_operand_list(text):
    """The comma-separated operands of an instruction, commas inside quotes kept."""
    items, current, i = [], "", 0
    while i < len(text):
        c = text[i]
        if c == "'" and i + 2 < len(text) and text[i + 2] == "'":
            current += text[i:i + 3]
            i += 3
            continue
        if c == '"':
            end = text.find('"', i + 1)
            end = len(text) - 1 if end < 0 else end
            current += text[i:end + 1]
            i = end + 1
            continue
        if c == ",":
            items.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    if current.strip():
        items.append(current.strip())
    return items


def tokens(expression):
    """The tokens of an expression: ("name", NAME), ("number", VALUE, BASE) or ("op", TEXT);
    None when something in it is not understood."""
    out, position = [], 0
    expression = expression.strip()
    while position < len(expression):
        match = TOKEN.match(expression, position)
        if not match:
            return None
        text = match.group(1)
        position = match.end()
        if text[0] == "$" and len(text) > 1:
            out.append(("number", int(text[1:], 16), "hex"))
        elif text[:2].lower() == "0x":
            out.append(("number", int(text[2:], 16), "hex"))
        elif text[0] == "%":
            out.append(("number", int(text[1:], 2), "bin"))
        elif text[:2].lower() == "0b" and len(text) > 2:
            out.append(("number", int(text[2:], 2), "bin"))
        elif text[0] == "'":
            out.append(("number", ord(text[1]), "char"))
        elif text[0].isdigit() and text[-1] in "hH":
            out.append(("number", int(text[:-1], 16), "hex"))
        elif text[0].isdigit():
            out.append(("number", int(text, 10), "dec"))
        elif text[0].isalpha() or text[0] == "_":
            out.append(("name", text))
        else:
            out.append(("op", text))
    return out


def operand_parts(operand):
    """(form, expression) of an operand: the form with "#" where the expression stands
    ("(IX+#)", "(#)", "#"), or (the operand, None) for a register or condition."""
    text = operand.strip()
    if text.upper() in REGISTERS or text.upper() in CONDITIONS:
        return text.upper(), None
    indexed = INDEXED.match(text)
    if indexed:
        register, rest = indexed.group(1).upper(), (indexed.group(2) or "").strip()
        if not rest:
            return "(%s+#)" % register, "0"
        return "(%s+#)" % register, rest[1:].strip() if rest[0] == "+" else rest
    if text.startswith("(") and text.endswith(")"):
        inner = text[1:-1].strip()
        if inner.upper() in REGISTERS:
            return "(%s)" % inner.upper(), None
        return "(#)", inner
    return "#", text


def evaluate(expression, values):
    """The value of an expression of numbers and the names given, or None."""
    parts = tokens(expression)
    if parts is None:
        return None
    python = []
    for part in parts:
        if part[0] == "number":
            python.append(str(part[1]))
        elif part[0] == "name":
            if part[1] not in values:
                return None
            python.append(str(values[part[1]]))
        elif part[1] in ("$", "^"):
            return None
        else:
            python.append("//" if part[1] == "/" else part[1])
    try:
        return int(eval(" ".join(python), {"__builtins__": {}}, {}))
    except Exception:
        return None


def plain_number(parts):
    """The (value, base) of a token list that is one number alone, else None."""
    if parts is not None and len(parts) == 1 and parts[0][0] == "number":
        return parts[0][1], parts[0][2]
    return None


def same_expression(source, listed):
    """Whether two expressions are equal: names by name, numbers by value; two expressions
    without names are equal when their values are, as bytes or as words."""
    a, b = tokens(source), tokens(listed)
    if a is None or b is None:
        return source.strip() == listed.strip()
    if not any(t[0] == "name" for t in a) and not any(t[0] == "name" for t in b):
        # The bytes are the same; -2 and $fe are one displacement, -1 and $ffff one word.
        x, y = evaluate(source, {}), evaluate(listed, {})
        return x is not None and y is not None and \
            ((x - y) % 65536 == 0 or ((x - y) % 256 == 0 and -128 <= min(x, y) and
                                      max(x, y) < 256))
    return [t[:2] for t in a] == [t[:2] for t in b]  # a number's base does not matter


def same_operand(source, listed):
    form_a, expression_a = operand_parts(source)
    form_b, expression_b = operand_parts(listed)
    if form_a != form_b:
        return False
    if expression_a is None:
        return True
    return same_expression(expression_a, expression_b)


def map_expression(expression):
    """An expression as the map writes it: $ and % numbers, quotes escaped."""
    parts = tokens(expression)
    text = expression.strip()
    if parts is not None:
        text = re.sub(r"\b0[xX]([0-9A-Fa-f]+)\b", r"$\1", text)
        text = re.sub(r"\b0[bB]([01]+)\b", r"%\1", text)
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


# ---------------------------------------------------------------------------
# The source: its statements, labels, equates and comments


class Statement:
    """A source statement. kind: "data", "macro" (a ZShell macro, its one operand the call's
    name or target) or "instruction"; operands: the operand texts, or for data (address, item,
    width) of each item; target: the index of the operand that a jump or call goes to."""

    def __init__(self, line, address, kind, mnemonic, operands, target=None):
        self.line, self.address, self.kind, self.mnemonic = line, address, kind, mnemonic
        self.operands, self.target = operands, target
        self.data = kind == "data"


def data_items(address, directive, rest):
    """(address, item, width) of the items of a data statement."""
    items, width = [], 2 if directive in WORD_DIRECTIVES else 1
    for item in split_items(rest):
        length, is_text = measure.item_bytes(item)
        size = length if is_text and item[0] == '"' else width
        items.append((address, item, size))
        address += size
    return items


def read_source(text, addresses):
    """The statements, the labels on their own lines, the equates and the comments
    (kind, address or None for the next statement, text, line) of a source."""
    statements, equates, comments, pending = [], [], [], []
    for number, raw in enumerate(text.splitlines(), start=1):
        code = strip_comment(raw)
        comment = raw[len(code) + 1:].strip() if len(code) < len(raw) else None
        body = code.strip()
        labels = []
        while True:
            match = LABEL.match(body)
            if not match:
                break
            labels.append(match.group(1))
            body = body[match.end():].strip()
        address = addresses.get(number)
        equate = EQUATE.match(body)
        if not body:
            if labels:  # a label line: its comments stand at its address
                comments.extend(("comment", ("label", labels[0]), c, n) for c, n in pending)
                pending = []
                if comment is not None:
                    comments.append(("note", ("label", labels[0]), comment, number))
            elif comment is not None:
                pending.append((comment, number))
            continue
        if equate or address is None or NO_BYTES.match(body):
            if equate:
                equates.append((equate.group(1), equate.group(2).strip(), number))
            if comment is not None:
                pending.append((comment, number))
            continue
        comments.extend(("comment", address, c, n) for c, n in pending)
        pending = []
        if comment is not None:
            comments.append(("note", address, comment, number))
        words = body.split(None, 1)
        first, rest = words[0], words[1] if len(words) > 1 else ""
        macro = measure.MACRO_OPERAND.match(body)
        if first.lower() in BYTE_DIRECTIVES | WORD_DIRECTIVES:
            directive = ".dw" if first.lower() in WORD_DIRECTIVES else ".db"
            statements.append(Statement(number, address, "data", directive,
                                        data_items(address, first.lower(), rest)))
        elif macro and measure.ZSHELL_MACRO.match(body):
            statements.append(Statement(number, address, "macro", macro.group(1).upper(),
                                        [macro.group(2).strip()], 0))
        else:
            operands = split_operand_list(rest)
            target = len(operands) - 1 if first.upper() in TARGET_MNEMONICS and operands and \
                operand_parts(operands[-1])[0] == "#" else None
            statements.append(Statement(number, address, "instruction", first.upper(), operands,
                                        target))
    comments.extend(("comment", "end", c, n) for c, n in pending)
    return statements, equates, comments


# ---------------------------------------------------------------------------
# The author's map


def name_values(equates, labels, include):
    """{name: value} of the include's names, the labels and the source's equates; and the
    equates that name an address of the program's labels (label-like)."""
    values = dict(measure.include_values(include))
    values.update(labels)
    label_like = set()
    for name, expression, _ in equates:
        value = evaluate(expression, values)
        if value is not None:
            values[name] = value
            if any(t[0] == "name" and t[1] in labels for t in tokens(expression) or []):
                label_like.add(name)
    return values, label_like


def constant_names(equates, values, label_like, include):
    """The source's equates that the map gives as named numbers."""
    include_names = set(measure.include_values(include))
    return {name for name, _, _ in equates
            if name not in include_names and name in values and name not in label_like and
            -0x8000 <= values[name] < 0x8000}


def field_ranges(statements, constants, values):
    """The fields lines that name the record fields of (IX+d) and (IY+d), as (first, end,
    register, names), and the addresses of the statements whose displacement they name.
    A range runs over the uses of the register that the source writes with one constant
    each, no two of one value; any other use of the register ends it."""
    ordered = sorted((s for s in statements if s.kind == "instruction"), key=lambda s: s.address)
    ranges, covered = [], set()
    for register in ("IX", "IY"):
        current = None  # first, end, {value: name}

        def close():
            if current:
                ranges.append((current[0], current[1], register.lower(),
                               sorted(set(current[2].values()))))

        for index, statement in enumerate(ordered):
            for operand in statement.operands:
                form, expression = operand_parts(operand)
                if form != "(%s+#)" % register:
                    continue
                name = expression.strip()
                value = values.get(name) if name in constants else None
                if value is None or not 0 <= value <= 0xff:
                    close()
                    current = None
                    continue
                if current and current[2].get(value, name) != name:
                    close()
                    current = None
                end = ordered[index + 1].address if index + 1 < len(ordered) else \
                    statement.address + 1
                if current is None:
                    current = [statement.address, end, {}]
                current[1] = end
                current[2][value] = name
                covered.add(statement.address)
        close()
    return ranges, covered


def operand_lines(statement, values, covered, shown):
    """The operand lines of one statement (data items each get their own). A displacement
    that a fields line names is left to it; a plain number of data only where the listing
    without it does not write it in the source's base (shown: {address: (item, width)} of
    that listing; None: no such line), since every data operand line starts a row."""
    lines = []
    if statement.data:
        for address, item, width in statement.operands:
            if item.startswith('"'):
                continue
            number = plain_number(tokens(item))
            if number:
                listed = shown.get(address) if shown is not None else None
                listed_number = plain_number(tokens(listed[0])) if listed else None
                if shown is not None and not (listed and listed[1] == width and listed_number
                                              and listed_number[1] == number[1]):
                    lines.append("operand 0x%04x %s" % (address, number[1]))
            elif evaluate(item, values) is not None:
                lines.append("operand 0x%04x %s" % (address, map_expression(item)))
        return lines
    if statement.kind == "macro":
        return lines  # the label or the ROM call's name says it
    expressions = []
    for index, operand in enumerate(statement.operands):
        form, expression = operand_parts(operand)
        if expression is None or (statement.address in covered and form.startswith("(I")):
            continue
        parts = tokens(expression)
        if index == statement.target and parts and \
                (len(parts) == 1 or evaluate(expression, values) is None):
            continue  # a target that the equ of its label names
        if evaluate(expression, values) is None:
            return lines  # "$" and the like: the map cannot say it
        expressions.append(expression)
    if len(expressions) == 1 and plain_number(tokens(expressions[0])):
        lines.append("operand 0x%04x %s" % (statement.address,
                                            plain_number(tokens(expressions[0]))[1]))
    elif expressions:
        lines.append("operand 0x%04x %s" % (statement.address,
                                            " ".join(map_expression(e) for e in expressions)))
    return lines


def word_blocks(statements, labels):
    """worddata blocks for the runs of .dw statements, as (kind, text): named by the label
    at their start, else unlabeled."""
    names = {address: name for name, address in labels.items()}
    blocks, run = [], None
    for statement in sorted(statements, key=lambda s: s.address):
        end = statement.operands[-1][0] + 2 if statement.mnemonic == ".dw" and \
            statement.operands else None
        if end is not None and run and run[1] == statement.address:
            run[1] = end
            continue
        if run:
            blocks.append(run)
        run = [statement.address, end] if end is not None else None
    if run:
        blocks.append(run)
    return [("block", "%s: %sstart 0x%04x end 0x%04x type worddata" % (
        names.get(first, "Words%04x" % first), "" if first in names else "unlabeled ",
        first, end)) for first, end in blocks]


def author_map(name, statements, equates, comments, labels, kinds, values, label_like, include,
               first, end, shown=None, blocks=False):
    """The map's lines, as (kind, text); shown: the data items of a listing made without
    the bases of data (see operand_lines); blocks: with worddata blocks for the source's
    .dw statements."""
    include_names = set(measure.include_values(include))
    lines = [("header", "; %s: the author's map, derived from the source" % name)]
    for label, address in sorted(labels.items(), key=lambda item: (item[1], item[0])):
        lines.append(("equ", "%s: equ 0x%04x" % (label, address)))
        if kinds.get(address) == measure.START:
            lines.append(("entry", "entry 0x%04x" % address))
    if blocks:
        lines += word_blocks([s for s in statements if s.address >= first], labels)
    constants = constant_names(equates, values, label_like, include)
    for equate, expression, _ in equates:
        if equate in constants:
            lines.append(("const", "%s: const %s" % (equate, map_number(expression,
                                                                         values[equate]))))
        elif equate in values and equate not in include_names and equate not in labels:
            lines.append(("equ" if equate in label_like else "ram",
                          "%s: equ 0x%04x" % (equate, values[equate] & 0xffff)))
    ranges, covered = field_ranges(statements, constants, values)
    for first_address, end_address, register, names in ranges:
        lines.append(("fields", "fields 0x%04x 0x%04x %s %s" % (
            first_address, end_address, register.lower(), " ".join(names))))
    for statement in statements:
        if statement.address >= first:  # not the description
            lines.extend(("operand", text)
                         for text in operand_lines(statement, values, covered, shown))
    for kind, address, text, _ in comments:
        lines.append((kind, "%s 0x%04x %s" % (kind, comment_address(address, labels, end),
                                             quoted(text))))
    return lines


def map_number(expression, value):
    """A value as a map writes a number: in decimal where the source writes it so."""
    number = plain_number(tokens(expression))
    if value < 0 or (number is not None and number[1] == "dec"):
        return "%d" % value
    return "0x%02x" % value if value < 256 else "0x%04x" % value


def comment_address(address, labels, end):
    if address == "end":
        return end
    if isinstance(address, tuple):
        return labels.get(address[1], end)
    return address


# ---------------------------------------------------------------------------
# velkor's listing


LISTED = re.compile(r"^([0-9a-f]{4}) ((?:[0-9a-f]{2} )*) *(\S.*)$")
LISTED_LABEL = re.compile(r"^([0-9a-f]{4}) (------|--) +([A-Za-z_][A-Za-z0-9_]*):(.*)$")
LISTED_EQUATE = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(=|\.equ\b|equ\b)", re.IGNORECASE)
LISTED_END = re.compile(r"^([0-9a-f]{4}) +\.end\b")


class Listed:
    """A statement of velkor's listing: its mnemonic and operands as Statement's, its note
    and the comment lines before it."""

    def __init__(self, address, text, comments):
        code = strip_comment(text)
        self.address, self.comments = address, comments  # the comment lines before it
        self.note = text[len(code) + 1:].strip() if len(code) < len(text) else None
        body = code.strip()
        words = body.split(None, 1)
        first, rest = (words + ["", ""])[0], (words + ["", ""])[1]
        macro = measure.MACRO_OPERAND.match(body)
        self.data = first.lower() in BYTE_DIRECTIVES | WORD_DIRECTIVES
        if self.data:
            self.mnemonic = ".dw" if first.lower() in WORD_DIRECTIVES else ".db"
            self.operands = data_items(address, first.lower(), rest)
        elif macro and measure.ZSHELL_MACRO.match(body):
            self.mnemonic, self.operands = macro.group(1).upper(), [macro.group(2).strip()]
        else:
            self.mnemonic, self.operands = first.upper(), split_operand_list(rest)
        self.size = 0


def read_listing(text):
    """The statements of velkor's listing layout by address (with the comment lines before
    each), the labels by address and the names that equates define."""
    statements, labels, equated, comments, label_notes = [], {}, set(), [], {}
    for line in text.splitlines():
        if line.startswith(";"):
            comments.append(line[1:].strip())
            continue
        label = LISTED_LABEL.match(line)
        if label:
            address = int(label.group(1), 16)
            labels.setdefault(address, []).append(label.group(3))
            note = label.group(4)
            if ";" in note:
                label_notes.setdefault(address, []).append(note.split(";", 1)[1].strip())
            continue
        end = LISTED_END.match(line)
        if end:
            statements.append(Listed(int(end.group(1), 16), ".end", comments))
            comments = []
            continue
        match = LISTED.match(line)
        if match and not match.group(3).startswith("#"):
            statements.append(Listed(int(match.group(1), 16), match.group(3), comments))
            comments = []
            continue
        equate = LISTED_EQUATE.match(line)
        if equate:
            equated.add(equate.group(1))
    statements.sort(key=lambda s: s.address)
    for index, statement in enumerate(statements):
        following = statements[index + 1].address if index + 1 < len(statements) else None
        statement.size = (following - statement.address) if following is not None else 1
    return statements, labels, equated, label_notes


def listed_items(listing_text):
    """{address: (item, width)} of the data items of velkor's listing."""
    return {address: (item, width) for statement in read_listing(listing_text)[0]
            if statement.data for address, item, width in statement.operands}


def holding(statements, address):
    """The listed statement whose bytes hold the address (the .end line holds the end)."""
    found = None
    for statement in statements:
        if statement.address <= address:
            found = statement
        else:
            break
    if found is not None and address < found.address + max(found.size, 1):
        return found
    return None


# ---------------------------------------------------------------------------
# The comparison


def compare(statements, comments, labels, listing_text, first, end, report_difference):
    listed, listed_labels, equated, label_notes = read_listing(listing_text)
    by_address = {s.address: s for s in listed}
    items, characters = {}, {}  # the listing's data items, and its strings' bytes
    for statement in listed:
        if statement.data:
            for address, item, width in statement.operands:
                items[address] = (item, width)
                if item.startswith('"'):
                    for offset, c in enumerate(item[1:-1]):
                        characters[address + offset] = ("'%s'" % c, 1)
    figures = {key: [0, 0] for key in ("statements", "operands", "labels", "comments", "bases")}

    def count(key, equal, what):
        figures[key][1] += 1
        if equal:
            figures[key][0] += 1
        else:
            report_difference(key, what)

    for statement in statements:
        if statement.address < first:
            continue
        shown = by_address.get(statement.address)
        same = shown is not None and shown.mnemonic == statement.mnemonic and \
            shown.data == statement.data
        count("statements", same, "%04x %s / %s" % (
            statement.address, statement.mnemonic,
            shown.mnemonic if shown else "no statement"))
        if statement.data:
            for address, item, width in statement.operands:
                listed_item = items.get(address)
                if width == 1 and not item.startswith('"') and address in characters and \
                        (listed_item is None or listed_item[0].startswith('"')):
                    listed_item = characters[address]  # a byte inside a string: a character
                equal = listed_item is not None and same_item(item, width, *listed_item)
                count("operands", equal, "%04x %s / %s" % (
                    address, item, listed_item[0] if listed_item else "nothing"))
                count_base(figures, item, listed_item[0] if listed_item and equal else None)
            continue
        listed_operands = shown.operands if same else []
        for index, operand in enumerate(statement.operands):
            if operand_parts(operand)[1] is None:
                continue  # a register or condition: the bytes decide it
            other = listed_operands[index] if len(listed_operands) == len(statement.operands) \
                else None
            equal = other is not None and same_operand(operand, other)
            count("operands", equal, "%04x %s %s / %s" % (
                statement.address, statement.mnemonic, operand, other))
            if not BARE_INDEX.match(operand):  # (IX) writes no number
                count_base(figures, operand_parts(operand)[1],
                           operand_parts(other)[1] if equal else None)
    for name, address in sorted(labels.items(), key=lambda item: item[1]):
        if first <= address < end:
            equal = name in listed_labels.get(address, []) or name in equated
            count("labels", equal, "%04x %s: / %s" % (address, name, " ".join(
                listed_labels.get(address, [])) or "no label"))
    for kind, address, text, line in comments:
        address = comment_address(address, labels, end)
        statement = holding(listed, address)
        if statement is None:
            kept = False
        elif kind == "comment":
            kept = text in statement.comments
        else:
            kept = (statement.note is not None and text in statement.note) or \
                any(text in note for note in label_notes.get(address, []))
        count("comments", kept, "%04x line %d %s %s" % (address, line, kind, quoted(text)))
    return figures


def same_item(item, width, listed, listed_width):
    if item.startswith('"') or listed.startswith('"'):
        return listed == item
    return width == listed_width and same_expression(item, listed)


def count_base(figures, source, listed):
    """Counts a plain number of the source; kept when the listing writes it in its base."""
    number = plain_number(tokens(source)) if source else None
    if not number:
        return
    shown = plain_number(tokens(listed)) if listed else None
    figures["bases"][1] += 1
    if shown and shown[1] == number[1]:
        figures["bases"][0] += 1


# ---------------------------------------------------------------------------
# Writing the map back into itself, and bad map lines


def user_maps(lines, name):
    """The map taken, as a user keeps it: its named numbers and RAM names in a file of their
    own that it includes, its parts under comment lines and apart by blank lines, every label
    with an end-of-line comment. Gives the main file's text and the included file's."""
    entries = {text.split()[1] for kind, text in lines if kind == "entry"}
    shared = [text for kind, text in lines if kind in ("const", "ram")]
    main = ["; %s: the map of the author" % name.upper(),
            ";   labels, operands and comments by hand; the shared names in names.map",
            "", 'include "names.map"']
    titles = {"equ": "labels (code, then data)", "operand": "how operands are written",
              "comment": "the comments of the source", "note": "its end-of-line comments"}
    last = None
    for kind, text in lines:
        if kind in ("const", "ram", "header"):
            continue
        group = "equ" if kind == "entry" else kind
        if group != last and group in titles:
            main += ["", "; " + titles[group]]
            last = group
        if kind == "equ":
            text += "    ; %s" % ("code" if text.split()[2] in entries else "data")
        main.append(text)
    names = ["; The names that the programs of the series share"] + shared
    return "".join(line + "\n" for line in main), "".join(line + "\n" for line in names)


def lines_kept(before, after):
    """How many of the lines before are found in the text after, in their order."""
    matcher = difflib.SequenceMatcher(None, before.splitlines(), after.splitlines(),
                                      autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks())


def measure_write_back(args, work, lines, name):
    """Rounds of --map user.map --write-map user.map: the user's lines (of both files) that
    stay, and whether the last map gives the listing that the first gave."""
    folder = os.path.join(work, "write-back")
    os.makedirs(folder)
    shutil.copy(os.path.join(work, "GAME.85S"), folder)
    main, names = user_maps(lines, name)
    for file_name, text in (("user.map", main), ("names.map", names)):
        with open(os.path.join(folder, file_name), "w", encoding="latin-1") as f:
            f.write(text)
    first_listing, rounds = None, 0
    for _ in range(args.rounds):
        done = run_velkor(args, folder, "--map=user.map", "--write-map=user.map")
        if done.returncode != 0:
            break
        rounds += 1
        if first_listing is None:
            with open(os.path.join(folder, "OUT.ASM"), encoding="latin-1") as f:
                first_listing = f.read()
    same = False
    if rounds == args.rounds and run_velkor(args, folder, "--map=user.map").returncode == 0:
        with open(os.path.join(folder, "OUT.ASM"), encoding="latin-1") as f:
            same = f.read() == first_listing
    kept = 0
    for file_name, text in (("user.map", main), ("names.map", names)):
        with open(os.path.join(folder, file_name), encoding="latin-1") as f:
            kept += lines_kept(text, f.read())
    total = len(main.splitlines()) + len(names.splitlines())
    return {"map lines": [kept, total], "rounds": rounds, "same listing": same}


def check_bad_lines(args, work, lines, statements, end):
    """[refused as they should be, tried]: map lines that must each be one error at their
    line, with nothing written: an unknown name, a value that differs, a base on a register
    and a note outside the program, each after the map taken."""
    numeric = next((s for s in statements if s.kind == "instruction" and len(s.operands) == 2
                    and operand_parts(s.operands[0])[1] is None and
                    plain_number(tokens(operand_parts(s.operands[1])[1] or ""))), None)
    registers = next((s for s in statements if s.kind == "instruction" and s.operands and
                      all(operand_parts(o)[1] is None for o in s.operands)), None)
    bad = ['note 0x%04x "after the program"' % (end + 16)]
    if numeric is not None:
        value = plain_number(tokens(operand_parts(numeric.operands[1])[1]))[0]
        bad += ['operand 0x%04x "NoSuchName"' % numeric.address,
                'operand 0x%04x "%d"' % (numeric.address, (value + 1) % 256)]
    if registers is not None:
        bad.append("operand 0x%04x hex" % registers.address)
    folder = os.path.join(work, "bad-lines")
    os.makedirs(folder)
    shutil.copy(os.path.join(work, "GAME.85S"), folder)
    good = 0
    for line in bad:
        text = "".join(t + "\n" for _, t in lines) + line + "\n"
        with open(os.path.join(folder, "author.map"), "w", encoding="latin-1") as f:
            f.write(text)
        for stale in glob.glob(os.path.join(folder, "OUT.*")):
            os.remove(stale)
        done = run_velkor(args, folder, "--map=author.map")
        errors = REFUSED.findall(done.stderr)
        if done.returncode != 0 and [int(n) for n, _ in errors] == [len(lines) + 1] and \
                not glob.glob(os.path.join(folder, "OUT.*")):
            good += 1
        elif args.verbose:
            print("bad map line not refused as one error at its line: %s (%s)" % (
                line, done.stderr.strip() or "no error"))
    return [good, len(bad)]


# ---------------------------------------------------------------------------
# Runs


REFUSED = re.compile(r"author\.map:(\d+): (.*)")
UNKNOWN_KIND = re.compile(r"(?:unknown directive|bad number) (\w+)\s*$")


def run_velkor(args, work, *options):
    return subprocess.run([args.velkor, "GAME.85S", "OUT", "/L", "--trace"] + list(options),
                          cwd=work, capture_output=True, text=True, errors="replace")


def run_with_map(args, work, lines, verbose):
    """Runs velkor with the map, dropping the lines it refuses; gives the listing, the
    number of lines refused and the lines taken."""
    refused, dropped_kinds = 0, set()
    lines = list(lines)
    for _ in range(len(lines) + 1):
        with open(os.path.join(work, "author.map"), "w", encoding="latin-1") as f:
            f.write("".join(text + "\n" for _, text in lines))
        done = run_velkor(args, work, "--map=author.map")
        if done.returncode == 0:
            with open(os.path.join(work, "OUT.ASM"), encoding="latin-1") as f:
                return f.read(), refused, lines
        match = REFUSED.search(done.stderr)
        if not match or not 1 <= int(match.group(1)) <= len(lines):
            raise Failure("velkor failed (%d) with the author's map:\n%s" % (done.returncode,
                                                                             done.stderr))
        index = int(match.group(1)) - 1
        kind = lines[index][0]
        unknown = UNKNOWN_KIND.search(match.group(2))
        if unknown and kind not in dropped_kinds and kind in ("const", "operand", "note",
                                                              "fields"):
            dropped_kinds.add(kind)
            kept = [line for line in lines if line[0] != kind]
            refused += len(lines) - len(kept)
            lines = kept
        else:
            if verbose:
                print("refused: %s (%s)" % (lines[index][1], match.group(2)))
            del lines[index]
            refused += 1
    raise Failure("velkor refuses every line of the author's map")


def measure_program(source, args, include):
    name = os.path.splitext(os.path.basename(source))[0]
    with tempfile.TemporaryDirectory(prefix="velkor-author-") as work:
        kinds, image = measure.ground_truth(source, include, work)
        with open(os.path.join(work, "truth.lst"), encoding="latin-1") as f:
            addresses = measure.line_addresses(f.read())
        labels = {n: a for n, a in measure.label_addresses(work).items()}
        measure.run([args.velkor_asm, "--85s", source, "-o", "GAME.85S"], work)
        with open(source, encoding="latin-1") as f:
            text = f.read()
        statements, equates, comments = read_source(text, addresses)
        values, label_like = name_values(equates, labels, include)
        derive = [name, statements, equates, comments, labels, kinds, values, label_like,
                  include, image.index(0) + 1, len(image)]
        # The bases of data are given where the listing does not write them as the source.
        listing, _, _ = run_with_map(args, work, author_map(*derive, blocks=args.blocks), False)
        lines = author_map(*derive, shown=listed_items(listing), blocks=args.blocks)
        listing, refused, taken = run_with_map(args, work, lines, args.verbose)
        write_back = measure_write_back(args, work, taken, name)
        bad_lines = check_bad_lines(args, work, taken, statements, len(image))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            shutil.copy(os.path.join(work, "author.map"), os.path.join(args.keep, name + ".map"))
            shutil.copy(os.path.join(work, "OUT.ASM"), os.path.join(args.keep, name + ".asm"))
            with open(os.path.join(args.keep, name + ".full.map"), "w", encoding="latin-1") as f:
                f.write("".join(line + "\n" for _, line in lines))
            for part in ("user", "names"):  # as the write-back leaves them
                shutil.copy(os.path.join(work, "write-back", part + ".map"),
                            os.path.join(args.keep, "%s.%s.map" % (name, part)))
    first = image.index(0) + 1

    def difference(kind, what):
        if args.verbose:
            print("%s: %s differs: %s" % (name, kind, what))

    figures = compare(statements, comments, labels, listing, first, len(image), difference)
    figures["name"], figures["refused"], figures["lines"] = name, refused, len(lines)
    figures.update(write_back)
    figures["bad lines"] = bad_lines
    return figures


COLUMNS = ("statements", "operands", "labels", "comments", "bases")


def report(results):
    print("%-10s %17s %17s %17s %17s %17s %9s" % (("program",) + COLUMNS + ("refused",)))
    total = {key: [sum(r[key][0] for r in results), sum(r[key][1] for r in results)]
             for key in COLUMNS}
    total["refused"] = sum(r["refused"] for r in results)
    total["lines"] = sum(r["lines"] for r in results)
    for name, r in [(r["name"], r) for r in results] + [("overall", total)]:
        print("%-10s %s %4d/%-4d" % (name, " ".join(measure.fraction(*r[k]) for k in COLUMNS),
                                     r["refused"], r["lines"]))
    print("\n%-10s %17s %7s %13s %17s" % ("program", "map lines kept", "rounds",
                                           "same listing", "bad lines"))
    for key in ("map lines", "bad lines"):
        total[key] = [sum(r[key][0] for r in results), sum(r[key][1] for r in results)]
    for r in results:
        print("%-10s %s %7d %13s %s" % (r["name"], measure.fraction(*r["map lines"]), r["rounds"],
                                        "yes" if r["same listing"] else "NO",
                                        measure.fraction(*r["bad lines"])))
    print("%-10s %s %7s %13s %s" % ("overall", measure.fraction(*total["map lines"]), "",
                                    "%d/%d" % (sum(r["same listing"] for r in results),
                                               len(results)),
                                    measure.fraction(*total["bad lines"])))
    return [measure.share(*total[key]) for key in COLUMNS[:4]] + \
        [measure.share(*total["map lines"]), measure.share(*total["bad lines"])]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velkor", required=True)
    parser.add_argument("--velkor-asm", required=True)
    parser.add_argument("--require", nargs=4, type=float,
                        metavar=("STATEMENTS", "OPERANDS", "LABELS", "COMMENTS"),
                        help="fail unless the overall shares reach these percentages")
    parser.add_argument("--require-map", nargs=2, type=float, metavar=("LINES_KEPT", "BAD_LINES"),
                        help="fail unless the shares of the user's map lines kept by the "
                             "write-back and of bad map lines refused reach these percentages")
    parser.add_argument("--blocks", action="store_true",
                        help="give the source's .dw statements as worddata blocks too")
    parser.add_argument("--rounds", type=int, default=10,
                        help="rounds of --map m --write-map m (10)")
    parser.add_argument("--keep", help="write each program's map and listing into this folder")
    parser.add_argument("--verbose", action="store_true", help="print every difference")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    args.velkor, args.velkor_asm = os.path.abspath(args.velkor), os.path.abspath(args.velkor_asm)
    if args.keep:
        args.keep = os.path.abspath(args.keep)
    include = os.path.join(measure.SOURCE_DIR, "tools", "ti-85.inc")
    sources = args.sources or sorted(glob.glob(os.path.join(measure.SOURCE_DIR, "examples",
                                                            "*.asm")))
    try:
        results = [measure_program(os.path.abspath(source), args, include)
                   for source in sources]
    except Failure as failure:
        print("author_map.py: %s" % failure, file=sys.stderr)
        return 2
    shares = report(results)
    required = list(zip(COLUMNS[:4], shares[:4], args.require or [])) + \
        list(zip(("map lines kept", "bad lines refused"), shares[4:], args.require_map or []))
    if required:
        missed = ["%s %.1f%% (required %.1f%%)" % (title, got, wanted)
                  for title, got, wanted in required if got < wanted]
        if args.require_map:
            missed += ["%s: the map after %d rounds of write-back does not give the first "
                       "listing" % (r["name"], r["rounds"]) for r in results
                       if not r["same listing"]]
        for text in missed:
            print("below the required figures: " + text)
        if missed:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
