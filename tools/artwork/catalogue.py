"""The picture catalogue: file names, pixel sizes, and where each picture lands in the window.

Pictures are authored at four times their drawn size (halved when loaded, halved again when
drawn). Window coordinates are logical pixels of the 720 x 480 editor; each helper below turns
them into pixels of the picture concerned.
"""

# file name -> (width, height) in pixels
SIZES = {
    "background.png": (2892, 1932),
    "IO_bar.png": (16, 1226),
    "IO_icon.png": (226, 226),
    "IO_link_on.png": (146, 196),
    "IO_link_off.png": (130, 180),
    "Wdith_circle1.png": (1084, 1084),
    "Width_circle2.png": (817, 817),
    "EQ_arc.png": (2420, 2372),
    "EQ_btn_on.png": (290, 290),
    "EQ_btn_off.png": (258, 258),
    "BypassCover.png": (2880, 1920),
    "bypass1.png": (312, 146),
    "bypass_down1.png": (220, 54),
    "presetBtn1.png": (312, 146),
    "presetBtn_down1.png": (220, 54),
    "Kestrune_logo.png": (715, 123),
    "Kestrune_logo_down.png": (731, 139),
    "InfoBg.png": (1078, 720),
    "scope.png": (288, 288),
    "corr_scale.png": (448, 176),
    "mono_off.png": (264, 120),
    "mono_on.png": (264, 120),
    "match_off.png": (264, 120),
    "match_on.png": (264, 120),
}

PANEL = (0xDE / 255, 0xE4 / 255, 0xED / 255)   # window panel and trough colour 0xFFDEE4ED
NAVY = (0x25 / 255, 0x30 / 255, 0x41 / 255)    # dark navy #253041
GOLD = (0xC9 / 255, 0xA2 / 255, 0x4B / 255)
PALE_BLUE = (0xB9 / 255, 0xD2 / 255, 0xF0 / 255)
TEXT = (0x3B / 255, 0x4D / 255, 0x76 / 255)    # label text 0xFF3B4D76

# The background is drawn scaled to cover the window, centred: 2892 x 1932 halved to 1446 x 966,
# then scaled by max(720 / 1446, 480 / 966) and cropped. These map window pixels to its pixels.
_BG_SCALE = 1.0 / max(720 / 1446, 480 / 966) * 2.0
_BG_OFFSET_X = (2892 - 720 * _BG_SCALE) / 2.0
_BG_OFFSET_Y = (1932 - 480 * _BG_SCALE) / 2.0


def background_xy(x, y):
    return _BG_OFFSET_X + x * _BG_SCALE, _BG_OFFSET_Y + y * _BG_SCALE


def background_length(v):
    return v * _BG_SCALE


# Meter troughs: the input/output panel sits at (38, 57); the four 4 x 306 strips at x = 26, 32,
# 103, 109 and y = 40 of the panel.
IO_PANEL = (38, 57)
METER_STRIPS_X = (26, 32, 103, 109)
METER_TOP, METER_HEIGHT = 40, 306

# Width knob: panel at (360 - 155, 83), knob at (20, 20, 271, 271) in the panel; its arc sweeps
# from 212.4 to 510.3 degrees (clockwise from twelve o'clock).
WIDTH_KNOB = (205 + 20, 83 + 20, 271)
WIDTH_START_DEG, WIDTH_END_DEG = 212.4, 510.3
WIDTH_RING_RADII = (103.25, 121.75)

# Width-EQ band: slider at (540, 70); circle centre (-181.8, 170) in slider coordinates, radii
# 259 to 291, from the start angle 2.0483184 rad (lower end) to the end angle 1.0681415 rad.
EQ_SLIDER = (540, 70)
EQ_CENTRE = (-181.8, 170.0)
EQ_RADII = (259.0, 291.0)
EQ_START_RAD, EQ_END_RAD = 2.0483184, 1.0681415
EQ_PICTURE_RECT = (-477, -127, 602, 593)  # where EQ_arc.png is drawn, slider coordinates

# The stereo image row below the Width knob (window coordinates): the Mono check and Match
# Loudness pills, the goniometer's screen and the correlation scale; the scale's trough lies at
# CORR_TROUGH within its picture.
IMAGE_ROW = (240, 394, 276, 76)
MONO_BUTTON = (250, 398, 66, 30)
MATCH_BUTTON = (250, 432, 66, 30)
SCOPE = (324, 396, 72, 72)
CORRELATION = (404, 400, 112, 44)
CORR_TROUGH = (4, 16, 104, 8)
# The A/B compare segment in the window (editor/CompareSegment.h).
COMPARE = (156, 28, 114, 34)

# Information panel: the Manual link area in panel coordinates, and the zoom row's top left
# (drawn by the editor, 212 x 16, between the subtitle and the link).
MANUAL_LINK = (113, 118, 45, 12)
ZOOM_ROW = (29, 84)
