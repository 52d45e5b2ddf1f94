#!/usr/bin/env python3
"""Draws every picture of the catalogue at its exact pixel size (8-bit RGBA PNG) with cairo.

    generate.py OUT_DIR

Deterministic: the same files every run. Geometry comes from catalogue.py (the editor's layout
numbers); pictures are drawn at four times their on-screen size.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

import cairo

import catalogue as cat

FONT = "DejaVu Sans"
WHITE = (1.0, 1.0, 1.0)
SHADOW = (0.10, 0.14, 0.22)
GREY_TEXT = (0.52, 0.56, 0.63)
LIGHT = (0.965, 0.972, 0.982)


def surface(name):
    w, h = cat.SIZES[name]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    cr = cairo.Context(s)
    cr.set_antialias(cairo.ANTIALIAS_BEST)
    return s, cr


def save(s, out, name):
    write_rgba_png(s, out / name)


def write_rgba_png(s, path):
    """Always an 8-bit RGBA PNG (cairo itself drops the alpha channel of opaque pictures).
    Cairo keeps premultiplied BGRA; PNG wants straight RGBA."""
    s.flush()
    w, h, stride = s.get_width(), s.get_height(), s.get_stride()
    data = bytes(s.get_data())
    rows = []
    for y in range(h):
        row = bytearray(b"\0")  # filter type 0
        line = data[y * stride : y * stride + 4 * w]
        px = bytearray(4 * w)
        b, g, r, a = line[0::4], line[1::4], line[2::4], line[3::4]
        for i in range(w):
            alpha = a[i]
            if alpha in (0, 255):
                px[4 * i : 4 * i + 4] = bytes((r[i], g[i], b[i], alpha))
            else:
                px[4 * i : 4 * i + 4] = bytes((min(255, (r[i] * 255 + alpha // 2) // alpha),
                                              min(255, (g[i] * 255 + alpha // 2) // alpha),
                                              min(255, (b[i] * 255 + alpha // 2) // alpha), alpha))
        row += px
        rows.append(bytes(row))

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rounded_rect(cr, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def soft_shadow(cr, shape, spread, alpha, offset=(0.0, 0.0), steps=14):
    """A blurred shadow around `shape` (a function adding a path): the shape filled, then
    stroked ever wider at falling opacity."""
    cr.save()
    cr.translate(*offset)
    for i in range(steps, 0, -1):
        shape(cr)
        cr.set_source_rgba(*SHADOW, alpha * (1.0 - i / (steps + 1)) / steps * 2.0)
        cr.set_line_width(2.0 * spread * i / steps)
        cr.stroke()
    cr.restore()


def inner_shadow(cr, shape, depth, alpha, steps=10):
    """A sunken edge inside `shape`: strokes clipped to the shape, darkest at the rim."""
    cr.save()
    shape(cr)
    cr.clip()
    for i in range(steps, 0, -1):
        shape(cr)
        cr.set_source_rgba(*SHADOW, alpha / steps)
        cr.set_line_width(2.0 * depth * i / steps)
        cr.stroke()
    cr.restore()


def text(cr, words, x, y, size, colour, bold=False, alpha=1.0, spacing=0.0):
    """Words centred on (x, y)."""
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    width = sum(cr.text_extents(c).x_advance for c in words) + spacing * (len(words) - 1)
    ext = cr.text_extents(words)
    cx = x - width / 2
    cy = y - (ext.height / 2 + ext.y_bearing)
    cr.set_source_rgba(*colour, alpha)
    for c in words:
        cr.move_to(cx, cy)
        cr.show_text(c)
        cx += cr.text_extents(c).x_advance + spacing
    return width


def raised_disc(cr, c, r, spread, alpha, drop, bottom):
    """A light disc centred at (c, c) with a soft shadow below it, white at the top shading to
    `bottom` at the foot."""
    disc = lambda q: q.arc(c, c, r, 0, 2 * math.pi)
    soft_shadow(cr, disc, spread, alpha, offset=(0, drop))
    g = cairo.LinearGradient(0, c - r, 0, c + r)
    g.add_color_stop_rgb(0, 1, 1, 1)
    g.add_color_stop_rgb(1, *bottom)
    disc(cr)
    cr.set_source(g)
    cr.fill()


def strip_gradient(y0, y1):
    """Pale blue at the top to dark navy at the bottom."""
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgb(0.0, *cat.PALE_BLUE)
    g.add_color_stop_rgb(0.55, 0.36, 0.52, 0.76)
    g.add_color_stop_rgb(1.0, *cat.NAVY)
    return g


def colour_along(t):
    """The arc colour at t (0: pale blue end, 1: dark navy end)."""
    stops = [(0.0, cat.PALE_BLUE), (0.55, (0.36, 0.52, 0.76)), (1.0, cat.NAVY)]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            u = (t - t0) / (t1 - t0)
            return tuple(a + (b - a) * u for a, b in zip(c0, c1))
    return stops[-1][1]


def gradient_arc(cr, cx, cy, r0, r1, a0, a1, reverse=False, pieces=720):
    """An annular sector from angle a0 to a1 (radians, cairo's convention) whose colour runs
    along the sweep; drawn as thin overlapping slices."""
    for i in range(pieces):
        u0, u1 = i / pieces, min(1.0, (i + 1.6) / pieces)
        b0, b1 = a0 + (a1 - a0) * u0, a0 + (a1 - a0) * u1
        cr.new_path()
        cr.arc(cx, cy, r1, min(b0, b1), max(b0, b1))
        cr.arc_negative(cx, cy, r0, max(b0, b1), min(b0, b1))
        cr.close_path()
        cr.set_source_rgb(*colour_along(1.0 - u0 if reverse else u0))
        cr.fill()


def clock_to_cairo(angle):
    """The editor's angles (0 at twelve o'clock, clockwise) to cairo's (0 at three o'clock)."""
    return angle - math.pi / 2


# ---------------------------------------------------------------------------------------------
def background(out):
    s, cr = surface("background.png")
    w, h = cat.SIZES["background.png"]
    xy, ln = cat.background_xy, cat.background_length
    cr.set_source_rgb(*WHITE)
    cr.paint()

    # The panel, inset from the window's edge, with a soft shadow.
    px, py = xy(6, 6)
    pw, ph = ln(708), ln(468)
    panel = lambda c: rounded_rect(c, px, py, pw, ph, ln(14))
    soft_shadow(cr, panel, ln(6), 0.35, offset=(0, ln(1.5)))
    panel(cr)
    cr.set_source_rgb(*cat.PANEL)
    cr.fill()

    # Product title in gold.
    tx, ty = xy(360, 44)
    text(cr, "BREVANE", tx, ty, ln(24), cat.GOLD, bold=True, spacing=ln(5))
    tx, ty = xy(360, 64)
    text(cr, "STEREO WIDENER", tx, ty, ln(8), GREY_TEXT, spacing=ln(2.2))

    # The two meter troughs under the strips (the trough colour itself is the panel colour).
    ox, oy = cat.IO_PANEL
    for left in (cat.METER_STRIPS_X[0], cat.METER_STRIPS_X[2]):
        x0, y0 = xy(ox + left - 5, oy + cat.METER_TOP - 7)
        tw, th = ln(4 + 6 + 4 + 10), ln(cat.METER_HEIGHT + 14)
        trough = lambda c, x0=x0, y0=y0, tw=tw, th=th: rounded_rect(c, x0, y0, tw, th, tw / 2)
        trough(cr)
        cr.set_source_rgb(*cat.PANEL)
        cr.fill()
        inner_shadow(cr, trough, ln(3), 0.35)
        trough(cr)
        cr.set_source_rgba(1, 1, 1, 0.9)
        cr.set_line_width(ln(0.6))
        cr.stroke()
    # Scale ticks beside the input trough: 0 dB at the top, -60 at the bottom.
    for i in range(7):
        y = oy + cat.METER_TOP + cat.METER_HEIGHT * i / 6
        for x in (ox + 17, ox + 119):
            x0, y0 = xy(x, y)
            cr.rectangle(x0, y0 - ln(0.4), ln(4), ln(0.8))
            cr.set_source_rgba(*GREY_TEXT, 0.7)
            cr.fill()

    # Fixed labels: IN, OUT under the troughs; Mono and Wide beside the width knob; HF, HM, LM,
    # LF beside the width-EQ band.
    for label, x in (("IN", ox + 31), ("OUT", ox + 108)):
        lx, ly = xy(x, oy + 368)
        text(cr, label, lx, ly, ln(12), cat.TEXT, bold=True, spacing=ln(1))
    kx, ky, side = cat.WIDTH_KNOB
    cx, cy = kx + side / 2, ky + side / 2
    for label, angle in (("Mono", cat.WIDTH_START_DEG), ("Wide", cat.WIDTH_END_DEG)):
        a = math.radians(angle)
        lx, ly = xy(cx + 150 * math.sin(a), cy - 150 * math.cos(a))
        text(cr, label, lx, ly, ln(12), cat.TEXT)
    ex, ey = cat.EQ_SLIDER
    for label, value in (("LF", 1), ("LM", 2), ("HM", 3), ("HF", 4)):
        angle = cat.EQ_START_RAD + (value - 1) / 3 * (cat.EQ_END_RAD - cat.EQ_START_RAD)
        r = cat.EQ_RADII[1] + 20
        px_ = ex + r * math.cos(angle - math.pi / 2) + cat.EQ_CENTRE[0]
        py_ = ey + r * math.sin(angle - math.pi / 2) + cat.EQ_CENTRE[1]
        lx, ly = xy(px_, py_)
        text(cr, label, lx, ly, ln(11), cat.TEXT, bold=True)
    lx, ly = xy(ex + 102, ey + 342)
    text(cr, "WIDTH EQ", lx, ly, ln(9), GREY_TEXT, spacing=ln(1.5))
    save(s, out, "background.png")


def io_bar(out):
    s, cr = surface("IO_bar.png")
    w, h = cat.SIZES["IO_bar.png"]
    cr.rectangle(0, 0, w, h)
    cr.set_source(strip_gradient(0, h))
    cr.fill()
    save(s, out, "IO_bar.png")


def io_icon(out):
    s, cr = surface("IO_icon.png")
    w, h = cat.SIZES["IO_icon.png"]
    c, r = w / 2, w / 2 - 22
    raised_disc(cr, c, r, 14, 0.45, 5, (0.90, 0.92, 0.95))
    cr.arc(c, c, r - 5, 0, 2 * math.pi)
    cr.set_source_rgba(*cat.NAVY, 0.18)
    cr.set_line_width(4)
    cr.stroke()
    save(s, out, "IO_icon.png")


def link_button(out, name, on):
    s, cr = surface(name)
    w, h = cat.SIZES[name]
    m = 10
    pill = lambda k: rounded_rect(k, m, m, w - 2 * m, h - 2 * m, (w - 2 * m) / 2)
    soft_shadow(cr, pill, 8, 0.35 if on else 0.25, offset=(0, 3))
    pill(cr)
    if on:
        g = cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgb(0, 0.20, 0.27, 0.39)
        g.add_color_stop_rgb(1, *cat.NAVY)
        cr.set_source(g)
    else:
        cr.set_source_rgb(*LIGHT)
    cr.fill()
    colour = cat.GOLD if on else GREY_TEXT
    cx = w / 2
    for direction in (-1, 1):  # one arrow up, one down: raising one gain lowers the other
        cy = h / 2 + direction * h * 0.2
        tip = cy + direction * h * 0.12
        cr.move_to(cx, cy - direction * h * 0.1)
        cr.line_to(cx, tip)
        cr.set_source_rgb(*colour)
        cr.set_line_width(w * 0.09)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.stroke()
        cr.move_to(cx - w * 0.2, tip - direction * w * 0.2)
        cr.line_to(cx, tip + direction * w * 0.02)
        cr.line_to(cx + w * 0.2, tip - direction * w * 0.2)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.stroke()
    save(s, out, name)


def width_ring(out):
    s, cr = surface("Wdith_circle1.png")
    w, _ = cat.SIZES["Wdith_circle1.png"]
    k = w / 271.0  # picture pixels per knob pixel
    c = w / 2
    disc = lambda q: q.arc(c, c, 132 * k, 0, 2 * math.pi)
    soft_shadow(cr, disc, 3 * k, 0.35, offset=(0, 1.2 * k))
    disc(cr)
    g = cairo.LinearGradient(0, 0, 0, w)
    g.add_color_stop_rgb(0, 0.985, 0.99, 1.0)
    g.add_color_stop_rgb(1, 0.91, 0.93, 0.96)
    cr.set_source(g)
    cr.fill()
    # The trough, in the panel colour, with a sunken rim; the arc runs inside it.
    r0, r1 = cat.WIDTH_RING_RADII
    trough = lambda q: (q.new_path(), q.arc(c, c, (r1 + 4) * k, 0, 2 * math.pi),
                        q.arc_negative(c, c, (r0 - 4) * k, 2 * math.pi, 0), q.close_path())
    trough(cr)
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    cr.set_source_rgb(*cat.PANEL)
    cr.fill()
    for radius, inward in (((r1 + 4) * k, -1), ((r0 - 4) * k, 1)):
        for i in range(8):
            cr.arc(c, c, radius + inward * i * k * 0.45, 0, 2 * math.pi)
            cr.set_source_rgba(*SHADOW, 0.05)
            cr.set_line_width(k * 0.9)
            cr.stroke()
    a0 = clock_to_cairo(math.radians(cat.WIDTH_START_DEG))
    a1 = clock_to_cairo(math.radians(cat.WIDTH_END_DEG))
    gradient_arc(cr, c, c, r0 * k, r1 * k, a0, a1, reverse=False)
    save(s, out, "Wdith_circle1.png")


def width_cap(out):
    s, cr = surface("Width_circle2.png")
    w, _ = cat.SIZES["Width_circle2.png"]
    c, r = w / 2, w / 2 - 30
    raised_disc(cr, c, r, 24, 0.4, 8, (0.90, 0.92, 0.955))
    cr.arc(c, c, r - 10, 0, 2 * math.pi)
    cr.set_source_rgba(1, 1, 1, 0.8)
    cr.set_line_width(6)
    cr.stroke()
    text(cr, "WIDTH", c, c - 40, 92, cat.TEXT, bold=True, spacing=14)
    # A small marker under the word, as on a hardware cap.
    rounded_rect(cr, c - 60, c + 60, 120, 14, 7)
    cr.set_source_rgb(*cat.GOLD)
    cr.fill()
    save(s, out, "Width_circle2.png")


def eq_arc(out):
    s, cr = surface("EQ_arc.png")
    W, H = cat.SIZES["EQ_arc.png"]
    # The picture is drawn with fillDestination into EQ_PICTURE_RECT: halved, then scaled to cover
    # the rectangle, centred. Map slider coordinates to picture pixels the same way.
    rx, ry, rw, rh = cat.EQ_PICTURE_RECT
    half_w, half_h = W // 2, H // 2
    scale = max(rw / half_w, rh / half_h)
    dx = rx + (rw - half_w * scale) / 2
    dy = ry + (rh - half_h * scale) / 2
    to_px = lambda x, y: ((x - dx) / scale * 2, (y - dy) / scale * 2)
    k = 2 / scale
    cx, cy = to_px(*cat.EQ_CENTRE)
    r0, r1 = cat.EQ_RADII
    a_lo = clock_to_cairo(cat.EQ_START_RAD)  # lower end (LF)
    a_hi = clock_to_cairo(cat.EQ_END_RAD)    # upper end (HF)
    # Trough: the band's sector, a little wider, with round ends and a sunken rim.
    pad = 6.0
    mid = (r0 + r1) / 2 * k
    cap = ((r1 - r0) / 2 + pad) * k

    def trough(q):
        q.new_path()
        q.arc(cx, cy, (r1 + pad) * k, a_hi, a_lo)
        q.arc(cx + mid * math.cos(a_lo), cy + mid * math.sin(a_lo), cap, a_lo, a_lo + math.pi)
        q.arc_negative(cx, cy, (r0 - pad) * k, a_lo, a_hi)
        q.arc(cx + mid * math.cos(a_hi), cy + mid * math.sin(a_hi), cap, a_hi + math.pi, a_hi + 2 * math.pi)
        q.close_path()

    soft_shadow(cr, trough, 2 * k, 0.25, offset=(0, k))
    trough(cr)
    cr.set_source_rgb(*cat.PANEL)
    cr.fill()
    inner_shadow(cr, trough, 3 * k, 0.35)
    # The complete gradient: pale blue at the top end, dark navy at the bottom end.
    gradient_arc(cr, cx, cy, r0 * k, r1 * k, a_hi, a_lo, reverse=False)
    save(s, out, "EQ_arc.png")


def eq_button(out, name, on):
    s, cr = surface(name)
    w, _ = cat.SIZES[name]
    c = w / 2
    if on:  # sunken: dark rim inside, pressed face, gold letters
        r = w / 2 - 18
        disc = lambda q: q.arc(c, c, r, 0, 2 * math.pi)
        disc(cr)
        cr.set_source_rgb(0.86, 0.89, 0.93)
        cr.fill()
        inner_shadow(cr, disc, 16, 0.55)
        text(cr, "EQ", c, c, 62, cat.NAVY, bold=True, spacing=4)
        cr.arc(c, c + 64, 6, 0, 2 * math.pi)
        cr.set_source_rgb(*cat.GOLD)
        cr.fill()
    else:  # raised: shadow outside, a ring, grey letters
        r = w / 2 - 22
        raised_disc(cr, c, r, 14, 0.45, 5, (0.89, 0.91, 0.95))
        cr.arc(c, c, r - 12, 0, 2 * math.pi)
        cr.set_source_rgba(*cat.NAVY, 0.25)
        cr.set_line_width(4)
        cr.stroke()
        text(cr, "EQ", c, c, 56, GREY_TEXT, bold=True, spacing=4)
    save(s, out, name)


def logo(cr, cx, cy, height, glow):
    """The maker's lettering in gold with a soft glow of `glow` pixels."""
    size = height * 0.62
    for i in range(10, 0, -1):
        cr.save()
        text(cr, "KESTRUNE", cx, cy, size, cat.GOLD, bold=True, alpha=0.022, spacing=size * 0.18)
        cr.restore()
        for dx, dy in ((i, 0), (-i, 0), (0, i), (0, -i)):
            cr.save()
            cr.translate(dx * glow / 10, dy * glow / 10)
            text(cr, "KESTRUNE", cx, cy, size, cat.GOLD, bold=True, alpha=0.012, spacing=size * 0.18)
            cr.restore()
    text(cr, "KESTRUNE", cx, cy, size, cat.GOLD, bold=True, spacing=size * 0.18)


def kestrune_logo(out, name, glow):
    s, cr = surface(name)
    w, h = cat.SIZES[name]
    logo(cr, w / 2, h / 2, 123 * 0.95, glow)
    save(s, out, name)


def pill_button(out, name, words, pressed, triangle=False):
    s, cr = surface(name)
    w, h = cat.SIZES[name]
    if pressed:  # the pill alone, filling the picture
        pill = lambda q: rounded_rect(q, 0, 0, w, h, h / 2)
        pill(cr)
        cr.set_source_rgb(0.86, 0.89, 0.93)
        cr.fill()
        inner_shadow(cr, pill, 5, 0.3)
        size = h * 0.62
    else:  # a light pill with a soft shadow around it
        m = 18
        pill = lambda q: rounded_rect(q, m, m, w - 2 * m, h - 2 * m, (h - 2 * m) / 2)
        soft_shadow(cr, pill, 14, 0.4, offset=(0, 4))
        pill(cr)
        cr.set_source_rgb(*LIGHT)
        cr.fill()
        size = (h - 2 * m) * 0.42
    shift = -size * 0.35 if triangle else 0
    text(cr, words, w / 2 + shift, h / 2, size, cat.TEXT, bold=True)
    if triangle:
        tx = w / 2 + size * 2.05
        cr.move_to(tx - size * 0.28, h / 2 - size * 0.15)
        cr.line_to(tx + size * 0.28, h / 2 - size * 0.15)
        cr.line_to(tx, h / 2 + size * 0.2)
        cr.close_path()
        cr.set_source_rgb(*cat.TEXT)
        cr.fill()
    save(s, out, name)


def bypass_cover(out):
    s, cr = surface("BypassCover.png")
    w, h = cat.SIZES["BypassCover.png"]
    k = w / 720
    cr.set_source_rgba(0x25 / 255, 0x2F / 255, 0x41 / 255, 204 / 255)
    cr.set_operator(cairo.OPERATOR_SOURCE)
    cr.paint()
    cr.set_operator(cairo.OPERATOR_OVER)
    text(cr, "BYPASSED", w / 2, h / 2 - 14 * k, 46 * k, WHITE, bold=True, spacing=10 * k)
    text(cr, "Click anywhere to continue", w / 2, h / 2 + 30 * k, 14 * k, WHITE, alpha=0.85)
    logo(cr, 617 * k, 458 * k, 30 * k * 0.95, 3 * k)
    save(s, out, "BypassCover.png")


def info_panel(out):
    s, cr = surface("InfoBg.png")
    w, h = cat.SIZES["InfoBg.png"]
    k = w / 269.5
    rounded_rect(cr, 0, 0, w, h, 14 * k)
    cr.set_source_rgba(*cat.NAVY, 0.95)
    cr.fill()
    rounded_rect(cr, 2 * k, 2 * k, w - 4 * k, h - 4 * k, 12 * k)
    cr.set_source_rgba(1, 1, 1, 0.08)
    cr.set_line_width(1.2 * k)
    cr.stroke()
    text(cr, "BREVANE", w / 2, 42 * k, 26 * k, cat.GOLD, bold=True, spacing=5 * k)
    text(cr, "Stereo widener", w / 2, 68 * k, 10 * k, WHITE, alpha=0.7, spacing=1 * k)
    # The Manual link, exactly under the link area (113, 118, 45, 12) of the panel.
    lx, ly, lw, lh = cat.MANUAL_LINK
    text(cr, "Manual", (lx + lw / 2) * k, (ly + lh / 2 - 0.5) * k, 10 * k, cat.PALE_BLUE, bold=True)
    cr.rectangle((lx + 1) * k, (ly + lh - 1.2) * k, (lw - 2) * k, 0.9 * k)
    cr.set_source_rgb(*cat.PALE_BLUE)
    cr.fill()
    text(cr, "Version 1.0.0", w / 2, 142 * k, 9 * k, WHITE, alpha=0.6)
    logo(cr, w / 2, 162 * k, 16 * k, 1.5 * k)
    save(s, out, "InfoBg.png")


def scope_face(out):
    """The goniometer's screen: a dark rounded square, the mid axis upright and the two channels'
    diagonals faint, L, M and R at their ends."""
    s, cr = surface("scope.png")
    w, h = cat.SIZES["scope.png"]
    k = w / 72
    screen = lambda q: rounded_rect(q, 2 * k, 2 * k, w - 4 * k, h - 4 * k, 8 * k)
    soft_shadow(cr, screen, 2.5 * k, 0.35, offset=(0, 1 * k))
    screen(cr)
    cr.set_source_rgb(*cat.NAVY)
    cr.fill()
    inner_shadow(cr, screen, 3 * k, 0.45)
    c, r = w / 2, w / 2 - 9 * k
    cr.set_line_width(0.7 * k)
    cr.set_source_rgba(*cat.PALE_BLUE, 0.28)
    cr.move_to(c, c - r)
    cr.line_to(c, c + r)
    cr.stroke()
    d = r * 0.7071
    for sx in (-1, 1):
        cr.move_to(c, c)
        cr.line_to(c + sx * d, c - d)
        cr.stroke()
    cr.set_source_rgba(*cat.PALE_BLUE, 0.14)
    cr.move_to(c - r, c)
    cr.line_to(c + r, c)
    cr.stroke()
    for words, x, y in (("L", c - d - 2.5 * k, c - d - 1.5 * k), ("M", c, c - r - 2.5 * k), ("R", c + d + 2.5 * k, c - d - 1.5 * k)):
        text(cr, words, x, y, 5.5 * k, cat.PALE_BLUE, bold=True, alpha=0.7)
    save(s, out, "scope.png")


def correlation_scale(out):
    """The correlation meter's scale: its caption, a trough from -1 to +1 with a mark at 0, and
    the three values under it."""
    s, cr = surface("corr_scale.png")
    w, h = cat.SIZES["corr_scale.png"]
    k = w / 112
    tx, ty, tw, th = (v * k for v in cat.CORR_TROUGH)
    # Caption and values at 8 pixels in the label navy: readable at 100 % on the light panel.
    text(cr, "CORRELATION", w / 2, 7 * k, 8 * k, cat.TEXT, alpha=0.8, spacing=0.8 * k)
    trough = lambda q: rounded_rect(q, tx, ty, tw, th, th / 2)
    trough(cr)
    cr.set_source_rgb(0.86, 0.89, 0.93)
    cr.fill()
    inner_shadow(cr, trough, 1.5 * k, 0.35)
    cr.set_source_rgba(*cat.TEXT, 0.45)
    cr.set_line_width(0.8 * k)
    for x in (tx + th / 2, tx + tw / 2, tx + tw - th / 2):
        cr.move_to(x, ty + th + 1.5 * k)
        cr.line_to(x, ty + th + 4 * k)
        cr.stroke()
    for words, x in (("-1", tx + th / 2), ("0", tx + tw / 2), ("+1", tx + tw - th / 2)):
        text(cr, words, x, ty + th + 11 * k, 8 * k, cat.TEXT, bold=True)
    save(s, out, "corr_scale.png")


def toggle_pill(out, name, words, on):
    """A small pill switch: light with a soft shadow while off, gold while on (so a listening aid
    that is on cannot be missed)."""
    s, cr = surface(name)
    w, h = cat.SIZES[name]
    m = 18
    pill = lambda q: rounded_rect(q, m, m, w - 2 * m, h - 2 * m, (h - 2 * m) / 2)
    soft_shadow(cr, pill, 12, 0.4 if not on else 0.5, offset=(0, 3))
    pill(cr)
    cr.set_source_rgb(*(cat.GOLD if on else LIGHT))
    cr.fill()
    if on:
        inner_shadow(cr, pill, 5, 0.25)
    text(cr, words, w / 2, h / 2, (h - 2 * m) * 0.46, WHITE if on else cat.TEXT, bold=True)
    save(s, out, name)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    background(out)
    io_bar(out)
    io_icon(out)
    link_button(out, "IO_link_on.png", True)
    link_button(out, "IO_link_off.png", False)
    width_ring(out)
    width_cap(out)
    eq_arc(out)
    eq_button(out, "EQ_btn_on.png", True)
    eq_button(out, "EQ_btn_off.png", False)
    bypass_cover(out)
    pill_button(out, "bypass1.png", "Bypass", False)
    pill_button(out, "bypass_down1.png", "Bypass", True)
    pill_button(out, "presetBtn1.png", "Presets", False, triangle=True)
    pill_button(out, "presetBtn_down1.png", "Presets", True, triangle=True)
    kestrune_logo(out, "Kestrune_logo.png", 3.0)
    kestrune_logo(out, "Kestrune_logo_down.png", 9.0)
    info_panel(out)
    scope_face(out)
    correlation_scale(out)
    toggle_pill(out, "mono_off.png", "Mono", False)
    toggle_pill(out, "mono_on.png", "Mono", True)
    toggle_pill(out, "match_off.png", "Match", False)
    toggle_pill(out, "match_on.png", "Match", True)
    for name, (w, h) in cat.SIZES.items():
        s = cairo.ImageSurface.create_from_png(str(out / name))
        assert (s.get_width(), s.get_height()) == (w, h), name
    print(f"wrote {len(cat.SIZES)} pictures to {out}")


if __name__ == "__main__":
    main()
