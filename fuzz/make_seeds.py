#!/usr/bin/env python3
"""Writes the seed corpus fuzz/corpus/*: realistic call sequences in the input format of
fuzz/call_decoder.h (a text box with runs, a table with merged cells, pictures, repeated
pictures, rule lines, bullets and tabs, several sections, document properties). Run it after changing the format;
the replay test checks that every seed still decodes to a document that is generated."""

import os
import struct
import sys

OPS = ["Create", "Generate", "AddSection", "ExitSection", "SetPageColor", "AddHeader", "AddFooter",
       "ExitHeader", "ExitFooter", "SetEndSection", "SetHeaderEvenOdd", "AddDocInfo", "AddTextBox",
       "AddTextBoxFinished", "AddParagraph", "ExitParagraph", "AddTextRun", "AddTable", "AddTableRow",
       "ExitCell", "ExitTable", "AddPicture", "AddPictureStream", "AddRuleLine"]
OP = {name: i for i, name in enumerate(OPS)}
MEMORY, FILE = 0, 1
UNSET = 0x80000000  # an inset that is not written


def i32(v):
    if 0 <= v < 0x80:
        return bytes([v])
    if 0 <= v <= 0xFFFF:
        return b"\x80" + struct.pack("<H", v)
    if -0x8000 <= v < 0:
        return b"\x81" + struct.pack("<h", v)
    return b"\x82" + struct.pack("<I", v & 0xFFFFFFFF)


def ints(*values):
    return b"".join(i32(v) for v in values)


def text(s):
    """ASCII strings in the compact form, others as UTF-16 units; None is a null pointer."""
    if s is None:
        return b"\xff"
    if all(ord(c) < 0x100 for c in s) and len(s) < 256:
        return b"\xf0" + bytes([len(s)]) + s.encode("latin-1")
    units = s.encode("utf-16-le")
    assert len(units) // 2 < 0xF0
    return bytes([len(units) // 2]) + units


def border(style=2, width=0, color=0):
    return ints(style, width, color)


class Seq:
    def __init__(self):
        self.b = bytearray()

    def op(self, name, *parts):
        self.b.append(OP[name])
        for p in parts:
            self.b += p
        return self

    def create(self, target=MEMORY):
        return self.op("Create", bytes([target]), i32(0))

    def section(self, w=12240, h=15840):
        return self.op("AddSection", b"\x00", ints(w, h))

    def box(self, left, top, width, height, fill=0xFF000002, orientation=0, bstyle=2, bwidth=0):
        return self.op("AddTextBox", b"\x00",
                       border(bstyle, bwidth, 0) + ints(UNSET, UNSET, UNSET, UNSET)
                       + ints(left, top, width, height, orientation, fill))

    def para(self, flags=0, alignment=0, first=0, left=0, right=0, before=0, after=0, rule=0, spacing=0,
             percent=0, bullet_type=0, level=0, start=0, bullet_indent=0, tabs=(), bullet=None):
        p = ints(flags, alignment, first, left, right, before, after, rule, spacing, percent, bullet_type,
                 level, start, bullet_indent)
        p += i32(len(tabs)) + (b"\x01" + b"".join(ints(pos, al) for pos, al in tabs) if tabs else b"\x00")
        if bullet is None:
            p += b"\x00"
        else:
            font, char, pointer = bullet
            p += b"\x01" + text(font) + bytes([char]) + text(pointer)
        return self.op("AddParagraph", b"\x00", p)

    def run(self, s, flags=0x001, size=1200, style=0, underline=0, strike=0, baseline=0, color=0, spacing=0,
            scale=1000, direction=0, face="Arial", pitch=-1, effects=0, lcid=0x0409, panose=None):
        f = ints(flags, size, style, underline, strike, baseline, color, spacing, scale, direction)
        f += text(face) + ints(pitch, effects, lcid)
        f += b"\x00" if panose is None else b"\x01" + bytes(panose)
        return self.op("AddTextRun", text(s), b"\x00", f)

    def end_para(self):
        return self.op("ExitParagraph")

    def end_box(self):
        return self.op("AddTextBoxFinished")

    def table(self, widths):
        return self.op("AddTable", b"\x00", i32(len(widths)), b"\x01", ints(*widths))

    def row(self, index, height, cells):
        body = ints(index, height) + i32(len(cells)) + (b"\x01" if cells else b"\x00")
        for c in cells:
            fr, lr, fc, lc = c["rows"][0], c["rows"][1], c["cols"][0], c["cols"][1]
            body += ints(fr, lr, fc, lc, c.get("column", fc), c.get("anchor", 0))
            for _ in range(4):
                body += border(0, 10, 0)
            body += ints(c.get("fill", 0x00E0E0E0), c.get("direction", 0), 45720, 45720, 91440, 91440)
        return self.op("AddTableRow", b"\x00", body)

    def picture(self, left, top, width, height):
        return self.op("AddPicture", b"\x00", ints(left, top, width, height))

    def stream(self, size, fmt=18, mode=2, seed=0x12345):
        return self.op("AddPictureStream", i32(size), bytes([mode]), i32(fmt), struct.pack("<I", seed))

    def rule(self, style, thickness, color, horizontal, left, top, length):
        return self.op("AddRuleLine", b"\x00", ints(style, thickness, color, horizontal, left, top, length))

    def docinfo(self, *fields):
        return self.op("AddDocInfo", b"\x00", b"".join(text(f) for f in fields))

    def text_box(self, left, top, width, height, paragraphs):
        self.box(left, top, width, height)
        for runs in paragraphs:
            self.para()
            for r in runs:
                self.run(*r) if isinstance(r, tuple) else self.run(r)
            self.end_para()
        return self.end_box()

    def bytes(self):
        return bytes(self.b)


def seeds():
    s = {}

    letter = Seq().create(MEMORY).docinfo("Letter", "Seeds", "Fuzzer", "a, b", "A letter", "Tests")
    letter.section().box(1440, 1440, 9360, 2000, fill=0x00FFFFFF, bstyle=0, bwidth=20)
    letter.para(flags=0x01 | 0x10 | 0x20 | 0x40, alignment=2, before=240, after=120, rule=3, spacing=250)
    letter.run("Dear reader,", flags=0x001 | 0x002 | 0x020, style=1, color=0x000000FF)
    letter.run(" ", flags=0x001)
    letter.run("caf\u00e9 & <tags> \U0001F600", flags=0x001 | 0x004 | 0x080, underline=1, lcid=0x040C,
               effects=2, panose=[2, 11, 6, 4, 2, 2, 2, 2, 2, 4])
    letter.end_para()
    letter.para(flags=0x02 | 0x04 | 0x08, first=-360, left=720, right=360, tabs=[(1440, 0), (2880, 3)])
    letter.run("Second\tparagraph", flags=0x001 | 0x100 | 0x010, spacing=-20, baseline=3)
    letter.end_para().end_box().op("ExitSection").op("Generate")
    s["text_box_runs"] = letter.bytes()

    tbl = Seq().create(FILE).section().box(720, 720, 8000, 3000)
    tbl.table([2000, 2000, 2000, 2000])
    tbl.row(0, 400, [dict(rows=(0, 0), cols=(0, 1)), dict(rows=(0, 1), cols=(2, 2), anchor=1),
                     dict(rows=(0, 0), cols=(3, 3), direction=5)])
    for _ in range(3):
        tbl.para().run("cell").end_para().op("ExitCell")
    tbl.row(1, 0, [dict(rows=(1, 1), cols=(0, 0)), dict(rows=(1, 1), cols=(1, 1), fill=0xFF000002),
                   dict(rows=(0, 1), cols=(2, 2)), dict(rows=(1, 1), cols=(3, 3))])
    for _ in range(3):
        tbl.para(flags=0x10, before=100).run("x").end_para().op("ExitCell")
    tbl.op("ExitTable").end_box().op("ExitSection").op("Generate")
    s["table_merged"] = tbl.bytes()

    pic = Seq().create(MEMORY).section(15840, 12240).op("SetPageColor", i32(0x00F0E0D0))
    pic.box(100, 100, 2880, 2880).picture(100, 100, 2880, 2880).stream(2048, 18).end_box()
    pic.box(3000, 100, 1440, 1440).picture(3000, 100, 1440, 1440).stream(512, 10, mode=1).end_box()
    pic.box(5000, 100, 1440, 1440).picture(5000, 100, 1440, 1440).stream(700, 0).end_box()
    pic.op("ExitSection").op("Generate")
    s["pictures"] = pic.bytes()

    # The same image again on the same slide and the next, once in another format: identical
    # bytes of the same kind share one media part.
    shared = Seq().create(FILE).section()
    shared.box(100, 100, 1440, 1440).picture(100, 100, 1440, 1440).stream(900, 18).end_box()
    shared.box(2000, 100, 1440, 1440).picture(2000, 100, 1440, 1440).stream(900, 18).end_box()
    shared.box(4000, 100, 1440, 1440).picture(4000, 100, 1440, 1440).stream(900, 10).end_box()
    shared.op("ExitSection").section()
    shared.box(100, 100, 1440, 1440).picture(100, 100, 1440, 1440).stream(900, 18).end_box()
    shared.box(2000, 100, 1440, 1440).picture(2000, 100, 1440, 1440).stream(300, 0, mode=3).end_box()
    shared.box(4000, 100, 1440, 1440).picture(4000, 100, 1440, 1440).stream(300, 0, mode=3).end_box()
    shared.op("ExitSection").op("Generate")
    s["shared_pictures"] = shared.bytes()

    rules = Seq().create(FILE).section()
    for style, color, horizontal in [(3, 0x80000000, 1), (4, 0xFF000002, 0), (5, 0x000000FF, 1), (6, 0, 0)]:
        rules.rule(style, 20, color, horizontal, 1440, 2000, 5000)
    rules.text_box(1440, 3000, 5000, 800, [["Between the lines"]])
    rules.op("ExitSection").op("Generate")
    s["rule_lines"] = rules.bytes()

    bullets = Seq().create(MEMORY).section()
    bullets.box(720, 720, 9000, 4000, orientation=5)
    bullets.para(flags=0x80, bullet_type=1, level=1, bullet_indent=-360, bullet=("Symbol", 0xB7, None))
    bullets.run("First bullet").end_para()
    bullets.para(flags=0x80, bullet_type=2, level=2, start=3, bullet_indent=-360, bullet=("", 0, "Arial"))
    bullets.run("Numbered", flags=0x001 | 0x200, scale=800).end_para()
    bullets.para(flags=0x80, bullet_type=1, bullet=("", ord("?"), "Wingdings"))
    bullets.run("\u05e9\u05dc\u05d5\u05dd", direction=2, lcid=0x040D, flags=0x081).end_para()
    bullets.end_box().op("ExitSection")
    bullets.section(12240, 15840).text_box(0, 0, 4000, 400, [["Page two"]]).op("ExitSection")
    bullets.op("AddHeader", i32(0)).op("ExitHeader").op("SetEndSection").op("Generate")
    s["bullets_sections"] = bullets.bytes()

    # Nested protocol errors on purpose: the document is discarded and a new one follows.
    recover = Seq().create(MEMORY).section().op("ExitCell").create(MEMORY).section()
    recover.text_box(0, 0, 3000, 600, [["after the error"]]).op("ExitSection").op("Generate")
    s["error_then_new_document"] = recover.bytes()
    return s


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
