#!/usr/bin/env python3
"""Composes the editor window (720 x 480 logical pixels) from the pictures the way the editor draws
them (each picture scaled from its full resolution to cover its rectangle, with fill-destination),
with the controls at their defaults, and saves previews at scale 1: the plain window, the bypass
cover, the open information panel and the open preset menu; and the plain window at scale 2
(1440 x 960, preview-window@2x.png), what a high-density screen or a 200 % zoom shows.
Usage: preview.py PICTURE_DIR OUT_DIR"""
import math
import sys
from pathlib import Path

import cairo

import catalogue as cat
import generate as gen

def load(folder, name):
    return cairo.ImageSurface.create_from_png(str(folder / name))


def draw_within(cr, image, x, y, w, h):
    """juce::Graphics::drawImageWithin with fillDestination: scale to cover the rectangle,
    centred, excess clipped."""
    iw, ih = image.get_width(), image.get_height()
    s = max(w / iw, h / ih)
    cr.save()
    cr.rectangle(x, y, w, h)
    cr.clip()
    cr.translate(x + (w - iw * s) / 2, y + (h - ih * s) / 2)
    cr.scale(s, s)
    cr.set_source_surface(image, 0, 0)
    cr.get_source().set_filter(cairo.FILTER_BEST)
    cr.paint()
    cr.restore()


def display(image):
    return image.get_width() // 2 // 2, image.get_height() // 2 // 2


def juce_text(cr, words, x, y, w, h, height, colour, alpha=1.0, bold=False, centred=True):
    """Graphics::drawText of the editor in a font of this height (the typeface's ascent plus
    descent, 1.164 em for DejaVu Sans), centred or left-aligned in (x, y, w, h)."""
    cr.select_font_face(gen.FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(height / 1.164)
    advance = cr.text_extents(words).x_advance
    cr.move_to(x + (w - advance) / 2 if centred else x, y + (h - height) / 2 + 0.7974 * height)
    cr.set_source_rgba(*colour, alpha)
    cr.show_text(words)


def zoom_row(cr, left, top, current=0):
    """The zoom row of the information panel (ZoomChoice): "Zoom" and the four sizes."""
    juce_text(cr, "Zoom", left, top, 36, 16, 11, (1, 1, 1), alpha=0.6, centred=False)
    for i, words in enumerate(("100 %", "125 %", "150 %", "200 %")):
        x = left + 40 + 44 * i
        if i == current:
            gen.rounded_rect(cr, x, top, 40, 16, 8)
            cr.set_source_rgb(*cat.PALE_BLUE)
            cr.fill()
            juce_text(cr, words, x, top, 40, 16, 11, cat.NAVY, bold=True)
        else:
            juce_text(cr, words, x, top, 40, 16, 11, (1, 1, 1), alpha=0.7)


def bar_cover(cr, x, y, length):
    cr.new_path()
    cr.arc(x + 2, y + 1, 2, math.pi, 2 * math.pi)
    cr.line_to(x + 4, y + length)
    cr.arc_negative(x + 2, y + length, 2, 0, math.pi)
    cr.close_path()
    cr.set_source_rgb(*cat.PANEL)
    cr.fill()


def compare_pills(cr):
    """The A/B compare beside the Presets button (editor/CompareSegment.cpp): a light pill with A
    (in use, filled navy) and B, and a small pill A->B that copies A onto B."""
    x, y = cat.COMPARE[0], cat.COMPARE[1]
    for px, pw in ((x + 4, 58), (x + 70, 40)):
        pill = lambda q, px=px, pw=pw: gen.rounded_rect(q, px, y + 5, pw, 24, 12)
        gen.soft_shadow(cr, pill, 5, 0.23, offset=(0, 2))
        pill(cr)
        cr.set_source_rgb(*gen.LIGHT)
        cr.fill()
    gen.rounded_rect(cr, x + 6, y + 7, 25, 20, 10)
    cr.set_source_rgb(*cat.TEXT)
    cr.fill()
    gen.text(cr, "A", x + 4 + 14.5, y + 17, 9.7, (1, 1, 1), bold=True)
    gen.text(cr, "B", x + 4 + 43.5, y + 17, 9.7, cat.TEXT, bold=True, alpha=0.75)
    gen.text(cr, "A\u2192B", x + 90, y + 17, 8.5, cat.TEXT, bold=True, alpha=0.8)


def window(pictures, scale=1, bypass=False, info=False, presets=False):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 720 * scale, 480 * scale)
    cr = cairo.Context(s)
    cr.scale(scale, scale)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    p = lambda name: load(pictures, name)
    draw_within(cr, p("background.png"), 0, 0, 720, 480)

    # Input/output panel: strips, covers (input -12 dB, output -9 dB), thumbs at 0 dB, link off.
    ox, oy = cat.IO_PANEL
    strip = p("IO_bar.png")
    for i, x in enumerate(cat.METER_STRIPS_X):
        draw_within(cr, strip, ox + x, oy + 40, 4, 306)
        level = (-12.0, -13.5, -9.0, -10.0)[i]
        bar_cover(cr, ox + x, oy + 40, level * -309 / 60)
    thumb = p("IO_icon.png")
    for sx in (4, 82):
        bottom, top = 323 - 50, -5
        ty = int(bottom + (top - bottom) * 0.5)
        x, y = ox + sx + 26 - 28, oy + 33 + ty
        draw_within(cr, thumb, x, y, 56, 56)
        gen.text(cr, "0.0", x + 28, y + 28, 13, cat.TEXT)
    link = p("IO_link_off.png")
    w, h = display(link)
    draw_within(cr, link, ox + 53 + 35 // 2 - w // 2, oy + 160 + 47 // 2 - h // 2, w, h)

    # Width knob at Width 0: the cover hides the arc from the middle of the sweep to its end.
    kx, ky, side = cat.WIDTH_KNOB
    draw_within(cr, p("Wdith_circle1.png"), kx, ky, side, side)
    start, end = math.radians(cat.WIDTH_START_DEG), math.radians(cat.WIDTH_END_DEG)
    angle = start + 0.5 * (end - start)
    c = side / 2
    r0, r1 = cat.WIDTH_RING_RADII
    cr.new_path()
    cr.arc(kx + c, ky + c, r1 + 0.5, gen.clock_to_cairo(angle), gen.clock_to_cairo(end) + 0.01)
    cr.arc_negative(kx + c, ky + c, r0 - 0.5, gen.clock_to_cairo(end) + 0.01, gen.clock_to_cairo(angle))
    cr.close_path()
    cr.set_source_rgb(*cat.PANEL)
    cr.fill()
    draw_within(cr, p("Width_circle2.png"), kx + 33, ky + 34, 204, 204)

    # Width EQ at 3 (switch on): the band filled from LF up to the value.
    ex, ey = cat.EQ_SLIDER
    rx, ry, rw, rh = cat.EQ_PICTURE_RECT
    draw_within(cr, p("EQ_arc.png"), ex + rx, ey + ry, rw, rh)
    value = cat.EQ_START_RAD + (2 / 3) * (cat.EQ_END_RAD - cat.EQ_START_RAD)
    ccx, ccy = ex + cat.EQ_CENTRE[0], ey + cat.EQ_CENTRE[1]
    a0, a1 = gen.clock_to_cairo(cat.EQ_END_RAD), gen.clock_to_cairo(value + 0.018)
    cr.new_path()
    cr.arc(ccx, ccy, cat.EQ_RADII[1], a0, a1)
    cr.arc_negative(ccx, ccy, cat.EQ_RADII[0], a1, a0)
    cr.close_path()
    cr.set_source_rgb(*cat.PANEL)
    cr.fill()
    button = p("EQ_btn_on.png")
    w, h = display(button)
    draw_within(cr, button, ex + 5 + 32 - w // 2, ey + 310 + 32 - h // 2, w, h)

    # Buttons and logo.
    for name, (bx, by) in (("presetBtn1.png", (66, 23)), ("bypass1.png", (533, 23))):
        image = p(name)
        w, h = display(image)
        bw, bh = (84, 44) if name.startswith("preset") else (86, 44)
        draw_within(cr, image, bx + bw // 2 - w // 2, by + bh // 2 - h // 2, w, h)
    logo = p("Kestrune_logo.png")
    w, h = display(logo)
    draw_within(cr, logo, 522 + 190 // 2 - w // 2, 443 + 30 // 2 - h // 2, w, h)

    # The stereo image row at rest: both switches off, the screen and the scale empty.
    for name, (bx, by, bw, bh) in (("mono_off.png", cat.MONO_BUTTON), ("match_off.png", cat.MATCH_BUTTON),
                                   ("scope.png", cat.SCOPE), ("corr_scale.png", cat.CORRELATION)):
        draw_within(cr, p(name), bx, by, bw, bh)

    compare_pills(cr)

    if presets:
        mx, my = 79, 55  # where a click on the button's upper part opens it
        # As wide as its longest entry in the window's typeface ("Extremely Wide"), as the editor
        # makes it (PresetCustomComponent::widthFor): 108 pixels. Shown after a first change in the
        # window, so Undo is offered below a second line.
        mw = 108
        gen.rounded_rect(cr, mx, my, mw, 207, 7.5)
        cr.set_source_rgba(0x25 / 255, 0x30 / 255, 0x41 / 255, 0.8)
        cr.fill()
        cr.set_source_rgba(1, 1, 1, 0.25)
        for line_top in (my + 7 + 125, my + 7 + 125 + 9 + 25):
            cr.rectangle(mx + 4, line_top + 4, mw - 8, 1)
            cr.fill()
        entries = ("Default", "Magically Wide", "Super Wide", "Extremely Wide", "More Color", "Save preset...", "Undo")
        for i, name in enumerate(entries):
            top = my + 7 + 25 * i + (9 if i >= 5 else 0) + (9 if i >= 6 else 0)
            colour = (1, 1, 1)
            if i == 2:
                gen.rounded_rect(cr, mx + 4, top + 2.5, mw - 8, 20, 4)
                cr.set_source_rgb(0xC8 / 255, 0xCB / 255, 0xD0 / 255)
                cr.fill()
                colour = (0x35 / 255, 0x40 / 255, 0x4F / 255)
            cr.save()
            cr.rectangle(mx, top, mw - 4, 25)
            cr.clip()
            cr.select_font_face(gen.FONT)
            cr.set_font_size(10.5)  # about JUCE's default typeface at a height of 13
            cr.move_to(mx + 7, top + 16.5)
            cr.set_source_rgb(*colour)
            cr.show_text(name)
            cr.restore()
    if info:
        panel = p("InfoBg.png")
        w, h = display(panel)
        draw_within(cr, panel, 720 // 2 - w // 2, 480 // 2 - h // 2, w, h)
        zoom_row(cr, 720 // 2 - 135 + cat.ZOOM_ROW[0], 480 // 2 - 90 + cat.ZOOM_ROW[1])
    if bypass:
        draw_within(cr, p("BypassCover.png"), 0, 0, 720, 480)
        image = p("bypass1.png")
        w, h = display(image)
        draw_within(cr, image, int(576 - w / 2), int(45 - h / 2), w, h)
    return s


def main():
    pictures = Path(sys.argv[1])
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    for name, options in (("window", {}), ("window@2x", {"scale": 2}), ("window-bypassed", {"bypass": True}),
                          ("window-information", {"info": True}), ("window-presets", {"presets": True})):
        window(pictures, **options).write_to_png(str(out / f"preview-{name}.png"))
    print(f"wrote previews to {out}")


if __name__ == "__main__":
    main()
