#!/usr/bin/env python3
"""The parts of author_map.py that decide its figures: operands equal as expressions, the
author's map derived from a small source, and the comparison with a small listing."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import author_map  # noqa: E402

SOURCE = """\
; TOY: a header comment
health = 2
rowsize = 24
score = $8190           ; a word
    .org 0
    .db "Toy",0
Start:                  ; the entry
    LD A,(IX+health)
    LD (IX+health),3
    LD BC,rowsize+2
    CP 'o'
    JR NZ,Start         ; again
; the table
Table:
    .dw 440, Start
    .db %1010,"ab"
"""
# The address of every source line with bytes, as the GNU as listing gives them.
ADDRESSES = {6: 0, 8: 4, 9: 7, 10: 11, 11: 14, 12: 16, 15: 18, 16: 22}
LABELS = {"Start": 4, "Table": 18}


class Operands(unittest.TestCase):
    def test_equal_as_expressions(self):
        cases = [  # source, listing, equal
            ("(IX+health)", "(IX+health)", True), ("(IX+health)", "(IX+$02)", False),
            ("(IX-2)", "(IX+$fe)", True), ("(IX)", "(IX+$00)", True),
            ("-1", "$ffff", True), ("-1", "$ff", True), ("$10", "$0110", False),
            ("'o'", "$6f", True), ("%10110000", "176", True),
            ("rowsize+2", "rowsize+$02", True), ("rowsize+2", "$001a", False),
            ("K_UP-1", "K_RIGHT", False), ("table", "Data0", False),
            ("(CURSOR_ROW)", "(CURSOR_ROW)", True), ("(CURSOR_ROW)", "CURSOR_ROW", False),
            ("A", "A", True), ("(HL)", "(HL)", True), ("a", "A", True),
        ]
        for source, listed, equal in cases:
            with self.subTest(source=source, listed=listed):
                self.assertEqual(author_map.same_operand(source, listed), equal)

    def test_operands_split_past_quotes(self):
        self.assertEqual(author_map.split_operand_list("A,','"), ["A", "','"])
        self.assertEqual(author_map.split_operand_list("AF,AF'"), ["AF", "AF'"])


def derive():
    statements, equates, comments = author_map.read_source(SOURCE, ADDRESSES)
    values, label_like = author_map.name_values(equates, LABELS, INCLUDE)
    lines = author_map.author_map("toy", statements, equates, comments, LABELS,
                                  {4: "start", 18: "data"}, values, label_like, INCLUDE, 4, 25,
                                  shown={0x16: ("$0a", 1)})
    return statements, comments, [text for _, text in lines]


INCLUDE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tools", "ti-85.inc")


class Map(unittest.TestCase):
    def test_the_authors_map(self):
        _, _, lines = derive()
        for line in ["Start: equ 0x0004", "entry 0x0004", "Table: equ 0x0012",
                     "health: const 2", "rowsize: const 24", "score: equ 0x8190",
                     "fields 0x0004 0x000b ix health", "operand 0x0007 dec",
                     'operand 0x000b "rowsize+2"', "operand 0x000e char",
                     "operand 0x0012 dec", 'operand 0x0014 "Start"', "operand 0x0016 bin",
                     'comment 0x0000 "TOY: a header comment"', 'comment 0x0000 "a word"',
                     'note 0x0004 "the entry"', 'note 0x0010 "again"',
                     'comment 0x0012 "the table"']:
            self.assertIn(line, lines)
        self.assertNotIn("entry 0x0012", lines)  # data
        # The fields name (IX+health); the jump's target is named by the label.
        self.assertFalse([line for line in lines if line.startswith(("operand 0x0004",
                                                                      "operand 0x0010"))])

    def test_bases_of_data_only_where_the_listing_does_not_write_them_so(self):
        statements, equates, comments = author_map.read_source(SOURCE, ADDRESSES)
        values, label_like = author_map.name_values(equates, LABELS, INCLUDE)
        lines = [text for _, text in author_map.author_map(
            "toy", statements, equates, comments, LABELS, {}, values, label_like, INCLUDE, 4,
            25, shown={0x12: ("440", 2), 0x16: ("%1010", 1)})]
        self.assertFalse([line for line in lines if line.startswith(("operand 0x0012",
                                                                      "operand 0x0016"))])
        self.assertIn('operand 0x0014 "Start"', lines)

    def test_word_blocks_for_the_runs_of_dw(self):
        words = [author_map.Statement(1, address, "data", directive, items)
                 for address, directive, items in [
                     (0x12, ".dw", [(0x12, "440", 2), (0x14, "Start", 2)]),
                     (0x16, ".dw", [(0x16, "5", 2)]), (0x18, ".db", [(0x18, "1", 1)]),
                     (0x19, ".dw", [(0x19, "7", 2)])]]
        self.assertEqual([text for _, text in author_map.word_blocks(words, LABELS)], [
            "Table: start 0x0012 end 0x0018 type worddata",
            "Words0019: unlabeled start 0x0019 end 0x001b type worddata"])

    def test_a_field_range_ends_at_a_use_the_fields_would_misname(self):
        statements = [author_map.Statement(1, address, "instruction", "LD", ["A", operand])
                      for address, operand in [(0, "(IX+x)"), (3, "(IX+y)"), (6, "(IX+1)"),
                                               (9, "(IX+x)"), (12, "(IY+x)")]]
        ranges, covered = author_map.field_ranges(statements, {"x", "y"}, {"x": 0, "y": 1})
        self.assertEqual(ranges, [(0, 6, "ix", ["x", "y"]), (9, 12, "ix", ["x"]),
                                  (12, 13, "iy", ["x"])])
        self.assertEqual(covered, {0, 3, 9, 12})


LISTING = """\
0000    .db     "Toy",0
; the entry
0004 ------ Start:
0004 dd 7e 02       LD      A,(IX+$02)
0007 dd 36 02 03    LD      (IX+$02),$03
000b 01 1a 00       LD      BC,$001a
000e fe 6f          CP      'o' ; checked
0010 20 f2          JR      NZ,Start ; again
; the table
0012 -- Table:
0012 b8 01 04 00 0a .db     $b8,$01,$04,$00,$0a,"ab"
0019                .end
"""


class Comparison(unittest.TestCase):
    def test_statement_by_statement(self):
        statements, comments, _ = derive()
        differences = []
        figures = author_map.compare(statements, comments, LABELS, LISTING, 4, 25,
                                     lambda kind, what: differences.append((kind, what)))
        self.assertEqual(figures["statements"], [5, 7])  # the .dw and the merged .db row
        # Equal: 3, 'o', JR's Start, %1010 and "ab"; the data items one by one.
        self.assertEqual(figures["operands"], [5, 10])
        self.assertEqual(figures["labels"], [2, 2])
        # The header's comments stand before the description, "the entry" is no note.
        self.assertEqual(figures["comments"], [2, 5])
        self.assertEqual(figures["bases"], [1, 4])  # 'o' only
        self.assertIn(("operands", "000b LD rowsize+2 / $001a"), differences)


if __name__ == "__main__":
    unittest.main()
