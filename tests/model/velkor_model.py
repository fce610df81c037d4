"""A plain executable model of the VELKOR disassembler, written for clarity, not speed.

It keeps the program's own mechanics: fixed tables searched linearly from index 0, the
instruction table searched row by row with capture, fetch, step-back and restore on every
rejected row, a file position that moves only through read and seek, and the two passes
with their fixed per-item steps. The console (progress lines, keys) and file errors are left
out. The test differential.py compares it with the real program byte for byte.

Entry point: disassemble(data, params, input_name, output_name) -> (listing, include or None).
"""

# ---------------------------------------------------------------------------
# Text and number conversions

HEX_OUT = "0123456789abcdef"
HEX_IN = "0123456789ABCDEF"
MAX_TEXT = 255


def wrap32(v):
    """Two's-complement wrap of an integer to signed 32 bits."""
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def upper_case(s):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in s)


def hex_byte(b):
    b &= 0xFF
    return HEX_OUT[b >> 4] + HEX_OUT[b & 15]


def hex_word(w):
    w &= 0xFFFF
    return hex_byte(w >> 8) + hex_byte(w & 0xFF)


def hex_to_byte(h):
    h = h[:2]
    while len(h) < 2:
        h = "0" + h
    h = upper_case(h)
    hi = HEX_IN.find(h[0])
    if hi < 0:
        return 0
    lo = HEX_IN.find(h[1])
    if lo < 0:
        return 0
    return hi * 16 + lo


def hex_to_word(h):
    h = h[:4]
    while len(h) < 4:
        h = "0" + h
    return hex_to_byte(h[0:2]) * 256 + hex_to_byte(h[2:4])


def hex_to_long(h):
    h = h[:8]
    while len(h) < 8:
        h = "0" + h
    return wrap32(hex_to_word(h[0:4]) * 65536 + hex_to_word(h[4:8]))


def str_to_int(s):
    i = 0
    while i < len(s) and s[i] == " ":
        i += 1
    negative = False
    if i < len(s) and s[i] in "+-":
        negative = s[i] == "-"
        i += 1
    rest = s[i:]
    if rest.startswith("$"):
        digits = rest[1:]
        if not digits or any(c not in "0123456789abcdefABCDEF" for c in digits):
            return 0
        value = int(digits, 16)
        if value > 0xFFFFFFFF:
            return 0
        value = wrap32(value)
        return wrap32(-value) if negative else value
    if not rest or any(c not in "0123456789" for c in rest):
        return 0
    value = -int(rest) if negative else int(rest)
    if value < -2147483648 or value > 2147483647:
        return 0
    return value


def pad_to(s, width):
    while len(s) < width:
        s += " "
    return s


def cut(s):
    return s[:MAX_TEXT]


def first_index(table, value):
    """Linear scan from index 0: the index of the first entry equal to value, or None.
    (list.index is that scan, done in C; the entries of a table are distinct, so the first
    match is also the only one, as the marking of every matching entry needs.)"""
    try:
        return table.index(value)
    except ValueError:
        return None


# ---------------------------------------------------------------------------
# The instruction table, built from the row descriptions

REGS = ["B", "C", "D", "E", "H", "L", "(HL)", "A"]

GRID = {
    0x00: ["NOP", "LD BC,#W", "LD (BC),A", "INC BC", "INC B", "DEC B", "LD B,#B", "RLCA",
           "EX AF,AF'", "ADD HL,BC", "LD A,(BC)", "DEC BC", "INC C", "DEC C", "LD C,#B", "RRCA"],
    0x10: ["DJNZ #J", "LD DE,#W", "LD (DE),A", "INC DE", "INC D", "DEC D", "LD D,#B", "RLA",
           "JR #J", "ADD HL,DE", "LD A,(DE)", "DEC DE", "INC E", "DEC E", "LD E,#B", "RRA"],
    0x20: ["JR NZ,#J", "LD HL,#W", "LD (#W),HL", "INC HL", "INC H", "DEC H", "LD H,#B", "DAA",
           "JR Z,#J", "ADD HL,HL", "LD HL,(#W)", "DEC HL", "INC L", "DEC L", "LD L,#B", "CPL"],
    0x30: ["JR NC,#J", "LD SP,#W", "LD (#W),A", "INC SP", "INC (HL)", "DEC (HL)", "LD (HL),#B",
           "SCF", "JR C,#J", "ADD HL,SP", "LD A,(#W)", "DEC SP", "INC A", "DEC A", "LD A,#B",
           "CCF"],
    0xC0: ["RET NZ", "POP BC", "JP NZ,#A", "JP #A", "CALL NZ,#A", "PUSH BC", "ADD A,#B",
           "RST 00H", "RET Z", "RET", "JP Z,#A", None, "CALL Z,#A", "CALL #A", "ADC A,#B",
           "RST 08H"],
    0xD0: ["RET NC", "POP DE", "JP NC,#A", "OUT (#B),A", "CALL NC,#A", "PUSH DE", "SUB #B",
           "RST 10H", "RET C", "EXX", "JP C,#A", "IN A,(#B)", "CALL C,#A", None, "SBC A,#B",
           "RST 18H"],
    0xE0: ["RET PO", "POP HL", "JP PO,#A", "EX (SP),HL", "CALL PO,#A", "PUSH HL", "AND #B",
           "RST 20H", "RET PE", "JP (HL)", "JP PE,#A", "EX DE,HL", "CALL PE,#A", None, "XOR #B",
           "RST 28H"],
    0xF0: ["RET P", "POP AF", "JP P,#A", "DI", "CALL P,#A", "PUSH AF", "OR #B", "RST 30H",
           "RET M", "LD SP,HL", "JP M,#A", "EI", "CALL M,#A", None, "CP #B", "RST 38H"],
}

ALU = [("ADD", "A,"), ("ADC", "A,"), ("SUB", ""), ("SBC", "A,"), ("AND", ""), ("XOR", ""),
       ("OR", ""), ("CP", "")]

CB_ROWS = ("00 01 02 03 04 05 06 08 09 0E 10 11 12 13 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 23 "
           "24 27 2F 38 39 3A 3C 3F 40 41 42 43 44 45 46 47 49 4F 56 57 5C 5D 5F 66 6E 76 77 "
           "7C 7D 7E 7F 86 87 8F 96 A6 AE C6 C7 CE CF DE")
CB_SHIFTS = ["RLC", "RRC", "RL", "RR", "SLA", "SRA", None, "SRL"]

DD_ROWS = [(0x09, "ADD", "IX,BC"), (0x19, "ADD", "IX,DE"), (0x21, "LD", "IX,#W"),
           (0x23, "INC", "IX"), (0x2A, "LD", "IX,(#W)"), (0x2B, "DEC", "IX"),
           (0x36, "LD", "(IX+#B),#B"), (0x39, "ADD", "IX,SP"), (0x46, "LD", "B,(IX+#B)"),
           (0x4E, "LD", "C,(IX+#B)"), (0x56, "LD", "D,(IX+#B)"), (0x5E, "LD", "E,(IX+#B)"),
           (0x66, "LD", "H,(IX+#B)"), (0x6E, "LD", "L,(IX+#B)"), (0x70, "LD", "(IX+#B),B"),
           (0x71, "LD", "(IX+#B),C"), (0x74, "LD", "(IX+#B),H"), (0x75, "LD", "(IX+#B),L"),
           (0x77, "LD", "(IX+#B),A"), (0x7E, "LD", "A,(IX+#B)"), (0xAE, "XOR", "(IX+#B)"),
           (0xCB, "SET", "0,(IX+#B)#X"), (0xE1, "POP", "IX"), (0xE5, "PUSH", "IX"),
           (0xF9, "LD", "SP,IX")]

ED_ROWS = [(0x41, "OUT", "(C),B"), (0x42, "SBC", "HL,BC"), (0x43, "LD", "(#W),BC"),
           (0x44, "NEG", ""), (0x46, "IM", "0"), (0x47, "LD", "I,A"), (0x49, "OUT", "(C),C"),
           (0x4B, "LD", "BC,(#W)"), (0x4D, "RETI", ""), (0x51, "OUT", "(C),D"),
           (0x52, "SBC", "HL,DE"), (0x53, "LD", "(#W),DE"), (0x56, "IM", "1"),
           (0x59, "OUT", "(C),E"), (0x5A, "ADC", "HL,DE"), (0x5B, "LD", "DE,(#W)"),
           (0x5E, "IM", "2"), (0x5F, "LD", "A,R"), (0x61, "OUT", "(C),H"),
           (0x62, "SBC", "HL,HL"), (0x67, "RRD", ""), (0x69, "OUT", "(C),L"), (0x6F, "RLD", ""),
           (0x73, "LD", "(#W),SP"), (0x74, "TSTIO", "#B"), (0x76, "SLP", ""),
           (0x79, "OUT", "(C),A"), (0x7B, "LD", "SP,(#W)"), (0x83, "OTIM", ""),
           (0x8B, "OTDM", ""), (0x93, "OTIMR", ""), (0x9B, "OTDMR", ""), (0xA0, "LDI", ""),
           (0xA2, "INI", ""), (0xA8, "LDD", ""), (0xAA, "IND", ""), (0xB0, "LDIR", ""),
           (0xB1, "CPIR", ""), (0xB2, "INIR", ""), (0xB3, "OTIR", ""), (0xB8, "LDDR", ""),
           (0xBA, "INDR", ""), (0xBB, "OTDR", "")]

FD_ROWS = [(0x21, "LD", "IY,#W"), (0x36, "LD", "(IY+#B),#B"), (0x77, "LD", "(IY+#B),A"),
           (0xCB, "SET", "0,(IY+#B)#X"), (0xE1, "POP", "IY"), (0xE5, "PUSH", "IY")]


def row_length(sop, par):
    n = 1 if sop == 0xFF else 2
    for letter, size in (("#W", 2), ("#A", 2), ("#B", 1), ("#J", 1), ("#X", 1)):
        n += size * par.count(letter)
    return n


def unprefixed_text(op):
    """Mnemonic and template of an unprefixed opcode, or None where it has no row."""
    if op in (0xCB, 0xDD, 0xED, 0xFD, 0x9E):
        return None
    if op < 0x40 or op >= 0xC0:
        text = GRID[op & 0xF0][op & 0x0F]
        asc, _, par = text.partition(" ")
        return asc, par
    y, z = (op >> 3) & 7, op & 7
    if op < 0x80:
        return ("HALT", "") if op == 0x76 else ("LD", REGS[y] + "," + REGS[z])
    asc, head = ALU[y]
    return asc, head + REGS[z]


def cb_text(sop):
    x, y, z = sop >> 6, (sop >> 3) & 7, sop & 7
    if x == 0:
        return CB_SHIFTS[y], REGS[z]
    return ["BIT", "RES", "SET"][x - 1], str(y) + "," + REGS[z]


def build_instructions():
    rows = []
    for op in range(256):
        text = unprefixed_text(op)
        if text:
            rows.append((op, 0xFF, row_length(0xFF, text[1]), text[0], text[1]))
    for sop in (int(h, 16) for h in CB_ROWS.split()):
        asc, par = cb_text(sop)
        rows.append((0xCB, sop, row_length(sop, par), asc, par))
    for prefix, group in ((0xDD, DD_ROWS), (0xED, ED_ROWS), (0xFD, FD_ROWS)):
        for sop, asc, par in group:
            rows.append((prefix, sop, row_length(sop, par), asc, par))
    rows.sort(key=lambda row: (row[0], row[1]))
    return rows


INSTRUCTIONS = build_instructions()
NUM_CODES = len(INSTRUCTIONS) - 1
assert NUM_CODES == 393

# ---------------------------------------------------------------------------
# TI-85 and ZShell names

PORTS = ["Video Buffer Offset", "Keypad", "Contrast", "ON Status, LCD Power",
         "Video Buffer Width, Mystery Speed Control?", "Memory Page", "Power Mode", "Link Port"]

GLOBAL_DATA = [
    (0x8C3C, "PROGRAM_ADDR"), (0x8C3E, "ROM_VERS"), (0x8C3F, "ZSHELL_VER"), (0x8C40, "ZS_BITS"),
    (0x8000, "KEY_0"), (0x8001, "KEY_1"), (0x8002, "KEY_2"), (0x8004, "KEY_STAT"),
    (0x8006, "LAST_KEY"), (0x8007, "CONTRAST"), (0x800C, "CURSOR_ROW"), (0x800D, "CURSOR_COL"),
    (0x800E, "CURSOR_LET"), (0x8080, "BUSY_COUNTER"), (0x8081, "BUSY_BITMAP"),
    (0x80C6, "CURR_INPUT"), (0x80CC, "BYTES_USED"), (0x80DF, "TEXT_MEM"), (0x81BE, "CHECKSUM"),
    (0x8333, "CURSOR_X"), (0x8334, "CURSOR_Y"), (0x8346, "_IY_TABLE"), (0x8641, "GRAPH_MEM"),
    (0x8A6B, "TEXT_MEM2"), (0x8B1B, "USER_MEM"), (0x8B3A, "FIXED_POINT"), (0x8BEB, "VAT_END"),
    (0xFA6F, "VAT_START"), (0xFC00, "VIDEO_MEM")]

CALLS = [(0x0033, "LD_HL_MHL"), (0x008E, "CP_HL_DE"), (0x009A, "UNPACK_HL"),
         (0x01B1, "STORE_KEY"), (0x01BE, "GET_KEY")]

ROM_CALLS = ["TX_CHARPUT", "D_LT_STR", "M_CHARPUT", "D_ZM_STR", "D_LM_STR", "GET_T_CUR",
             "SCROLL_UP", "TR_CHARPUT", "CLEARLCD", "D_HL_DECI", "CLEARTEXT", "D_ZT_STR",
             "BUSY_OFF", "BUSY_ON", "FIND_PIXEL"]

RELS = [(0x8C0C, "CALL_Z"), (0x8C0F, "CALL_"), (0x8C12, "CALL_NZ"), (0x8C18, "CALL_C"),
        (0x8C1E, "CALL_NC"), (0x8C24, "JUMP_Z"), (0x8C27, "JUMP_"), (0x8C2A, "JUMP_NZ"),
        (0x8C30, "JUMP_C"), (0x8C36, "JUMP_NC")]

ROM_CALL = 0x8C09

MAX_LABELS = 9999
MAX_DATA = 1999
MAX_EQUS = 1999

CRLF = "\r\n"


# ---------------------------------------------------------------------------
# The input file: a position that moves only by read and seek

class InputFile:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def read(self, count):
        """Returns the bytes delivered (possibly fewer than asked, none out of the file)."""
        if self.pos < 0 or self.pos >= len(self.data):
            return b""
        got = self.data[self.pos:self.pos + count]
        self.pos += len(got)
        return got

    def seek(self, amount, method):
        base = (0, self.pos, len(self.data))[method]
        self.pos = wrap32(base + amount)
        return self.pos


# ---------------------------------------------------------------------------
# The run

class Run:
    def __init__(self, data, params, input_name, output_name):
        self.file = InputFile(data)
        self.params = params
        self.input_name = input_name
        self.output_name = output_name
        self.asm = []
        self.inc = None
        # run state
        self.pass_no = 0
        self.pc = self.spc = self.mpc = self.so = self.sov = self.foe = 0
        self.list = self.sops = self.nod = self.noe = False
        self.nde = True
        self.mineq = 4
        self.outf = ""
        self.r = 0
        self.b = 0
        self.found = False
        self.w = 0
        # line state
        self.pre = self.cs = self.out = self.post = ""
        self.oldp = self.ocs = self.opost = ""
        self.delivered = []  # bytes delivered by each FetchByte, newest last
        # symbol tables
        self.labels, self.lf = [], []
        self.data, self.df = [], []
        self.equs, self.euse = [], []

    def write(self, text):
        self.asm.append(text)

    # --- options -----------------------------------------------------------

    @staticmethod
    def get_value(s):
        if s[:2] == "0X":
            return hex_to_long(s[2:])
        return str_to_int(s)

    def parse_options(self):
        for param in self.params:
            p = upper_case(param)
            if p[:1] in ("/", "-"):
                p = p[1:]
            if not p:
                continue
            letter, value = p[0], p[1:]
            if letter == "L":
                self.list = True
            elif letter == "O":
                self.sops = True
            elif letter == "S":
                self.sov = self.get_value(value)
            elif letter == "E":
                self.foe = self.get_value(value)
            elif letter == "D":
                self.nod = True
            elif letter == "R":
                self.nde = False
            elif letter == "N":
                self.noe = True
            elif letter == "C":
                self.mineq = (self.get_value(value) + 1) & 0xFFFF
        if self.list:
            self.sops = False
        if self.sov != 0:
            self.nod = True  # a start offset never reads a description

    # --- input range -------------------------------------------------------

    def is_zshell(self):
        name = self.input_name
        dot = name.find(".")
        tail = name[dot + 1:dot + 3] if dot >= 0 else name[:2]
        return tail == "85"

    def set_up_range(self):
        zshell = self.is_zshell()
        self.so = self.sov
        if zshell:
            if self.sov == 0:
                self.file.seek(55, 0)
                got = self.file.read(2) + b"\0\0"
                self.w = got[0] | (got[1] << 8)
                p = self.file.seek(0, 1)
                self.so = wrap32(p + 7 + self.w)
            else:
                self.so = self.sov
            self.file.seek(self.so, 0)
        if self.foe == 0:
            e = self.file.seek(0, 2)
            if zshell:
                e = wrap32(e - 3)
            self.file.seek(self.so, 0)
        else:
            e = self.foe
        self.mpc = wrap32(e + self.sov - self.so)
        self.pc = self.sov if self.sov > 0 else 0

    def start_fix_up(self):
        if self.sov == 0:
            self.so = self.file.seek(0, 1)
        self.spc = self.pc

    # --- byte fetcher and line state ----------------------------------------

    @staticmethod
    def char_form(x):
        return "   " if x < 32 else "'" + chr(x) + "' "

    def capture_byte(self, x):
        self.pre = cut(self.pre + hex_byte(x) + " ")
        if self.sops:
            self.cs = cut(self.cs + self.char_form(x))

    def fetch_byte(self):
        got = self.file.read(1)
        self.r = len(got)
        self.delivered.append(len(got))
        x = got[0] if got else 0
        self.pc = wrap32(self.pc + 1)
        self.capture_byte(x)
        return x

    def fetch_word(self):
        got = self.file.read(2)
        self.r = len(got)
        got += b"\0\0"
        word = got[0] | (got[1] << 8)
        self.pc = wrap32(self.pc + 2)
        self.pre = cut(self.pre + hex_byte(word & 0xFF) + " " + hex_byte(word >> 8) + " ")
        if self.sops:
            self.cs = cut(self.cs + self.char_form(word & 0xFF) + self.char_form(word >> 8))
        return word

    def save_line(self):
        self.oldp, self.ocs, self.opost = self.pre, self.cs, self.post

    def restore_line(self):
        self.pre, self.cs, self.post = self.oldp, self.ocs, self.opost

    def step_back(self, n):
        self.pc = wrap32(self.pc - n)
        back = sum(self.delivered[-n:])
        del self.delivered[-n:]
        p = self.file.seek(0, 1)
        self.file.seek(p - back, 0)

    # --- symbol tables -----------------------------------------------------

    @staticmethod
    def find_or_add(table, value, limit):
        """Index of value in table, adding it; None when the table is full."""
        if len(table) > limit:
            return None
        i = first_index(table, value)
        if i is not None:
            return i
        table.append(value)
        return len(table) - 1

    def add_label(self, w):
        i = self.find_or_add(self.labels, w, MAX_LABELS)
        if i is not None and i == len(self.lf):
            self.lf.append(False)
        return i

    def add_data(self, w):
        if self.nde:
            return None
        i = self.find_or_add(self.data, w, MAX_DATA)
        if i is not None and i == len(self.df):
            self.df.append(False)
        return i

    def add_equ(self, w):
        if self.noe:
            return None
        i = self.find_or_add(self.equs, w, MAX_EQUS)
        if i is None:
            return None
        if i == len(self.euse):
            self.euse.append(0)
        self.euse[i] += 1
        return i

    def mark_pc(self):
        i = first_index(self.labels, self.pc)
        if i is not None:
            self.lf[i] = True
        if not self.nde:
            i = first_index(self.data, self.pc)
            if i is not None:
                self.df[i] = True

    def in_range(self, v):
        return v <= self.mpc

    def label_test(self, v):
        """The label name of v, or None when v is written in hex."""
        if not self.in_range(v):
            return None
        i = self.add_label(v)
        if i is None or not self.lf[i]:
            return None
        return "Label" + str(self.add_label(v))

    def data_test(self, v, opcode):
        if not self.in_range(v):
            return None
        i = self.add_data(v)
        if i is None or not self.df[i]:
            return None
        if self.nde or opcode != 0x11:
            return None
        return "Data" + str(self.add_data(v))

    def constant_step(self, v):
        if self.pass_no == 1:
            if not self.noe:
                i = self.add_equ(v)
                return "Const" + str(i)
            return ""
        i = self.add_equ(v)
        if i is not None and not self.noe and self.euse[i] > self.mineq:
            j = self.add_equ(v)
            if j is not None:
                return "Const" + str(j)
        return "$" + hex_word(v)

    # --- operand expansion -------------------------------------------------

    def placeholder_a(self):
        w = self.fetch_word()
        if w == ROM_CALL:
            tb = self.fetch_byte()
            if tb == 0x80:
                tb = 14
            if tb <= 14:
                self.out = "ROM_CALL(" + ROM_CALLS[tb] + ")"
            else:
                self.out = "ROM_CALL($" + hex_byte(tb) + ")"
            return
        for addr, name in RELS:
            if addr == w:
                target = self.fetch_word()
                label = self.label_test(target)
                if label is not None:
                    self.out = name + "(" + label + ")"
                else:
                    self.out = name + "($" + hex_word(target) + ")"
                return
        for addr, name in CALLS:
            if addr == w:
                self.out += name
                return
        label = self.label_test(w)
        self.out += label if label is not None else "$" + hex_word(w)

    def placeholder_w(self, opcode):
        w = self.fetch_word()
        for addr, name in GLOBAL_DATA:
            if addr == w:
                self.out += name
                return
        name = self.data_test(w, opcode)
        if name is not None:
            self.out += name
            return
        self.out += self.constant_step(w)

    def placeholder_b(self, opcode):
        tb = self.fetch_byte()
        if opcode in (0xDB, 0xD3) and tb <= 7:
            self.post = cut(self.post + " ; Port " + str(tb) + " " + PORTS[tb])
        self.out += "$" + hex_byte(tb)

    def placeholder_j(self):
        tb = self.fetch_byte()
        displacement = tb - 256 if tb >= 128 else tb
        w = (displacement + self.pc + 1) & 0xFFFF
        label = self.label_test(w)
        self.out += label if label is not None else "$" + hex_word(w)

    def expand_operands(self, row):
        opcode, par = row[0], row[4]
        n = len(par)
        if n == 0:
            return
        p = 1
        while True:
            c = par[p - 1]
            if c != "#":
                self.out += c
            elif p < n:
                p += 1
                letter = upper_case(par[p - 1])
                if letter == "A":
                    self.placeholder_a()
                elif letter == "B":
                    self.placeholder_b(opcode)
                elif letter == "J":
                    self.placeholder_j()
                elif letter == "W":
                    self.placeholder_w(opcode)
                elif letter == "X":
                    self.fetch_byte()
                else:
                    p -= 1
            # a "#" that ends the template is dropped and reads nothing
            self.out = cut(self.out)
            if p >= n:
                return
            p += 1

    # --- instruction matcher -----------------------------------------------

    def build_indexed_bit(self, row):
        self.save_line()
        self.fetch_byte()
        fourth = self.fetch_byte()
        index = "IX" if row[0] == 0xDD else "IY"
        suffix = ",(" + index + "+#B)#X"
        y = (fourth >> 3) & 7
        if fourth & 7 == 6:
            x = fourth >> 6
            if x == 0:
                asc = CB_SHIFTS[y]
                par = "(" + index + "+#B)#X" if asc else "!!!!!"
                asc = asc or "!!!!!"
            else:
                asc = ["BIT", "RES", "SET"][x - 1]
                par = str(y) + suffix
        else:
            asc = par = "!!!!!"
        self.step_back(2)
        self.restore_line()
        return (row[0], row[1], row[2], asc, par)

    def match_instruction(self):
        start = self.pc
        matched = None
        for row in INSTRUCTIONS:
            if row[0] != self.b:
                continue
            self.found = True
            self.capture_byte(self.b)
            second = row[1] != 0xFF
            if second:
                x = self.fetch_byte()
                if x != row[1]:
                    self.step_back(1)
                    self.found = False
                    self.restore_line()
                    continue
            if wrap32(self.mpc - start) < row[2]:
                if second:
                    self.step_back(1)
                self.found = False
                self.restore_line()
                continue
            matched = row
            if (row[0], row[1]) in ((0xDD, 0xCB), (0xFD, 0xCB)):
                matched = self.build_indexed_bit(row)
            self.out = pad_to(matched[3], 8)
            break
        if matched is not None:
            self.expand_operands(matched)
            if self.pass_no == 2:
                self.instruction_line()

    # --- listing writer ----------------------------------------------------

    def header_lines(self):
        if not self.noe:
            if self.list:
                self.write("0000")
            self.write("    #include " + self.outf + ".INC" + CRLF)
        if self.list:
            self.write("0000")
        self.write("    #include ti-85.h" + CRLF)
        self.write("    .org    0" + CRLF)
        if self.nod:
            return
        if self.list:
            self.write("0000")
        self.write('    .db     "')
        b = self.fetch_byte()
        while b != 0 and self.r != 0:
            if b in (39, 34):
                self.write('",' + str(b) + ',"')
            else:
                self.write(chr(b))
            b = self.fetch_byte()
        self.write('",' + str(b) + CRLF)

    def label_lines(self):
        i = first_index(self.labels, self.pc)
        if i is not None:
            if self.list:
                self.write(hex_word(self.pc) + " ------ Label" + str(i) + ":" + CRLF)
            else:
                self.write(CRLF + "Label" + str(i) + ":" + CRLF)
        if not self.nde:
            i = first_index(self.data, self.pc)
            if i is not None:
                if self.list:
                    self.write(hex_word(self.pc) + " -- Data" + str(i) + ":" + CRLF)
                else:
                    self.write(CRLF + "Data" + str(i) + ":" + CRLF)
        self.pre = hex_word(self.pc) + " "
        if not self.list:
            self.write("    ")

    def instruction_line(self):
        if self.list:
            self.write(pad_to(self.pre, 20) + self.out + self.post + CRLF)
        elif self.sops:
            self.write(pad_to(self.out, 35) + "; " + self.pre + " " * (20 - len(self.pre))
                       + self.cs + self.post + CRLF)
        else:
            self.write(self.out + self.post + CRLF)

    def data_byte_line(self):
        b = self.b
        self.pre = cut(self.pre + hex_byte(b) + " ")
        if self.sops:
            line = ".db     $" + hex_byte(b) + " " * 24 + "; " + self.pre
            if b >= 32:
                line += " " * (20 - len(self.pre)) + "'" + chr(b) + "'"
            self.write(line + CRLF)
            return
        if self.list:
            self.write(pad_to(self.pre, 20))
        line = ".db     $" + hex_byte(b)
        if b >= 32:
            line += " ; '" + chr(b) + "'"
        self.write(line + CRLF)

    def closing_lines(self):
        if self.list:
            self.write(hex_word(self.pc) + " " * 12)
        self.write("    .end" + CRLF)

    def include_file(self):
        threshold = (self.mineq + 1) & 0xFFFF
        lines = []
        for i in range(len(self.equs)):
            if self.euse[i] > threshold:
                lines.append("Const" + str(i) + " = $" + hex_word(self.equs[i]) + CRLF)
        return "".join(lines)

    # --- the passes --------------------------------------------------------

    def one_pass(self):
        self.pc = self.spc
        self.file.seek(self.so, 0)
        got = self.file.read(1)
        self.r = len(got)
        self.b = got[0] if got else 0
        while self.r != 0:
            self.pre = self.cs = self.post = ""
            self.mark_pc()
            if self.pass_no == 2:
                self.label_lines()
            self.save_line()
            self.found = False
            self.delivered = []
            self.match_instruction()
            if not self.found and self.pass_no == 2:
                self.data_byte_line()
            self.b = self.fetch_byte()
            if self.pc >= self.mpc:
                break

    def run(self):
        dot = self.output_name.find(".")
        self.outf = self.output_name[:dot] if dot >= 0 else self.output_name
        self.parse_options()
        self.set_up_range()
        self.header_lines()
        self.start_fix_up()
        for self.pass_no in (1, 2):
            self.one_pass()
        self.closing_lines()
        if not self.noe:
            self.inc = self.include_file()
        listing = "".join(self.asm).encode("latin-1")
        include = self.inc.encode("latin-1") if self.inc is not None else None
        return listing, include


def disassemble(data, params, input_name, output_name):
    """Listing bytes and include-file bytes (None under option N) of one run."""
    return Run(bytes(data), list(params), input_name, output_name).run()
