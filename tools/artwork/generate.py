#!/usr/bin/env python3
"""Draws every picture of the catalogue at its exact pixel size (8-bit RGBA PNG) with cairo.

    generate.py OUT_DIR

Deterministic: the same files every run. Geometry comes from catalogue.py (the editor's layout
numbers), at four times the drawn size.
"""
import math
import sys
from pathlib import Path

import cairo

import catalogue as cat

FONT = "DejaVu Sans"


def surface(name):
    w, h = cat.SIZES[name]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def rounded_rect(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def soft_shadow(cr, path, spread, alpha, steps=12, offset=(0.0, 0.0)):
    """A blurred shadow: the shape stroked with growing widths at falling opacity."""
    cr.save()
    cr.translate(*offset)
    for i in range(steps, 0, -1):
        path(cr)
        cr.set_source_rgba(0.10, 0.14, 0.22, alpha / steps)
        cr.set_line_width(2.0 * spread * i / steps)
        cr.stroke()
    cr.restore()


def text(cr, words, x, y, size, colour, weight=cairo.FONT_WEIGHT_NORMAL, centre=True):
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, weight)
    cr.set_font_size(size)
    ext = cr.text_extents(words)
    cr.move_to(x - (ext.width / 2 + ext.x_bearing if centre else 0), y - (ext.height / 2 + ext.y_bearing))
    cr.set_source_rgb(*colour)
    cr.show_text(words)


def vertical_gradient(y0, y1):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgb(0.0, *cat.PALE_BLUE)
    g.add_color_stop_rgb(1.0, *cat.NAVY)
    return g


def io_bar(out):
    s, cr = surface("IO_bar.png")
    w, h = cat.SIZES["IO_bar.png"]
    rounded_rect(cr, 0, 0, w, h, w / 2)
    cr.set_source(vertical_gradient(0, h))
    cr.fill()
    s.write_to_png(str(out / "IO_bar.png"))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    io_bar(out)


if __name__ == "__main__":
    main()
