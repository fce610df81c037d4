#include "velkor/isa/instruction_table.hpp"

#include <utility>

namespace velkor {

namespace {

constexpr std::array<InstructionForm, kFormCount> kRows = {{
    {0x00, 0xFF, 1, "NOP", ""},
    {0x01, 0xFF, 3, "LD", "BC,#W"},
    {0x02, 0xFF, 1, "LD", "(BC),A"},
    {0x03, 0xFF, 1, "INC", "BC"},
    {0x04, 0xFF, 1, "INC", "B"},
    {0x05, 0xFF, 1, "DEC", "B"},
    {0x06, 0xFF, 2, "LD", "B,#B"},
    {0x07, 0xFF, 1, "RLCA", ""},
    {0x08, 0xFF, 1, "EX", "AF,AF'"},
    {0x09, 0xFF, 1, "ADD", "HL,BC"},
    {0x0A, 0xFF, 1, "LD", "A,(BC)"},
    {0x0B, 0xFF, 1, "DEC", "BC"},
    {0x0C, 0xFF, 1, "INC", "C"},
    {0x0D, 0xFF, 1, "DEC", "C"},
    {0x0E, 0xFF, 2, "LD", "C,#B"},
    {0x0F, 0xFF, 1, "RRCA", ""},
    {0x10, 0xFF, 2, "DJNZ", "#J"},
    {0x11, 0xFF, 3, "LD", "DE,#W"},
    {0x12, 0xFF, 1, "LD", "(DE),A"},
    {0x13, 0xFF, 1, "INC", "DE"},
    {0x14, 0xFF, 1, "INC", "D"},
    {0x15, 0xFF, 1, "DEC", "D"},
    {0x16, 0xFF, 2, "LD", "D,#B"},
    {0x17, 0xFF, 1, "RLA", ""},
    {0x18, 0xFF, 2, "JR", "#J"},
    {0x19, 0xFF, 1, "ADD", "HL,DE"},
    {0x1A, 0xFF, 1, "LD", "A,(DE)"},
    {0x1B, 0xFF, 1, "DEC", "DE"},
    {0x1C, 0xFF, 1, "INC", "E"},
    {0x1D, 0xFF, 1, "DEC", "E"},
    {0x1E, 0xFF, 2, "LD", "E,#B"},
    {0x1F, 0xFF, 1, "RRA", ""},
    {0x20, 0xFF, 2, "JR", "NZ,#J"},
    {0x21, 0xFF, 3, "LD", "HL,#W"},
    {0x22, 0xFF, 3, "LD", "(#W),HL"},
    {0x23, 0xFF, 1, "INC", "HL"},
    {0x24, 0xFF, 1, "INC", "H"},
    {0x25, 0xFF, 1, "DEC", "H"},
    {0x26, 0xFF, 2, "LD", "H,#B"},
    {0x27, 0xFF, 1, "DAA", ""},
    {0x28, 0xFF, 2, "JR", "Z,#J"},
    {0x29, 0xFF, 1, "ADD", "HL,HL"},
    {0x2A, 0xFF, 3, "LD", "HL,(#W)"},
    {0x2B, 0xFF, 1, "DEC", "HL"},
    {0x2C, 0xFF, 1, "INC", "L"},
    {0x2D, 0xFF, 1, "DEC", "L"},
    {0x2E, 0xFF, 2, "LD", "L,#B"},
    {0x2F, 0xFF, 1, "CPL", ""},
    {0x30, 0xFF, 2, "JR", "NC,#J"},
    {0x31, 0xFF, 3, "LD", "SP,#W"},
    {0x32, 0xFF, 3, "LD", "(#W),A"},
    {0x33, 0xFF, 1, "INC", "SP"},
    {0x34, 0xFF, 1, "INC", "(HL)"},
    {0x35, 0xFF, 1, "DEC", "(HL)"},
    {0x36, 0xFF, 2, "LD", "(HL),#B"},
    {0x37, 0xFF, 1, "SCF", ""},
    {0x38, 0xFF, 2, "JR", "C,#J"},
    {0x39, 0xFF, 1, "ADD", "HL,SP"},
    {0x3A, 0xFF, 3, "LD", "A,(#W)"},
    {0x3B, 0xFF, 1, "DEC", "SP"},
    {0x3C, 0xFF, 1, "INC", "A"},
    {0x3D, 0xFF, 1, "DEC", "A"},
    {0x3E, 0xFF, 2, "LD", "A,#B"},
    {0x3F, 0xFF, 1, "CCF", ""},
    {0x40, 0xFF, 1, "LD", "B,B"},
    {0x41, 0xFF, 1, "LD", "B,C"},
    {0x42, 0xFF, 1, "LD", "B,D"},
    {0x43, 0xFF, 1, "LD", "B,E"},
    {0x44, 0xFF, 1, "LD", "B,H"},
    {0x45, 0xFF, 1, "LD", "B,L"},
    {0x46, 0xFF, 1, "LD", "B,(HL)"},
    {0x47, 0xFF, 1, "LD", "B,A"},
    {0x48, 0xFF, 1, "LD", "C,B"},
    {0x49, 0xFF, 1, "LD", "C,C"},
    {0x4A, 0xFF, 1, "LD", "C,D"},
    {0x4B, 0xFF, 1, "LD", "C,E"},
    {0x4C, 0xFF, 1, "LD", "C,H"},
    {0x4D, 0xFF, 1, "LD", "C,L"},
    {0x4E, 0xFF, 1, "LD", "C,(HL)"},
    {0x4F, 0xFF, 1, "LD", "C,A"},
    {0x50, 0xFF, 1, "LD", "D,B"},
    {0x51, 0xFF, 1, "LD", "D,C"},
    {0x52, 0xFF, 1, "LD", "D,D"},
    {0x53, 0xFF, 1, "LD", "D,E"},
    {0x54, 0xFF, 1, "LD", "D,H"},
    {0x55, 0xFF, 1, "LD", "D,L"},
    {0x56, 0xFF, 1, "LD", "D,(HL)"},
    {0x57, 0xFF, 1, "LD", "D,A"},
    {0x58, 0xFF, 1, "LD", "E,B"},
    {0x59, 0xFF, 1, "LD", "E,C"},
    {0x5A, 0xFF, 1, "LD", "E,D"},
    {0x5B, 0xFF, 1, "LD", "E,E"},
    {0x5C, 0xFF, 1, "LD", "E,H"},
    {0x5D, 0xFF, 1, "LD", "E,L"},
    {0x5E, 0xFF, 1, "LD", "E,(HL)"},
    {0x5F, 0xFF, 1, "LD", "E,A"},
    {0x60, 0xFF, 1, "LD", "H,B"},
    {0x61, 0xFF, 1, "LD", "H,C"},
    {0x62, 0xFF, 1, "LD", "H,D"},
    {0x63, 0xFF, 1, "LD", "H,E"},
    {0x64, 0xFF, 1, "LD", "H,H"},
    {0x65, 0xFF, 1, "LD", "H,L"},
    {0x66, 0xFF, 1, "LD", "H,(HL)"},
    {0x67, 0xFF, 1, "LD", "H,A"},
    {0x68, 0xFF, 1, "LD", "L,B"},
    {0x69, 0xFF, 1, "LD", "L,C"},
    {0x6A, 0xFF, 1, "LD", "L,D"},
    {0x6B, 0xFF, 1, "LD", "L,E"},
    {0x6C, 0xFF, 1, "LD", "L,H"},
    {0x6D, 0xFF, 1, "LD", "L,L"},
    {0x6E, 0xFF, 1, "LD", "L,(HL)"},
    {0x6F, 0xFF, 1, "LD", "L,A"},
    {0x70, 0xFF, 1, "LD", "(HL),B"},
    {0x71, 0xFF, 1, "LD", "(HL),C"},
    {0x72, 0xFF, 1, "LD", "(HL),D"},
    {0x73, 0xFF, 1, "LD", "(HL),E"},
    {0x74, 0xFF, 1, "LD", "(HL),H"},
    {0x75, 0xFF, 1, "LD", "(HL),L"},
    {0x76, 0xFF, 1, "HALT", ""},
    {0x77, 0xFF, 1, "LD", "(HL),A"},
    {0x78, 0xFF, 1, "LD", "A,B"},
    {0x79, 0xFF, 1, "LD", "A,C"},
    {0x7A, 0xFF, 1, "LD", "A,D"},
    {0x7B, 0xFF, 1, "LD", "A,E"},
    {0x7C, 0xFF, 1, "LD", "A,H"},
    {0x7D, 0xFF, 1, "LD", "A,L"},
    {0x7E, 0xFF, 1, "LD", "A,(HL)"},
    {0x7F, 0xFF, 1, "LD", "A,A"},
    {0x80, 0xFF, 1, "ADD", "A,B"},
    {0x81, 0xFF, 1, "ADD", "A,C"},
    {0x82, 0xFF, 1, "ADD", "A,D"},
    {0x83, 0xFF, 1, "ADD", "A,E"},
    {0x84, 0xFF, 1, "ADD", "A,H"},
    {0x85, 0xFF, 1, "ADD", "A,L"},
    {0x86, 0xFF, 1, "ADD", "A,(HL)"},
    {0x87, 0xFF, 1, "ADD", "A,A"},
    {0x88, 0xFF, 1, "ADC", "A,B"},
    {0x89, 0xFF, 1, "ADC", "A,C"},
    {0x8A, 0xFF, 1, "ADC", "A,D"},
    {0x8B, 0xFF, 1, "ADC", "A,E"},
    {0x8C, 0xFF, 1, "ADC", "A,H"},
    {0x8D, 0xFF, 1, "ADC", "A,L"},
    {0x8E, 0xFF, 1, "ADC", "A,(HL)"},
    {0x8F, 0xFF, 1, "ADC", "A,A"},
    {0x90, 0xFF, 1, "SUB", "B"},
    {0x91, 0xFF, 1, "SUB", "C"},
    {0x92, 0xFF, 1, "SUB", "D"},
    {0x93, 0xFF, 1, "SUB", "E"},
    {0x94, 0xFF, 1, "SUB", "H"},
    {0x95, 0xFF, 1, "SUB", "L"},
    {0x96, 0xFF, 1, "SUB", "(HL)"},
    {0x97, 0xFF, 1, "SUB", "A"},
    {0x98, 0xFF, 1, "SBC", "A,B"},
    {0x99, 0xFF, 1, "SBC", "A,C"},
    {0x9A, 0xFF, 1, "SBC", "A,D"},
    {0x9B, 0xFF, 1, "SBC", "A,E"},
    {0x9C, 0xFF, 1, "SBC", "A,H"},
    {0x9D, 0xFF, 1, "SBC", "A,L"},
    {0x9F, 0xFF, 1, "SBC", "A,A"},
    {0xA0, 0xFF, 1, "AND", "B"},
    {0xA1, 0xFF, 1, "AND", "C"},
    {0xA2, 0xFF, 1, "AND", "D"},
    {0xA3, 0xFF, 1, "AND", "E"},
    {0xA4, 0xFF, 1, "AND", "H"},
    {0xA5, 0xFF, 1, "AND", "L"},
    {0xA6, 0xFF, 1, "AND", "(HL)"},
    {0xA7, 0xFF, 1, "AND", "A"},
    {0xA8, 0xFF, 1, "XOR", "B"},
    {0xA9, 0xFF, 1, "XOR", "C"},
    {0xAA, 0xFF, 1, "XOR", "D"},
    {0xAB, 0xFF, 1, "XOR", "E"},
    {0xAC, 0xFF, 1, "XOR", "H"},
    {0xAD, 0xFF, 1, "XOR", "L"},
    {0xAE, 0xFF, 1, "XOR", "(HL)"},
    {0xAF, 0xFF, 1, "XOR", "A"},
    {0xB0, 0xFF, 1, "OR", "B"},
    {0xB1, 0xFF, 1, "OR", "C"},
    {0xB2, 0xFF, 1, "OR", "D"},
    {0xB3, 0xFF, 1, "OR", "E"},
    {0xB4, 0xFF, 1, "OR", "H"},
    {0xB5, 0xFF, 1, "OR", "L"},
    {0xB6, 0xFF, 1, "OR", "(HL)"},
    {0xB7, 0xFF, 1, "OR", "A"},
    {0xB8, 0xFF, 1, "CP", "B"},
    {0xB9, 0xFF, 1, "CP", "C"},
    {0xBA, 0xFF, 1, "CP", "D"},
    {0xBB, 0xFF, 1, "CP", "E"},
    {0xBC, 0xFF, 1, "CP", "H"},
    {0xBD, 0xFF, 1, "CP", "L"},
    {0xBE, 0xFF, 1, "CP", "(HL)"},
    {0xBF, 0xFF, 1, "CP", "A"},
    {0xC0, 0xFF, 1, "RET", "NZ"},
    {0xC1, 0xFF, 1, "POP", "BC"},
    {0xC2, 0xFF, 3, "JP", "NZ,#A"},
    {0xC3, 0xFF, 3, "JP", "#A"},
    {0xC4, 0xFF, 3, "CALL", "NZ,#A"},
    {0xC5, 0xFF, 1, "PUSH", "BC"},
    {0xC6, 0xFF, 2, "ADD", "A,#B"},
    {0xC7, 0xFF, 1, "RST", "00H"},
    {0xC8, 0xFF, 1, "RET", "Z"},
    {0xC9, 0xFF, 1, "RET", ""},
    {0xCA, 0xFF, 3, "JP", "Z,#A"},
    {0xCB, 0x00, 2, "RLC", "B"},
    {0xCB, 0x01, 2, "RLC", "C"},
    {0xCB, 0x02, 2, "RLC", "D"},
    {0xCB, 0x03, 2, "RLC", "E"},
    {0xCB, 0x04, 2, "RLC", "H"},
    {0xCB, 0x05, 2, "RLC", "L"},
    {0xCB, 0x06, 2, "RLC", "(HL)"},
    {0xCB, 0x08, 2, "RRC", "B"},
    {0xCB, 0x09, 2, "RRC", "C"},
    {0xCB, 0x0E, 2, "RRC", "(HL)"},
    {0xCB, 0x10, 2, "RL", "B"},
    {0xCB, 0x11, 2, "RL", "C"},
    {0xCB, 0x12, 2, "RL", "D"},
    {0xCB, 0x13, 2, "RL", "E"},
    {0xCB, 0x16, 2, "RL", "(HL)"},
    {0xCB, 0x17, 2, "RL", "A"},
    {0xCB, 0x18, 2, "RR", "B"},
    {0xCB, 0x19, 2, "RR", "C"},
    {0xCB, 0x1A, 2, "RR", "D"},
    {0xCB, 0x1B, 2, "RR", "E"},
    {0xCB, 0x1C, 2, "RR", "H"},
    {0xCB, 0x1D, 2, "RR", "L"},
    {0xCB, 0x1E, 2, "RR", "(HL)"},
    {0xCB, 0x1F, 2, "RR", "A"},
    {0xCB, 0x20, 2, "SLA", "B"},
    {0xCB, 0x21, 2, "SLA", "C"},
    {0xCB, 0x23, 2, "SLA", "E"},
    {0xCB, 0x24, 2, "SLA", "H"},
    {0xCB, 0x27, 2, "SLA", "A"},
    {0xCB, 0x2F, 2, "SRA", "A"},
    {0xCB, 0x38, 2, "SRL", "B"},
    {0xCB, 0x39, 2, "SRL", "C"},
    {0xCB, 0x3A, 2, "SRL", "D"},
    {0xCB, 0x3C, 2, "SRL", "H"},
    {0xCB, 0x3F, 2, "SRL", "A"},
    {0xCB, 0x40, 2, "BIT", "0,B"},
    {0xCB, 0x41, 2, "BIT", "0,C"},
    {0xCB, 0x42, 2, "BIT", "0,D"},
    {0xCB, 0x43, 2, "BIT", "0,E"},
    {0xCB, 0x44, 2, "BIT", "0,H"},
    {0xCB, 0x45, 2, "BIT", "0,L"},
    {0xCB, 0x46, 2, "BIT", "0,(HL)"},
    {0xCB, 0x47, 2, "BIT", "0,A"},
    {0xCB, 0x49, 2, "BIT", "1,C"},
    {0xCB, 0x4F, 2, "BIT", "1,A"},
    {0xCB, 0x56, 2, "BIT", "2,(HL)"},
    {0xCB, 0x57, 2, "BIT", "2,A"},
    {0xCB, 0x5C, 2, "BIT", "3,H"},
    {0xCB, 0x5D, 2, "BIT", "3,L"},
    {0xCB, 0x5F, 2, "BIT", "3,A"},
    {0xCB, 0x66, 2, "BIT", "4,(HL)"},
    {0xCB, 0x6E, 2, "BIT", "5,(HL)"},
    {0xCB, 0x76, 2, "BIT", "6,(HL)"},
    {0xCB, 0x77, 2, "BIT", "6,A"},
    {0xCB, 0x7C, 2, "BIT", "7,H"},
    {0xCB, 0x7D, 2, "BIT", "7,L"},
    {0xCB, 0x7E, 2, "BIT", "7,(HL)"},
    {0xCB, 0x7F, 2, "BIT", "7,A"},
    {0xCB, 0x86, 2, "RES", "0,(HL)"},
    {0xCB, 0x87, 2, "RES", "0,A"},
    {0xCB, 0x8F, 2, "RES", "1,A"},
    {0xCB, 0x96, 2, "RES", "2,(HL)"},
    {0xCB, 0xA6, 2, "RES", "4,(HL)"},
    {0xCB, 0xAE, 2, "RES", "5,(HL)"},
    {0xCB, 0xC6, 2, "SET", "0,(HL)"},
    {0xCB, 0xC7, 2, "SET", "0,A"},
    {0xCB, 0xCE, 2, "SET", "1,(HL)"},
    {0xCB, 0xCF, 2, "SET", "1,A"},
    {0xCB, 0xDE, 2, "SET", "3,(HL)"},
    {0xCC, 0xFF, 3, "CALL", "Z,#A"},
    {0xCD, 0xFF, 3, "CALL", "#A"},
    {0xCE, 0xFF, 2, "ADC", "A,#B"},
    {0xCF, 0xFF, 1, "RST", "08H"},
    {0xD0, 0xFF, 1, "RET", "NC"},
    {0xD1, 0xFF, 1, "POP", "DE"},
    {0xD2, 0xFF, 3, "JP", "NC,#A"},
    {0xD3, 0xFF, 2, "OUT", "(#B),A"},
    {0xD4, 0xFF, 3, "CALL", "NC,#A"},
    {0xD5, 0xFF, 1, "PUSH", "DE"},
    {0xD6, 0xFF, 2, "SUB", "#B"},
    {0xD7, 0xFF, 1, "RST", "10H"},
    {0xD8, 0xFF, 1, "RET", "C"},
    {0xD9, 0xFF, 1, "EXX", ""},
    {0xDA, 0xFF, 3, "JP", "C,#A"},
    {0xDB, 0xFF, 2, "IN", "A,(#B)"},
    {0xDC, 0xFF, 3, "CALL", "C,#A"},
    {0xDD, 0x09, 2, "ADD", "IX,BC"},
    {0xDD, 0x19, 2, "ADD", "IX,DE"},
    {0xDD, 0x21, 4, "LD", "IX,#W"},
    {0xDD, 0x23, 2, "INC", "IX"},
    {0xDD, 0x2A, 4, "LD", "IX,(#W)"},
    {0xDD, 0x2B, 2, "DEC", "IX"},
    {0xDD, 0x36, 4, "LD", "(IX+#B),#B"},
    {0xDD, 0x39, 2, "ADD", "IX,SP"},
    {0xDD, 0x46, 3, "LD", "B,(IX+#B)"},
    {0xDD, 0x4E, 3, "LD", "C,(IX+#B)"},
    {0xDD, 0x56, 3, "LD", "D,(IX+#B)"},
    {0xDD, 0x5E, 3, "LD", "E,(IX+#B)"},
    {0xDD, 0x66, 3, "LD", "H,(IX+#B)"},
    {0xDD, 0x6E, 3, "LD", "L,(IX+#B)"},
    {0xDD, 0x70, 3, "LD", "(IX+#B),B"},
    {0xDD, 0x71, 3, "LD", "(IX+#B),C"},
    {0xDD, 0x74, 3, "LD", "(IX+#B),H"},
    {0xDD, 0x75, 3, "LD", "(IX+#B),L"},
    {0xDD, 0x77, 3, "LD", "(IX+#B),A"},
    {0xDD, 0x7E, 3, "LD", "A,(IX+#B)"},
    {0xDD, 0xAE, 3, "XOR", "(IX+#B)"},
    {0xDD, 0xCB, 4, "SET", "0,(IX+#B)#X"},
    {0xDD, 0xE1, 2, "POP", "IX"},
    {0xDD, 0xE5, 2, "PUSH", "IX"},
    {0xDD, 0xF9, 2, "LD", "SP,IX"},
    {0xDE, 0xFF, 2, "SBC", "A,#B"},
    {0xDF, 0xFF, 1, "RST", "18H"},
    {0xE0, 0xFF, 1, "RET", "PO"},
    {0xE1, 0xFF, 1, "POP", "HL"},
    {0xE2, 0xFF, 3, "JP", "PO,#A"},
    {0xE3, 0xFF, 1, "EX", "(SP),HL"},
    {0xE4, 0xFF, 3, "CALL", "PO,#A"},
    {0xE5, 0xFF, 1, "PUSH", "HL"},
    {0xE6, 0xFF, 2, "AND", "#B"},
    {0xE7, 0xFF, 1, "RST", "20H"},
    {0xE8, 0xFF, 1, "RET", "PE"},
    {0xE9, 0xFF, 1, "JP", "(HL)"},
    {0xEA, 0xFF, 3, "JP", "PE,#A"},
    {0xEB, 0xFF, 1, "EX", "DE,HL"},
    {0xEC, 0xFF, 3, "CALL", "PE,#A"},
    {0xED, 0x41, 2, "OUT", "(C),B"},
    {0xED, 0x42, 2, "SBC", "HL,BC"},
    {0xED, 0x43, 4, "LD", "(#W),BC"},
    {0xED, 0x44, 2, "NEG", ""},
    {0xED, 0x46, 2, "IM", "0"},
    {0xED, 0x47, 2, "LD", "I,A"},
    {0xED, 0x49, 2, "OUT", "(C),C"},
    {0xED, 0x4B, 4, "LD", "BC,(#W)"},
    {0xED, 0x4D, 2, "RETI", ""},
    {0xED, 0x51, 2, "OUT", "(C),D"},
    {0xED, 0x52, 2, "SBC", "HL,DE"},
    {0xED, 0x53, 4, "LD", "(#W),DE"},
    {0xED, 0x56, 2, "IM", "1"},
    {0xED, 0x59, 2, "OUT", "(C),E"},
    {0xED, 0x5A, 2, "ADC", "HL,DE"},
    {0xED, 0x5B, 4, "LD", "DE,(#W)"},
    {0xED, 0x5E, 2, "IM", "2"},
    {0xED, 0x5F, 2, "LD", "A,R"},
    {0xED, 0x61, 2, "OUT", "(C),H"},
    {0xED, 0x62, 2, "SBC", "HL,HL"},
    {0xED, 0x67, 2, "RRD", ""},
    {0xED, 0x69, 2, "OUT", "(C),L"},
    {0xED, 0x6F, 2, "RLD", ""},
    {0xED, 0x73, 4, "LD", "(#W),SP"},
    {0xED, 0x74, 3, "TSTIO", "#B"},
    {0xED, 0x76, 2, "SLP", ""},
    {0xED, 0x79, 2, "OUT", "(C),A"},
    {0xED, 0x7B, 4, "LD", "SP,(#W)"},
    {0xED, 0x83, 2, "OTIM", ""},
    {0xED, 0x8B, 2, "OTDM", ""},
    {0xED, 0x93, 2, "OTIMR", ""},
    {0xED, 0x9B, 2, "OTDMR", ""},
    {0xED, 0xA0, 2, "LDI", ""},
    {0xED, 0xA2, 2, "INI", ""},
    {0xED, 0xA8, 2, "LDD", ""},
    {0xED, 0xAA, 2, "IND", ""},
    {0xED, 0xB0, 2, "LDIR", ""},
    {0xED, 0xB1, 2, "CPIR", ""},
    {0xED, 0xB2, 2, "INIR", ""},
    {0xED, 0xB3, 2, "OTIR", ""},
    {0xED, 0xB8, 2, "LDDR", ""},
    {0xED, 0xBA, 2, "INDR", ""},
    {0xED, 0xBB, 2, "OTDR", ""},
    {0xEE, 0xFF, 2, "XOR", "#B"},
    {0xEF, 0xFF, 1, "RST", "28H"},
    {0xF0, 0xFF, 1, "RET", "P"},
    {0xF1, 0xFF, 1, "POP", "AF"},
    {0xF2, 0xFF, 3, "JP", "P,#A"},
    {0xF3, 0xFF, 1, "DI", ""},
    {0xF4, 0xFF, 3, "CALL", "P,#A"},
    {0xF5, 0xFF, 1, "PUSH", "AF"},
    {0xF6, 0xFF, 2, "OR", "#B"},
    {0xF7, 0xFF, 1, "RST", "30H"},
    {0xF8, 0xFF, 1, "RET", "M"},
    {0xF9, 0xFF, 1, "LD", "SP,HL"},
    {0xFA, 0xFF, 3, "JP", "M,#A"},
    {0xFB, 0xFF, 1, "EI", ""},
    {0xFC, 0xFF, 3, "CALL", "M,#A"},
    {0xFD, 0x21, 4, "LD", "IY,#W"},
    {0xFD, 0x36, 4, "LD", "(IY+#B),#B"},
    {0xFD, 0x77, 3, "LD", "(IY+#B),A"},
    {0xFD, 0xCB, 4, "SET", "0,(IY+#B)#X"},
    {0xFD, 0xE1, 2, "POP", "IY"},
    {0xFD, 0xE5, 2, "PUSH", "IY"},
    {0xFE, 0xFF, 2, "CP", "#B"},
    {0xFF, 0xFF, 1, "RST", "38H"},
}};

constexpr bool RowsAreSorted() {
  for (size_t i = 1; i < kRows.size(); ++i) {
    const auto& a = kRows[i - 1];
    const auto& b = kRows[i];
    if (a.opcode > b.opcode || (a.opcode == b.opcode && a.secondOpcode >= b.secondOpcode)) {
      return false;
    }
  }
  return true;
}

constexpr bool LengthsFollowTheRule() {
  for (const auto& row : kRows) {
    if (row.length != LengthByRule(row.secondOpcode, row.operandTemplate)) return false;
    if (row.length != row.opcodeBytes() + row.operands.operandBytes) return false;
  }
  return true;
}

constexpr bool TextsFitTheirWidths() {
  for (const auto& row : kRows) {
    const bool fits = row.mnemonic.size() <= 5 &&
                      row.operandTemplate.size() <= kMaxTemplateLength && row.operands.fits &&
                      row.operandCount <= kMaxOperands && row.fieldsKnown;
    if (!fits) return false;
  }
  return true;
}

constexpr int CountRows(int opcode) {
  int n = 0;
  for (const auto& row : kRows) {
    const bool prefixed = row.secondOpcode != kNoSecondByte;
    if (opcode < 0 ? !prefixed : (prefixed && row.opcode == opcode)) ++n;
  }
  return n;
}

static_assert(RowsAreSorted(), "rows must be strictly sorted by (opcode, second opcode)");
static_assert(LengthsFollowTheRule(), "every length must follow from the template");
static_assert(TextsFitTheirWidths(), "mnemonic at most 5, template at most 15 characters");
static_assert(CountRows(-1) == 251 && CountRows(0xCB) == 69 && CountRows(0xDD) == 25 &&
                  CountRows(0xED) == 43 && CountRows(0xFD) == 6,
              "group sizes");

constexpr std::array<FormSpan, 256> BuildIndex() {
  std::array<FormSpan, 256> index{};
  for (size_t i = 0; i < kRows.size(); ++i) {
    FormSpan& span = index[kRows[i].opcode];
    if (span.first == span.last) span.first = static_cast<uint16_t>(i);
    span.last = static_cast<uint16_t>(i + 1);
  }
  return index;
}

constexpr int PrefixSlot(uint8_t prefix) {
  switch (prefix) {
    case 0xCB: return 0;
    case 0xDD: return 1;
    case 0xED: return 2;
    case 0xFD: return 3;
    default: return -1;
  }
}

// For each prefix, second byte -> row index + 1 (0: no row): one load in
// place of a search among the prefix's rows.
using SecondByteIndex = std::array<std::array<uint16_t, 256>, 4>;

constexpr SecondByteIndex BuildSecondByteIndex() {
  SecondByteIndex index{};
  for (size_t i = 0; i < kRows.size(); ++i) {
    const int slot = PrefixSlot(kRows[i].opcode);
    if (slot < 0) continue;
    index[static_cast<size_t>(slot)][kRows[i].secondOpcode] = static_cast<uint16_t>(i + 1);
  }
  return index;
}

constexpr SecondByteIndex kSecondByteIndex = BuildSecondByteIndex();

// The indexed bit operations, by prefix and bits 7-3 of the fourth byte
// (bits 2-0 are 6). Bits 7-6 choose BIT, RES or SET with the bit number of
// bits 5-3; when they are 0, bits 5-3 choose the rotation or shift.
constexpr std::string_view kBitOperations[] = {"", "BIT", "RES", "SET"};
constexpr std::string_view kShifts[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "", "SRL"};
constexpr std::string_view kIndexedTemplates[2][9] = {
    {"0,(IX+#B)#X", "1,(IX+#B)#X", "2,(IX+#B)#X", "3,(IX+#B)#X", "4,(IX+#B)#X", "5,(IX+#B)#X",
     "6,(IX+#B)#X", "7,(IX+#B)#X", "(IX+#B)#X"},
    {"0,(IY+#B)#X", "1,(IY+#B)#X", "2,(IY+#B)#X", "3,(IY+#B)#X", "4,(IY+#B)#X", "5,(IY+#B)#X",
     "6,(IY+#B)#X", "7,(IY+#B)#X", "(IY+#B)#X"},
};

constexpr InstructionForm kUnnamedIndexedBit(0xDD, 0xCB, 2, "!!!!!", "!!!!!");

constexpr InstructionForm IndexedForm(int prefixSlot, int group) {
  const uint8_t prefix = prefixSlot == 0 ? 0xDD : 0xFD;
  const int operation = group >> 3;
  const int bit = group & 7;
  if (operation != 0) {
    return {prefix, 0xCB, 4, kBitOperations[operation], kIndexedTemplates[prefixSlot][bit]};
  }
  if (kShifts[bit].empty()) return kUnnamedIndexedBit;
  return {prefix, 0xCB, 4, kShifts[bit], kIndexedTemplates[prefixSlot][8]};
}

template <size_t... I>
constexpr std::array<InstructionForm, sizeof...(I)> BuildIndexedForms(std::index_sequence<I...>) {
  return {IndexedForm(static_cast<int>(I / 32), static_cast<int>(I % 32))...};
}

constexpr auto kIndexedForms = BuildIndexedForms(std::make_index_sequence<64>());

}  // namespace

const std::array<InstructionForm, kFormCount> InstructionForms = kRows;
const std::array<FormSpan, 256> FormsByFirstByte = BuildIndex();

const InstructionForm* PrefixedForm(uint8_t prefix, uint8_t second) {
  const int slot = PrefixSlot(prefix);
  if (slot < 0) return nullptr;
  const uint16_t entry = kSecondByteIndex[static_cast<size_t>(slot)][second];
  return entry == 0 ? nullptr : &InstructionForms[entry - 1u];
}

const InstructionForm& IndexedBitForm(uint8_t prefix, uint8_t fourth) {
  if ((fourth & 7) != 6) return kUnnamedIndexedBit;
  const size_t slot = prefix == 0xDD ? 0 : 1;
  return kIndexedForms[slot * 32 + (fourth >> 3)];
}

}  // namespace velkor
