#!/usr/bin/env python3
"""Writes the recorded instrument streams of the replay goldens (NAME.stream in this folder).

Run it again only to change a scene; then regenerate the expectations with
  cmake -DUPDATE=1 ... (see tools/replay/golden.cmake)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NONE = 0xFFFFFFFD


def packet(*records):
    payload = b"".join(records)
    assert len(payload) <= 1200
    return b"LCDS" + struct.pack(">HH", len(payload), 0) + payload


def cmd(code, a=0, b=0, c=0):
    return struct.pack(">HHHHI", code, a, b, 0, c)


def setup(w, h, c):
    return cmd(0x1000, w, h, c)


def clear(c):
    return cmd(0x1001, 0, 0, c)


def pixel(x, y, c):
    return cmd(0x1002, x, y, c)


def line(x1, y1, x2, y2, c):
    return struct.pack(">HHHHHHI", 0x1003, x1, y1, x2, y2, 0, c)


def rect(x1, y1, x2, y2, frame, fill):
    return struct.pack(">HHHHHHII", 0x1004, x1, y1, x2, y2, 0, frame, fill)


def text(x, y, fg, bg, mode, data, code=0x1005):
    field = data + b"\0" * (-len(data) % 4)
    return struct.pack(">HHHHIII", code, len(data), x, y, fg, bg, mode) + field


def alive():
    return cmd(0x1007)


def shapes_2bit():
    """Every primitive, 2-bit colours, and the ways a packet ends early."""
    s = packet(setup(320, 240, 1))
    s += packet(clear(0x15))
    # rectangles: filled, unfilled, one column, one row, reaching beyond the buffer
    s += packet(rect(10, 10, 60, 40, 0x3F, 0x30), rect(70, 10, 120, 40, 0x0C, NONE),
                rect(130, 10, 130, 40, 0x03, 0x30), rect(140, 10, 200, 10, 0x03, 0x30),
                rect(440, 200, 65535, 65535, 0x3C, 0x0F))
    # lines in all eight octants from one centre, and lines from far outside
    cx, cy = 100, 120
    ends = [(160, 140), (120, 180), (80, 180), (40, 140), (40, 100), (80, 60), (120, 60),
            (160, 100)]
    s += packet(*[line(cx, cy, x, y, 0x3F) for x, y in ends])
    s += packet(line(65535, 65535, 0, 0, 0x33), line(0, 239, 65535, 239, 0x0C),
                line(479, 0, 479, 65535, 0x30))
    # pixels: a little chessboard and some beyond the buffer
    s += packet(*[pixel(250 + x, 100 + y, 0x3F if (x + y) % 2 else 0x00)
                  for x in range(8) for y in range(8)])
    s += packet(pixel(480, 0, 0x3F), pixel(0, 240, 0x3F), pixel(65535, 65535, 0x3F))
    # a keep-alive and a text of the second kind draw nothing
    s += packet(alive())
    s += packet(text(10, 200, 0x3F, 0x30, 4, b"HIDDEN", 0x1006), pixel(300, 50, 0x3F))
    # an invalid code ends the packet; so does a cut record
    s += packet(pixel(301, 50, 0x3F), cmd(0x1008, 1, 1, 1), pixel(302, 50, 0x3F))
    s += packet(pixel(303, 50, 0x3F), pixel(304, 50, 0x3F)[:8])
    s += packet()
    return s


def colour16():
    """A 480 x 272 colour screen: 16-bit colour words."""
    s = packet(setup(480, 272, 5), clear(0x001F))
    recs = []
    for i in range(32):
        recs.append(rect(i * 15, 0, i * 15 + 13, 30, 0xFFFF, i << 11))
    s += packet(*recs)
    recs = []
    for i in range(32):
        recs.append(rect(i * 15, 40, i * 15 + 13, 70, 0x0000, i << 6))
        recs.append(line(i * 15, 80, i * 15 + 13, 110, (31 - i) | (i << 11)))
    s += packet(*recs[:50])
    s += packet(*recs[50:])
    s += packet(rect(20, 130, 460, 230, 0x8410, NONE), line(20, 130, 460, 230, 0xFFE0),
                line(460, 130, 20, 230, 0x07FF))
    return s


def mono():
    """A monochrome screen: blue clear without switches, black on white with -bw."""
    s = packet(setup(320, 240, 0), clear(0))
    s += packet(rect(10, 10, 100, 60, 1, 0), rect(120, 10, 200, 60, 0, 1),
                line(10, 100, 300, 150, 1), pixel(5, 5, 1), pixel(6, 5, 0))
    s += packet(setup(320, 240, 0))  # a second setup is answered again
    return s


def text_932():
    """Texts in the four sizes, single and double bytes, wrap, clamp and a transparent box."""
    s = packet(setup(320, 240, 1), clear(0x00))
    hiragana = bytes([0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4])  # a i u
    kanji = bytes([0x93, 0xFA, 0x96, 0x7B])  # Nihon
    s += packet(text(0, 0, 0x3F, 0x30, 0, b"Pondrel 1.2 \\ ABC"),
                text(0, 20, 0x0C, NONE, 0, hiragana + kanji + b"xyz"),
                text(0, 40, 0x3F, 0x03, 2, b"Tall" + hiragana),
                text(0xFFFF, 0xFFFF, 0x30, 0x0C, 0, b"+more"),
                text(0, 80, 0x33, 0x00, 3, b"Wide" + kanji),
                text(0, 100, 0x3F, 0x15, 4, b"Big" + kanji))
    # a line that wraps at 320 and one that is clamped to the screen height
    s += packet(text(0, 140, 0x3F, 0x01, 0, b"0123456789" * 5),
                text(300, 232, 0x3F, 0x30, 0, b"wrap" + bytes([0xB1, 0xB2, 0xB3])),
                text(0xFFFF, 0xFFFF, 0x3F, 0x30, 0, b"below"))
    # a text with no zero in its field, its last byte a lead byte: drawn alone
    s += packet(text(200, 200, 0x3F, 0x00, 0, b"ABC" + bytes([0x82])), pixel(0, 239, 0x3F))
    return s


def text_cjk():
    """The same bytes under each code page: GB2312 and Hangul pairs, their Shift-JIS fallback."""
    s = packet(setup(320, 240, 1), clear(0x00))
    pairs = bytes([0xB0, 0xA1, 0xF7, 0xFE, 0xF9, 0xFB, 0xF9, 0xFC, 0xFE, 0xFE])
    hangul = bytes([0xB0, 0xA1, 0xC8, 0xFE, 0xB1, 0x41, 0xE0, 0xA1])
    s += packet(text(0, 0, 0x3F, 0x30, 0, pairs),
                text(0, 20, 0x3F, 0x0C, 4, hangul),
                text(0, 60, 0x0C, NONE, 2, bytes([0x82, 0xA0, 0x41, 0xB1, 0])))
    return s


SCENES = {
    "shapes_2bit": shapes_2bit,
    "colour16": colour16,
    "mono": mono,
    "text_932": text_932,
    "text_cjk": text_cjk,
}

if __name__ == "__main__":
    for name, scene in SCENES.items():
        with open(os.path.join(HERE, name + ".stream"), "wb") as f:
            f.write(scene())
