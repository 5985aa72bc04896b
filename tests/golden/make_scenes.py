#!/usr/bin/env python3
"""Writes the streams that tools/link-bench and tools/demo play looping (NAME.stream here):

  scenes.stream      ordinary screens of a 480 x 272 colour instrument: a frame with a title,
                     a menu and a grid, then a trace, its marker readout and a clock redrawn
                     again and again, and now and then the whole screen anew
  text_worst.stream  the worst case for text: every packet full of double-size kanji
                     (16 x 16 glyphs drawn 32 x 32) on an opaque background

Built with the record writer of make_streams.py; run it again only to change a scene.
"""
import itertools
import math
import os

from make_streams import HERE, NONE, clear, line, packet, rect, setup, text

WIDTH, HEIGHT = 480, 272
# 16-bit colour words (the screen is 480 wide): rrrrrggggggbbbbb
BLACK, WHITE, GREY, DARK = 0x0000, 0xFFFF, 0x8410, 0x2104
YELLOW, CYAN, GREEN, BLUE = 0xFFE0, 0x07FF, 0x07E0, 0x001F
PLOT = (10, 30, 379, 199)  # the trace's box: x1, y1, x2, y2
MENU = ["Freq", "Span", "Ampl", "Marker", "Trace", "Sweep"]


def packets(records):
    """Records into as few packets of at most 1200 payload bytes as they fit."""
    out, batch, size = b"", [], 0
    for record in records:
        if size + len(record) > 1200:
            out += packet(*batch)
            batch, size = [], 0
        batch.append(record)
        size += len(record)
    return out + (packet(*batch) if batch else b"")


def frame():
    records = [clear(DARK),
               rect(0, 0, WIDTH - 1, 22, GREY, BLUE),
               text(6, 3, WHITE, NONE, 0, b"ZQ-62  Spectrum  Trace A"),
               text(330, 3, YELLOW, NONE, 0, b"REF -10.0dBm")]
    for i, name in enumerate(MENU):
        y = 30 + i * 34
        records += [rect(390, y, 474, y + 28, WHITE, GREY),
                    text(398, y + 6, BLACK, NONE, 0, name.encode())]
    return records


def grid():
    x1, y1, x2, y2 = PLOT
    records = [rect(x1, y1, x2, y2, WHITE, BLACK)]
    for i in range(1, 10):
        x = x1 + (x2 - x1) * i // 10
        records.append(line(x, y1 + 1, x, y2 - 1, DARK))
    for i in range(1, 8):
        y = y1 + (y2 - y1) * i // 8
        records.append(line(x1 + 1, y, x2 - 1, y, DARK))
    return records


def trace(step):
    x1, y1, x2, y2 = PLOT
    points = []
    for k in range(0, x2 - x1 - 3, 4):
        f = k / (x2 - x1)
        peak = 80 * math.exp(-((f - 0.3 - 0.2 * math.sin(step / 9)) ** 2) / 0.002)
        noise = 6 * math.sin(k * 1.7 + step) * math.sin(k * 0.31 + step * 0.7)
        y = y2 - 20 - peak - noise
        points.append((x1 + 2 + k, int(max(y1 + 2, min(y2 - 2, y)))))
    return [line(a[0], a[1], b[0], b[1], YELLOW) for a, b in zip(points, points[1:])]


def readout(step):
    freq = 1.2 + 0.4 * math.sin(step / 9)
    level = -23.4 + 3 * math.sin(step / 5)
    return [rect(10, 206, 379, 236, GREY, BLACK),
            text(16, 214, CYAN, NONE, 0, b"Mkr1 %.3f GHz  %.1f dBm" % (freq, level)),
            text(300, 214, GREEN, BLACK, 0, b"%02d:%02d" % (step // 60 % 60, step % 60))]


def scenes():
    s = packet(setup(WIDTH, HEIGHT, 5))
    for step in range(120):
        if step % 40 == 0:
            s += packets(frame())
        # the trace area is redrawn whole, then the readout
        s += packets(grid() + trace(step))
        s += packets(readout(step))
    return s


def kanji():
    """Code page 932 double-byte kanji, lead bytes 0x89 to 0x97."""
    for lead in range(0x89, 0x98):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            yield bytes([lead, trail])


def text_worst():
    s = packet(setup(WIDTH, HEIGHT, 5), clear(BLACK))
    glyphs = itertools.cycle(kanji())
    colours = [WHITE, YELLOW, CYAN, GREEN]
    for n in range(64):
        # 15 kanji of 32 x 32 fill a line of 480; 22 such records fill a packet (1144 bytes)
        records = []
        for r in range(22):
            row = b"".join(next(glyphs) for _ in range(15))
            y = (n * 22 + r) % 8 * 32
            records.append(text(0, y, colours[(n + r) % 4], colours[(n + r + 2) % 4] & 0x39E7,
                                4, row))
        s += packet(*records)
    return s


if __name__ == "__main__":
    for name, scene in {"scenes": scenes, "text_worst": text_worst}.items():
        with open(os.path.join(HERE, name + ".stream"), "wb") as f:
            f.write(scene())
