#!/usr/bin/env python3
"""Differential test: the built velkor program against the executable model, byte for byte.

Each case is made from its own seed: an input (random bytes, an instruction stream drawn from
the model's instruction table, a ZShell file, or a short or truncated file), an input name and
a set of options. The program runs in a scratch folder; its .ASM and .INC files must equal the
model's. On the first mismatch the case seed, the command line and the first differing line of
both are printed, and the exit code is 1.

  differential.py --velkor PATH [--cases N] [--large N] [--seed S] [--jobs J]
  differential.py --velkor PATH --only KIND SEED     (one case again, as a failure names it)
"""

import argparse
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no cache folder in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velkor_model as model  # noqa: E402

ZSHELL_NAMES = ["IN.85S", "game.85p", "85ROM", "X.850"]
RAW_NAMES = ["IN.BIN", "GAME", "X.8", "a.b85"]
OUTPUT_NAMES = ["OUT", "out.txt", "Ab.C.D", ".x"]

INTERESTING_FOURTH = [0x46, 0x4E, 0x96, 0xDE, 0xFE, 0x47, 0xC7, 0x00, 0x06, 0x0E, 0x16, 0x1E,
                      0x26, 0x2E, 0x36, 0x3E, 0x76, 0xB6]
ROM_CALL_NUMBERS = list(range(15)) + [0x80, 0x0F, 0x7F, 0x81, 0xFF]
RELS_ADDRS = [addr for addr, _ in model.RELS]
NAMED_WORDS = ([addr for addr, _ in model.GLOBAL_DATA] + [addr for addr, _ in model.CALLS] +
               RELS_ADDRS + [model.ROM_CALL])

# ---------------------------------------------------------------------------
# Inputs


def code_stream(rng, size, base, words=None, targets=None):
    """Instructions drawn from the table, with jump targets, ZShell call forms and repeated
    words. base is the address of the stream's first byte."""
    words = words if words is not None else [rng.randrange(65536) for _ in range(rng.randint(1, 8))]
    out = bytearray()
    starts = []
    rows = model.INSTRUCTIONS
    while len(out) < size:
        starts.append(base + len(out))
        if rng.random() < 0.04:
            out.append(rng.randrange(256))  # a byte that may start nothing
            continue
        op, sop, _, _, par = rows[rng.randrange(len(rows))]
        out.append(op)
        if sop != 0xFF:
            out.append(sop)
        i = 0
        while i < len(par):
            if par[i] != "#":
                i += 1
                continue
            letter = par[i + 1]
            i += 2
            if letter == "A":
                out += operand_address(rng, base, size, starts, targets)
            elif letter == "W":
                out += operand_word(rng, base, size, starts, words)
            elif letter == "J":
                out.append(rng.randrange(256) if rng.random() < 0.5 else rng.randrange(0xF0, 256))
            elif letter == "X":
                out.append(rng.choice(INTERESTING_FOURTH) if rng.random() < 0.7
                           else rng.randrange(256))
            else:
                out.append(rng.randrange(10) if rng.random() < 0.4 else rng.randrange(256))
    return bytes(out[:size + rng.randint(0, 3)])


def le(word):
    return bytes([word & 0xFF, (word >> 8) & 0xFF])


def near_target(rng, base, size, starts, targets):
    if targets is not None and rng.random() < 0.8:
        return rng.choice(targets)
    if starts and rng.random() < 0.6:
        return rng.choice(starts)
    return (base + rng.randint(-4, size + 8)) & 0xFFFF


def operand_address(rng, base, size, starts, targets):
    pick = rng.random()
    if pick < 0.12:
        return le(model.ROM_CALL) + bytes([rng.choice(ROM_CALL_NUMBERS)])
    if pick < 0.22:
        return le(rng.choice(RELS_ADDRS)) + le(near_target(rng, base, size, starts, targets))
    if pick < 0.27:
        return le(rng.choice(model.CALLS)[0])
    if pick < 0.32:
        return le(rng.randrange(65536))
    return le(near_target(rng, base, size, starts, targets))


def operand_word(rng, base, size, starts, words):
    pick = rng.random()
    if pick < 0.5:
        return le(rng.choice(words))
    if pick < 0.6:
        return le(rng.choice(NAMED_WORDS))
    if pick < 0.85:
        return le(near_target(rng, base, size, starts, None))
    return le(rng.randrange(65536))


def description(rng):
    chars = bytearray()
    for _ in range(rng.randint(0, 12)):
        pick = rng.random()
        if pick < 0.15:
            chars.append(rng.choice(b"'\""))
        elif pick < 0.25:
            chars.append(rng.choice([1, 9, 10, 13, 31, 127, 128, 200, 255]))
        else:
            chars.append(rng.randrange(32, 127))
    return bytes(chars)


def zshell_file(rng):
    header = bytes(rng.randrange(256) for _ in range(55))
    pick = rng.random()
    w = rng.randint(0, 20) if pick < 0.92 else rng.choice([0xFFFF, 300, rng.randrange(65536)])
    skipped = bytes(rng.randrange(256) for _ in range(min(w, 40) + 7))
    desc = description(rng)
    zero = b"" if rng.random() < 0.05 else b"\0"
    code_base = len(desc) + len(zero)
    code = code_stream(rng, rng.randint(0, 250), code_base)
    tail = bytes(rng.randrange(256) for _ in range(3))
    return header + le(w) + skipped + desc + zero + code + tail


def raw_image(rng):
    if rng.random() < 0.3:
        return bytes(rng.randrange(256) for _ in range(rng.randint(0, 200)))
    desc = b"" if rng.random() < 0.5 else description(rng) + b"\0"
    return desc + code_stream(rng, rng.randint(0, 200), len(desc))


def make_input(rng):
    zshell = rng.random() < 0.45
    data = zshell_file(rng) if zshell else raw_image(rng)
    if rng.random() < 0.1:
        data = data[:rng.randint(0, len(data))]  # truncated, a ZShell file maybe below 57 bytes
    names = ZSHELL_NAMES if zshell else RAW_NAMES
    if rng.random() < 0.05:
        names = RAW_NAMES if zshell else ZSHELL_NAMES
    return data, rng.choice(names)


# ---------------------------------------------------------------------------
# Options


def offset_text(rng, size):
    pick = rng.random()
    if pick < 0.55:
        value = rng.randint(0, max(size, 1)) if rng.random() < 0.3 else rng.randint(0, 80)
    elif pick < 0.7:
        value = rng.choice([-1, -3, -200, -2147483648])
    elif pick < 0.85:
        value = size + rng.randint(0, 40)
    else:
        return rng.choice(["", "xyz", "0x", "0X7FFFFFFF", "2147483647", "$FFFFFFFF", " 12",
                           "12 ", "+$10", "-$10", "0x1G"])
    form = rng.random()
    if form < 0.5 or value < 0:
        return str(value)
    if form < 0.75:
        return "0x%x" % value
    return "$%X" % value


def letter_form(rng, letter, value=""):
    prefix = rng.choice(["/", "/", "-", "", "//"])
    text = letter + value
    if rng.random() < 0.3:
        text = text.lower()
    if rng.random() < 0.1 and not value:
        text += "IST"
    return prefix + text


def make_options(rng, size):
    params = []
    for letter in "LODRN":
        if rng.random() < 0.3:
            params.append(letter_form(rng, letter))
    if rng.random() < 0.3:
        params.append(letter_form(rng, "S", offset_text(rng, size)))
    if rng.random() < 0.3:
        params.append(letter_form(rng, "E", offset_text(rng, size)))
    if rng.random() < 0.4:
        value = rng.choice(["0", "1", "2", "3", "254", "65534", "-2", "", "0x10", "255", "253"])
        params.append(letter_form(rng, "C", value))
    if rng.random() < 0.05:
        params.append(rng.choice(["/X", "-", "/", "?"]))
    rng.shuffle(params)
    return params


def repeated_words(rng):
    """A few words used up to some hundred times each: use counters past 255."""
    words = [rng.randrange(65536) for _ in range(rng.randint(1, 4))]
    out = bytearray()
    for _ in range(rng.randint(100, 400)):
        out += bytes([rng.choice([0x01, 0x11, 0x21, 0x2A, 0x22])]) + le(rng.choice(words))
    params = ["/D", rng.choice(["/C253", "/C254", "/C255", "/C256", "/C65534", "/C-2", "/C100"])]
    return bytes(out), params, rng.choice(RAW_NAMES)


def small_case(case_seed):
    rng = random.Random(case_seed)
    if rng.random() < 0.02:
        data, params, name = repeated_words(rng)
        return data, params, name, "OUT"
    data, name = make_input(rng)
    return data, make_options(rng, len(data)), name, rng.choice(OUTPUT_NAMES)


# ---------------------------------------------------------------------------
# Large inputs that fill the tables


def large_case(case_seed):
    """More than 10000 distinct jump targets and more than 2000 constant values in one image."""
    rng = random.Random(case_seed)
    kind = case_seed % 3
    if kind == 0:
        # JP/CALL/JR to many distinct targets; a quarter of them lie on no instruction start.
        size = 40000
        targets = list(range(0, size, 3))
        targets += [t + 1 for t in rng.sample(targets, 3000)]
        rng.shuffle(targets)
        out = bytearray()
        while len(out) < size - 3:
            out += bytes([rng.choice([0xC3, 0xCD, 0xCA])]) + le(targets[len(out) // 3 %
                                                                        len(targets)])
        params = ["/D", "/C" + rng.choice(["0", "3"])] + rng.sample(["/L", "/R", "/O"], 1)
        return bytes(out), params, "IN.BIN", "OUT"
    if kind == 1:
        # 4200 distinct words, each used three to five times, with data labels switched on:
        # more than 2000 of them lie in the range and fill the data table.
        values = rng.sample(range(45000), 3000) + rng.sample(range(45000, 65536), 1200)
        early = [v for v in values[:1500] for _ in range(4)]
        late = [v for v in values[1500:] for _ in range(rng.randint(3, 5))]
        rng.shuffle(early)
        rng.shuffle(late)
        uses = early + late
        out = bytearray()
        for v in uses:
            out += bytes([rng.choice([0x01, 0x11, 0x21, 0x31])]) + le(v)
        params = ["/D", "/R", rng.choice(["/C2", "/C0"]), rng.choice(["/L", "/O", ""])]
        return bytes(out), params, "IN.BIN", "OUT"
    # A ZShell file with a long mixed code stream drawn from the table.
    size = 30000
    words = [rng.randrange(65536) for _ in range(2500)]
    targets = sorted(rng.sample(range(size), 11000))
    desc = description(rng)
    code = code_stream(rng, size, len(desc) + 1, words=words, targets=targets)
    data = bytes(55) + le(4) + bytes(11) + desc + b"\0" + code + b"\0\0\0"
    return data, rng.sample(["/R", "/C1", "/O", "/L"], 2), "BIG.85S", "OUT"


# ---------------------------------------------------------------------------
# Hand-made inputs at the edges that random inputs reach only by luck

def zshell_bytes(w, desc, code):
    return bytes(55) + le(w) + bytes(w + 7) + desc + code + b"\x01\x02\x03"


FIXED_CASES = [
    (bytes([0x3E, 0x41, 0xED, 0x00, 0x18, 0xFD, 0xC9]), ["/D", "/N", layout], "IN.BIN")
    for layout in ("", "/L", "/O")
] + [
    (bytes([0xDD, 0xCB, 0x05]), ["/D", "/E9"], "IN.BIN"),        # indexed bit op into the end
    (bytes([0xFD, 0xCB]), ["/D", "/E9", "/O"], "IN.BIN"),
    (bytes([0xCB]), ["/D", "/E4"], "IN.BIN"),                    # CB 00 made of a missing byte
    (bytes([0xDD]), ["/D", "/E4"], "IN.BIN"),
    (bytes([0xCD, 0x09]), ["/D", "/E9", "/L"], "IN.BIN"),        # word cut by the end
    (bytes([0xCD, 0x09, 0x8C]), ["/D", "/E9"], "IN.BIN"),        # call number missing
    (bytes([0xCD, 0x0F, 0x8C, 0x00]), ["/D", "/E9", "/O"], "IN.BIN"),
    (bytes([0xED, 0x43, 0x34, 0x12]), ["/D", "/E4"], "IN.BIN"),  # ends at the end of the range
    (bytes([0xED, 0x43, 0x34, 0x12]), ["/D", "/E3"], "IN.BIN"),  # runs past it
    (bytes([0xDD, 0xE1, 0x00]), ["/D", "/E2"], "IN.BIN"),
    (bytes([0x9E, 0xED, 0x45, 0xCB, 0x07, 0xDD, 0x34, 0xFD, 0x09]), ["/D"], "IN.BIN"),
    (bytes([0x18, 0xFC]), ["/D", "/E0xFFFF"], "IN.BIN"),         # target wraps to $fffe
    (bytes([0x18, 0xFE]), ["/D", "/L"], "IN.BIN"),
    (bytes([0x00, 0x00, 0xC3, 0x02, 0x00]), ["/S2", "/E5", "/L"], "IN.BIN"),
    (bytes([0x11, 0x03, 0x00, 0x00, 0x11, 0x03, 0x00]), ["/D", "/R", "/L"], "IN.BIN"),
    (bytes([0xDB, 0x03, 0xD3, 0x07, 0xDB, 0x08, 0xED, 0x74, 0x02]), ["/D", "/O"], "IN.BIN"),
    (bytes([0x21, 0x3C, 0x8C, 0xC3, 0x33, 0x00, 0x21, 0x0F, 0x8C]), ["/D"], "IN.BIN"),
    (bytes([0xDD, 0xCB, 0x05, 0x4E, 0xDD, 0xCB, 0x05, 0x47, 0xFD, 0xCB, 0xFE, 0x0E,
            0xFD, 0xCB, 0x01, 0x36, 0xFD, 0x36, 0xFE, 0x0A]), ["/D", "/O"], "IN.BIN"),
    (b"Hi\0" + bytes([0xC9]), [], "IN.BIN"),
    (b"", [], "IN.BIN"),
    (b"", [], "IN.85S"),
    (bytes(56), [], "IN.85S"),                                   # length word half read
    (bytes(30), ["/O"], "IN.85S"),
    (zshell_bytes(12, b"Hi\0", bytes([0xCD, 0x09, 0x8C, 0x80, 0xC9])), [], "GAME.85S"),
    (zshell_bytes(0, b"say \"go\" 'x'\0", bytes([0xC9])), ["/L"], "GAME.85S"),
    (zshell_bytes(0, b"\0", bytes([0xC9])), ["/O"], "GAME.85S"),
    (zshell_bytes(3, b"no zero", b""), [], "GAME.85S"),
    (zshell_bytes(3, b"x\0", bytes([0xC9])), ["/D"], "GAME.85S"),
    (zshell_bytes(3, b"x\0", bytes([0xC9, 0x00])), ["/S5", "/E70"], "GAME.85S"),
    (bytes([0x01, 0x34, 0x12] * 3), ["/D", "/C0"], "IN.BIN"),
    (bytes([0x01, 0x34, 0x12] * 2 + [0x01, 0x78, 0x56] * 3), ["/D"], "IN.BIN"),
    (bytes([0x01, 0x34, 0x12] * 2), ["/D", "/C65534"], "IN.BIN"),
    (bytes([0x00] * 4), ["/D", "/S-1"], "IN.BIN"),
    (bytes([0x00] * 4), ["/D", "/E-1"], "IN.BIN"),
    (bytes([0x00] * 4), ["/S0x7FFFFFFF"], "IN.BIN"),
    (bytes([0x00] * 4), ["/S$7FFFFFFE", "/E-2147483647"], "IN.BIN"),
    (bytes([0xC9] * 4), ["//L", "/LIST", "-o", "/Sxyz", "/E 3", "/X", "-"], "IN.BIN"),
]


def across_64k():
    """Code at file offsets 65000 to 66200: addresses pass 65536, where nothing is marked."""
    rng = random.Random(64)
    code = code_stream(rng, 1200, 65000)
    return bytes(65000) + code


FIXED_CASES += [(b"A" * 600 + b"\0\xc9", ["/L"], "IN.BIN"),      # description past 255
                (zshell_bytes(2, b"'\"" * 150 + b"\0", b"\xc9"), ["/O"], "GAME.85S"),
                (across_64k(), ["/S65000", "/L", "/R"], "IN.BIN"),
                (across_64k(), ["/S65000", "/O", "/C0"], "IN.BIN")]


def fixed_case(index):
    data, params, name = FIXED_CASES[index]
    return data, [p for p in params if p], name, "OUT"


# ---------------------------------------------------------------------------
# Running and comparing


def run_program(velkor, folder, data, params, name, output):
    for entry in os.listdir(folder):
        os.unlink(os.path.join(folder, entry))
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    done = subprocess.run([velkor, name, output] + params, cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    base = output.split(".", 1)[0]
    results = []
    for ext in (".ASM", ".INC"):
        path = os.path.join(folder, base + ext)
        if os.path.exists(path):
            with open(path, "rb") as f:
                results.append(f.read())
        else:
            results.append(None)
    return done.returncode, done.stderr.decode(errors="replace"), results[0], results[1]


def first_difference(expected, actual):
    if expected is None or actual is None:
        return "expected %s, got %s" % ("no file" if expected is None else "a file",
                                        "no file" if actual is None else "a file")
    exp_lines = expected.split(b"\r\n")
    act_lines = actual.split(b"\r\n")
    for number, (e, a) in enumerate(zip(exp_lines, act_lines), 1):
        if e != a:
            return "line %d\n  model:   %r\n  program: %r" % (number, e, a)
    return "line %d: model has %d lines, program %d" % (
        min(len(exp_lines), len(act_lines)) + 1, len(exp_lines), len(act_lines))


MAKERS = {"small": small_case, "large": large_case, "fixed": fixed_case}


def check_case(velkor, folder, case_seed, kind):
    data, params, name, output = MAKERS[kind](case_seed)
    listing, include = model.disassemble(data, params, name, output)
    code, stderr, asm, inc = run_program(velkor, folder, data, params, name, output)
    problems = []
    if code != 0:
        problems.append("exit code %d: %s" % (code, stderr.strip()))
    if asm != listing:
        problems.append(".ASM differs at " + first_difference(listing, asm))
    if inc != include:
        problems.append(".INC differs at " + first_difference(include, inc))
    if not problems:
        return None
    shown = data.hex() if len(data) <= 400 else "%d bytes" % len(data)
    return ("%s case %d: velkor %s %s %s\n  input (%d bytes): %s\n%s" % (
        kind, case_seed, name, output, " ".join(params), len(data), shown,
        "\n".join(problems)))


_worker_folder = None


def _init_worker(root):
    global _worker_folder
    _worker_folder = tempfile.mkdtemp(dir=root)


def _work(job):
    velkor, case_seed, kind = job
    return check_case(velkor, _worker_folder, case_seed, kind)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velkor", required=True, help="the built velkor program")
    parser.add_argument("--cases", type=int, default=2000, help="number of small cases")
    parser.add_argument("--large", type=int, default=3, help="number of table-filling cases")
    parser.add_argument("--seed", type=int, default=1, help="seed of the whole run")
    parser.add_argument("--jobs", type=int, default=min(os.cpu_count() or 1, 4))
    parser.add_argument("--only", nargs=2, metavar=("KIND", "SEED"),
                        help="run one case again: KIND is small, large or fixed")
    args = parser.parse_args()
    velkor = os.path.abspath(args.velkor)

    if args.only:
        folder = tempfile.mkdtemp(prefix="velkor-diff-")
        try:
            failure = check_case(velkor, folder, int(args.only[1]), args.only[0])
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print(failure or "case passed")
        return 1 if failure else 0

    master = random.Random(args.seed)
    jobs = [(velkor, master.randrange(1 << 40) * 3 + k % 3, "large") for k in range(args.large)]
    jobs += [(velkor, index, "fixed") for index in range(len(FIXED_CASES))]
    jobs += [(velkor, master.randrange(1 << 40), "small") for _ in range(args.cases)]
    started = time.time()
    checked = failures = 0
    root = tempfile.mkdtemp(prefix="velkor-diff-")
    try:
        with multiprocessing.Pool(args.jobs, _init_worker, (root,)) as pool:
            for failure in pool.imap_unordered(_work, jobs, chunksize=4):
                checked += 1
                if failure:
                    failures += 1
                    print("MISMATCH (run seed %d)\n%s\n" % (args.seed, failure), flush=True)
                    if failures >= 5:
                        pool.terminate()
                        break
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d of %d cases checked (%d large), seed %d, %.1f s" % (
        checked, len(jobs), args.large, args.seed, time.time() - started))
    print("%d passed, %d failed" % (checked - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
