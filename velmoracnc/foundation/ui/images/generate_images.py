#!/usr/bin/env python3
"""Draws the program's pictures from images.table.

Every picture of the image repositories (icons, toolbar and menu pictures, jog pads with their hit masks, the busy
animation, kinematics sketches, flags, banner, about and splash pictures) is drawn here from one row of the table, so
that the pictures stay consistent and can be changed in one place. Pictures are written as SVG, except the jog pad
masks: those must carry exact colour values (the button number in the blue component), which an anti-aliased SVG
renderer cannot keep, so they are written as PNG with hard edges.

Usage: generate_images.py TABLE OUTDIR
Writes OUTDIR/<list>/<nnn>.svg|png, OUTDIR/manifest.json (lists, sizes, keys and files in table order) and
OUTDIR/files.txt (every file written, one per line, for the build's resource list).

Standard library only.
"""

import hashlib
import json
import math
import os
import re
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------------------------------
# Table reading.


class TableError(Exception):
    pass


class ImageList:
    def __init__(self, name, kind, width, height, count):
        self.name, self.kind, self.width, self.height, self.count = name, kind, width, height, count
        self.items = []  # (key, glyph, colour, label, options)


def parse_options(text):
    options = {}
    if text in ("", "-"):
        return options
    for part in text.split(","):
        if "=" in part:
            k, v = part.split("=", 1)
            options[k] = v
        else:
            options[part] = "1"
    return options


def read_table(path):
    lists = {}
    order = []
    derived = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            # "#" starts a comment at the start of a line, or as " # " after the columns: colours are "#rrggbb".
            line = re.sub(r"\s#\s.*$", "", raw.rstrip("\n")).strip()
            if not line or line.startswith("#"):
                continue
            cols = line.split()
            where = f"{path}:{number}"
            if cols[0] == "list":
                if len(cols) != 6:
                    raise TableError(f"{where}: list NAME KIND WIDTH HEIGHT COUNT")
                name, kind, w, h, count = cols[1], cols[2], int(cols[3]), int(cols[4]), cols[5]
                if kind not in ("svg", "png", "collection"):
                    raise TableError(f"{where}: unknown kind {kind}")
                lists[name] = ImageList(name, kind, w, h, None if count == "*" else int(count))
                order.append(name)
                continue
            if cols[0] == "derive":
                # derive NEW from OLD grey
                if len(cols) != 5 or cols[2] != "from" or cols[4] != "grey":
                    raise TableError(f"{where}: derive NEW from OLD grey")
                derived.append((cols[1], cols[3], where))
                continue
            if cols[0] not in lists:
                raise TableError(f"{where}: item of an undeclared list {cols[0]}")
            if len(cols) < 5:
                raise TableError(f"{where}: LIST KEY GLYPH COLOUR LABEL [OPTIONS]")
            key, glyph, colour, label = cols[1], cols[2], cols[3], cols[4]
            options = parse_options(cols[5] if len(cols) > 5 else "-")
            label = "" if label == "-" else label.replace("_", " ")
            if glyph not in GLYPHS and glyph not in SPECIAL:
                raise TableError(f"{where}: unknown glyph {glyph}")
            lists[cols[0]].items.append((key, glyph, colour, label, options))
    for new, old, where in derived:
        if old not in lists or new not in lists:
            raise TableError(f"{where}: derive names an undeclared list")
        lists[new].items = [(k, g, c, l, dict(o, state="disabled")) for (k, g, c, l, o) in lists[old].items]
    for name in order:
        lst = lists[name]
        if lst.count is not None and len(lst.items) != lst.count:
            raise TableError(f"{path}: list {name} has {len(lst.items)} items, {lst.count} declared")
        keys = [k for k, *_ in lst.items]
        if len(set(keys)) != len(keys):
            raise TableError(f"{path}: list {name} has repeated keys")
        # A png list is held in row order: its rows are numbered 0, 1, 2, ... in order, or all named, so that a key
        # never reads as another row's index.
        if lst.kind == "png":
            numbered = keys == [str(i) for i in range(len(keys))]
            if not numbered and any(k.isdigit() for k in keys):
                raise TableError(f"{path}: list {name} must number its items 0, 1, 2, ... in order or name them all")
    return [lists[n] for n in order]


# ---------------------------------------------------------------------------------------------------------------------
# Colours.

HEX = re.compile(r"#([0-9a-fA-F]{6})\b")


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def hexcolour(r, g, b):
    return "#%02x%02x%02x" % (max(0, min(255, int(r))), max(0, min(255, int(g))), max(0, min(255, int(b))))


def grey_of(colour):
    r, g, b = rgb(colour)
    luminance = 0.30 * r + 0.59 * g + 0.11 * b
    # Lighter and flatter than the original: a disabled picture must not draw the eye.
    v = 150 + (luminance / 255.0) * 90
    return hexcolour(v, v, v)


def grey_svg(svg):
    return HEX.sub(lambda m: grey_of(m.group(0)), svg)


def mix(colour, other, t):
    a, b = rgb(colour), rgb(other)
    return hexcolour(*[a[i] + (b[i] - a[i]) * t for i in range(3)])


def code_colour(text):
    """A stable, saturated colour for a text (the flag badges)."""
    h = int(hashlib.sha1(text.encode()).hexdigest()[:6], 16)
    hue = (h % 360) / 360.0
    s, v = 0.55, 0.70
    i = int(hue * 6)
    f = hue * 6 - i
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]
    return hexcolour(r * 255, g * 255, b * 255)


# ---------------------------------------------------------------------------------------------------------------------
# Drawing primitives. Glyphs draw in a 100 x 100 box with the colour `c`; `w` is the light colour used on filled tiles.

FONT = "DejaVu Sans, Arial, sans-serif"


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def path(d, fill="none", stroke="none", sw=0, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"' if sw else ""
    return f'<path d="{d}" fill="{fill}"{s}{extra}/>'


def rect(x, y, w, h, fill="none", stroke="none", sw=0, r=0):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if sw else ""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}"{s}/>'


def circle(cx, cy, r, fill="none", stroke="none", sw=0):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if sw else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"{s}/>'


def text(x, y, s, size, fill, weight="bold", anchor="middle"):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'text-anchor="{anchor}" fill="{fill}">{esc(s)}</text>')


def arc_arrow(cx, cy, r, a0, a1, c, sw, head=True):
    """An arc from angle a0 to a1 (degrees, clockwise on screen when a1 > a0) with an arrow head at its end."""
    x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    large = 1 if abs(a1 - a0) > 180 else 0
    sweep = 1 if a1 > a0 else 0
    out = path(f"M{x0:.1f} {y0:.1f} A{r} {r} 0 {large} {sweep} {x1:.1f} {y1:.1f}", stroke=c, sw=sw)
    if head:
        t = math.radians(a1 + (90 if a1 > a0 else -90))  # tangent direction at the end
        hx, hy = x1 + math.cos(t) * sw * 1.2, y1 + math.sin(t) * sw * 1.2
        n = t + math.pi / 2
        p1 = (x1 + math.cos(n) * sw * 1.6, y1 + math.sin(n) * sw * 1.6)
        p2 = (x1 - math.cos(n) * sw * 1.6, y1 - math.sin(n) * sw * 1.6)
        out += path(f"M{p1[0]:.1f} {p1[1]:.1f} L{hx + math.cos(t) * sw:.1f} {hy + math.sin(t) * sw:.1f} "
                    f"L{p2[0]:.1f} {p2[1]:.1f} Z", fill=c)
    return out


def arrow(x0, y0, x1, y1, c, sw=9):
    a = math.atan2(y1 - y0, x1 - x0)
    hl = sw * 2.2
    bx, by = x1 - math.cos(a) * hl, y1 - math.sin(a) * hl
    n = a + math.pi / 2
    return (path(f"M{x0} {y0} L{bx:.1f} {by:.1f}", stroke=c, sw=sw) +
            path(f"M{x1} {y1} L{bx + math.cos(n) * hl * 0.8:.1f} {by + math.sin(n) * hl * 0.8:.1f} "
                 f"L{bx - math.cos(n) * hl * 0.8:.1f} {by - math.sin(n) * hl * 0.8:.1f} Z", fill=c))


# ---------------------------------------------------------------------------------------------------------------------
# Glyphs: name -> function(c, w, label, options) -> SVG elements in the 100 x 100 box.

def g_letter(c, w, label, o):
    size = {1: 62, 2: 50, 3: 38, 4: 30}.get(len(label), 150 / max(1, len(label)))
    return text(50, 50 + size * 0.36, label, size, c)


def g_plug(c, w, label, o):
    return (rect(30, 30, 40, 30, c, r=6) + path("M40 30 V12 M60 30 V12", stroke=c, sw=8) +
            path("M50 60 V78 Q50 90 38 90 H20", stroke=c, sw=8))


def g_camera(c, w, label, o):
    return rect(10, 30, 80, 54, c, r=8) + rect(34, 20, 32, 14, c, r=3) + circle(50, 57, 17, w) + circle(50, 57, 10, c)


def g_play(c, w, label, o):
    return path("M30 16 L82 50 L30 84 Z", fill=c, stroke=c, sw=6)


def g_pause(c, w, label, o):
    return rect(24, 16, 18, 68, c, r=4) + rect(58, 16, 18, 68, c, r=4)


def g_stop(c, w, label, o):
    return rect(20, 20, 60, 60, c, r=8)


def g_continue(c, w, label, o):
    return rect(16, 18, 14, 64, c, r=3) + path("M42 18 L86 50 L42 82 Z", fill=c, stroke=c, sw=5)


def g_resume(c, w, label, o):
    return arc_arrow(50, 50, 34, 200, 500, c, 9) + path("M42 34 L66 50 L42 66 Z", fill=c)


def g_step(c, w, label, o):
    if o.get("dir") == "bw":
        return rect(14, 20, 12, 60, c, r=3) + path("M84 20 L34 50 L84 80 Z", fill=c, stroke=c, sw=5)
    return rect(74, 20, 12, 60, c, r=3) + path("M16 20 L66 50 L16 80 Z", fill=c, stroke=c, sw=5)


def g_folder(c, w, label, o):
    return (path("M10 26 Q10 20 16 20 H38 L46 28 H84 Q90 28 90 34 V78 Q90 84 84 84 H16 Q10 84 10 78 Z", fill=c) +
            path("M10 40 H90", stroke=w, sw=4))


def g_file(c, w, label, o):
    return (path("M22 8 H60 L80 28 V92 H22 Z", fill=c) + path("M60 8 V28 H80", fill=w) +
            path("M32 48 H70 M32 62 H70 M32 76 H58", stroke=w, sw=6))


def g_save(c, w, label, o):
    return (path("M14 14 H74 L88 28 V88 H14 Z", fill=c) + rect(28, 14, 38, 24, w, r=2) + rect(54, 18, 8, 16, c) +
            rect(26, 54, 50, 34, w, r=3))


def g_magnifier(c, w, label, o):
    return circle(42, 42, 24, "none", c, 11) + path("M60 60 L86 86", stroke=c, sw=14)


def g_home(c, w, label, o):
    return path("M50 12 L90 48 H78 V88 H58 V64 H42 V88 H22 V48 H10 Z", fill=c)


def g_crosshair(c, w, label, o):
    out = circle(50, 50, 30, "none", c, 9) + path("M50 6 V30 M50 70 V94 M6 50 H30 M70 50 H94", stroke=c, sw=9)
    return out + (text(50, 61, label, 30, c) if label else circle(50, 50, 7, c))


def g_menu(c, w, label, o):
    return path("M16 26 H84 M16 50 H84 M16 74 H84", stroke=c, sw=12)


def g_network(c, w, label, o):
    return (path("M50 28 L22 72 M50 28 L78 72 M22 72 H78", stroke=c, sw=7) + circle(50, 24, 13, c) +
            circle(20, 76, 13, c) + circle(80, 76, 13, c))


def g_check(c, w, label, o):
    return path("M14 52 L40 78 L88 24", stroke=c, sw=15)


def g_cross(c, w, label, o):
    return path("M22 22 L78 78 M78 22 L22 78", stroke=c, sw=15)


def g_probe(c, w, label, o):
    out = rect(38, 6, 24, 30, c, r=4) + path("M50 36 V74", stroke=c, sw=8) + circle(50, 80, 11, c)
    if o.get("on"):
        out += path("M22 88 H78", stroke=c, sw=6) + path("M18 62 L28 70 M82 62 L72 70", stroke=c, sw=5)
    return out


def g_gear(c, w, label, o):
    teeth = []
    for i in range(8):
        a = math.radians(i * 45)
        teeth.append(path(f"M{50 + 28 * math.cos(a):.1f} {50 + 28 * math.sin(a):.1f} "
                          f"L{50 + 44 * math.cos(a):.1f} {50 + 44 * math.sin(a):.1f}", stroke=c, sw=14))
    out = "".join(teeth) + circle(50, 50, 32, c) + circle(50, 50, 14, w)
    if label:
        out = out[: -len(circle(50, 50, 14, w))] + circle(50, 50, 19, w) + text(50, 60, label, 26, c)
    return out


def g_cube(c, w, label, o):
    out = (path("M50 10 L88 30 L88 72 L50 92 L12 72 L12 30 Z", fill=c) +
           path("M12 30 L50 50 L88 30 M50 50 V92", stroke=w, sw=5))
    face = o.get("face")
    if face:
        poly = {"top": "M50 10 L88 30 L50 50 L12 30 Z", "left": "M12 30 L50 50 L50 92 L12 72 Z",
                "right": "M88 30 L50 50 L50 92 L88 72 Z"}[face]
        out += path(poly, fill=w, extra=' fill-opacity="0.55"')
    if label:
        out += text(50, 98, "", 1, c)  # keeps the box; the label is drawn by the view-mode badge
    return out


def g_target(c, w, label, o):
    out = circle(50, 50, 40, "none", c, 8) + circle(50, 50, 22, "none", c, 8) + circle(50, 50, 6, c)
    if label:
        out = circle(50, 50, 40, "none", c, 8) + text(50, 64, label, 40, c)
    return out


def g_globe(c, w, label, o):
    return (circle(50, 50, 40, "none", c, 7) + path("M10 50 H90 M50 10 V90", stroke=c, sw=5) +
            path("M50 10 Q20 50 50 90 M50 10 Q80 50 50 90 M18 30 H82 M18 70 H82", stroke=c, sw=5))


def g_arrow(c, w, label, o):
    d = o.get("dir", "right")
    pts = {"right": (14, 50, 88, 50), "left": (86, 50, 12, 50), "up": (50, 86, 50, 12), "down": (50, 14, 50, 88)}[d]
    return arrow(*pts, c, 12)


def g_sort(c, w, label, o):
    return arrow(34, 86, 34, 12, c, 9) + arrow(66, 14, 66, 88, c, 9)


def g_bell(c, w, label, o):
    return (path("M50 12 Q76 14 76 46 V64 L86 76 H14 L24 64 V46 Q24 14 50 12 Z", fill=c) + circle(50, 84, 9, c) +
            (text(50, 62, label, 30, w) if label else ""))


def g_warning(c, w, label, o):
    return (path("M50 8 L94 88 H6 Z", fill=c, stroke=c, sw=6) + rect(45, 34, 10, 30, w, r=3) +
            circle(50, 76, 6, w))


def g_mill(c, w, label, o):
    return (rect(12, 82, 76, 10, c, r=2) + rect(16, 10, 14, 72, c, r=2) + rect(16, 10, 62, 16, c, r=3) +
            rect(56, 26, 18, 22, c, r=2) + path("M65 48 V62", stroke=c, sw=6) + rect(40, 70, 48, 10, c, r=2))


def g_endmill(c, w, label, o):
    tip = o.get("tip", "flat")
    out = rect(38, 6, 24, 38, c, r=3)
    if tip == "drill":
        out += path("M38 44 H62 V74 L50 94 L38 74 Z", fill=c) + path("M38 54 L62 64 M38 68 L62 78", stroke=w, sw=4)
    elif tip == "ball":
        out += path("M38 44 H62 V78 A12 12 0 0 1 38 78 Z", fill=c) + path("M38 54 L62 64 M38 68 L62 78", stroke=w,
                                                                             sw=4)
    elif tip == "plasma":
        out = rect(36, 6, 28, 54, c, r=5) + path("M40 60 L50 80 L60 60 Z", fill=c) + path(
            "M50 82 Q40 90 50 98 Q60 90 50 82 Z", fill=c)
    elif tip == "probe":
        out += path("M50 44 V80", stroke=c, sw=8) + circle(50, 84, 10, c)
    elif tip == "generic":
        out += rect(40, 44, 20, 46, c, r=2)
    else:
        out += rect(38, 44, 24, 48, c, r=2) + path("M38 56 L62 66 M38 72 L62 82", stroke=w, sw=4)
    return out


def g_monitor(c, w, label, o):
    return (rect(8, 14, 84, 56, c, r=6) + rect(16, 22, 68, 40, w, r=2) + rect(40, 70, 20, 12, c) +
            rect(26, 82, 48, 8, c, r=3) + (text(50, 52, label, 26, c) if label else ""))


def g_spindle(c, w, label, o):
    ccw = o.get("dir") == "ccw"
    phase = int(o.get("phase", "0"))
    a0 = -60 + phase * 45
    out = circle(50, 50, 13, c)
    out += arc_arrow(50, 50, 33, a0 + 260, a0, c, 10) if ccw else arc_arrow(50, 50, 33, a0, a0 + 260, c, 10)
    return out


def g_drop(c, w, label, o):
    return path("M50 8 Q84 50 80 66 A30 30 0 0 1 20 66 Q16 50 50 8 Z", fill=c)


def g_mist(c, w, label, o):
    out = ""
    for x, y, s in ((30, 30, 0.55), (68, 26, 0.5), (50, 58, 0.6), (24, 74, 0.45), (76, 70, 0.45)):
        out += (f'<g transform="translate({x} {y}) scale({s}) translate(-50 -50)">' +
                path("M50 8 Q84 50 80 66 A30 30 0 0 1 20 66 Q16 50 50 8 Z", fill=c) + "</g>")
    return out


def g_pencil(c, w, label, o):
    return path("M18 82 L24 62 L68 18 L82 32 L38 76 Z", fill=c) + path("M14 86 L24 62 L38 76 Z", fill=c)


def g_circarrow(c, w, label, o):
    d = o.get("dir", "cw")
    out = arc_arrow(50, 54, 30, 200, 470, c, 10) if d == "cw" else arc_arrow(50, 54, 30, 340, 70, c, 10)
    if label:
        out += text(50, 66, label, 30, c)
    return out


def g_undo(c, w, label, o):
    if o.get("dir") == "redo":
        return path("M20 70 Q20 34 56 34 H72", stroke=c, sw=11) + path("M66 16 L90 34 L66 52 Z", fill=c)
    return path("M80 70 Q80 34 44 34 H28", stroke=c, sw=11) + path("M34 16 L10 34 L34 52 Z", fill=c)


def g_disk(c, w, label, o):
    return rect(10, 28, 80, 44, c, r=8) + circle(74, 50, 6, w) + path("M20 50 H54", stroke=w, sw=6)


def g_clock(c, w, label, o):
    return circle(50, 50, 38, "none", c, 9) + path("M50 26 V50 L66 62", stroke=c, sw=9)


def g_jog(c, w, label, o):
    return (arrow(50, 50, 50, 8, c, 9) + arrow(50, 50, 50, 92, c, 9) + arrow(50, 50, 8, 50, c, 9) +
            arrow(50, 50, 92, 50, c, 9) + circle(50, 50, 10, c))


def g_moon(c, w, label, o):
    return path("M62 10 A40 40 0 1 0 90 62 A32 32 0 1 1 62 10 Z", fill=c)


def g_sun(c, w, label, o):
    rays = "".join(path(f"M{50 + 30 * math.cos(math.radians(a)):.1f} {50 + 30 * math.sin(math.radians(a)):.1f} "
                        f"L{50 + 44 * math.cos(math.radians(a)):.1f} {50 + 44 * math.sin(math.radians(a)):.1f}",
                        stroke=c, sw=8) for a in range(0, 360, 45))
    return rays + circle(50, 50, 20, c)


def g_carousel(c, w, label, o):
    out = circle(50, 50, 40, "none", c, 6)
    for i in range(8):
        a = math.radians(i * 45)
        out += circle(50 + 28 * math.cos(a), 50 + 28 * math.sin(a), 8, c)
    return out + circle(50, 50, 9, c)


def g_key(c, w, label, o):
    out = circle(30, 50, 20, "none", c, 10) + path("M50 50 H90 M78 50 V66 M88 50 V62", stroke=c, sw=10)
    if label:
        out += text(70, 34, label, 30, c)
    return out


def g_chip(c, w, label, o):
    pins = "".join(path(f"M{x} 8 V22 M{x} 78 V92 M8 {x} H22 M78 {x} H92", stroke=c, sw=6) for x in (34, 50, 66))
    return pins + rect(22, 22, 56, 56, c, r=6) + (text(50, 60, label, 26, w) if label else rect(38, 38, 24, 24, w))


def g_power(c, w, label, o):
    return arc_arrow(50, 54, 34, -60, 240, c, 10, head=False) + path("M50 10 V50", stroke=c, sw=10)


def g_calendar(c, w, label, o):
    return (rect(12, 18, 76, 72, c, r=8) + rect(20, 36, 60, 46, w, r=2) + path("M32 10 V26 M68 10 V26", stroke=c, sw=8)
            + path("M30 50 H40 M46 50 H56 M62 50 H72 M30 66 H40 M46 66 H56", stroke=c, sw=7))


def g_list(c, w, label, o):
    return (path("M34 24 H88 M34 50 H88 M34 76 H88", stroke=c, sw=10) + circle(16, 24, 7, c) + circle(16, 50, 7, c) +
            circle(16, 76, 7, c))


def g_info(c, w, label, o):
    return circle(50, 50, 42, c) + circle(50, 28, 7, w) + rect(44, 42, 12, 36, w, r=3)


def g_flame(c, w, label, o):
    return (path("M50 6 Q80 38 76 62 A26 26 0 0 1 24 62 Q22 44 38 28 Q40 46 50 48 Q44 28 50 6 Z", fill=c) +
            path("M50 58 Q62 70 58 80 A10 10 0 0 1 42 80 Q40 70 50 58 Z", fill=w))


def g_grid(c, w, label, o):
    return rect(12, 12, 76, 76, "none", c, 7) + path("M37 12 V88 M63 12 V88 M12 37 H88 M12 63 H88", stroke=c, sw=5)


def g_axes(c, w, label, o):
    return (arrow(24, 76, 24, 10, c, 7) + arrow(24, 76, 92, 76, c, 7) + arrow(24, 76, 62, 42, c, 7) +
            circle(24, 76, 7, c))


def g_shield(c, w, label, o):
    return path("M50 8 L86 22 V48 Q86 78 50 94 Q14 78 14 48 V22 Z", fill=c) + path("M34 50 L46 62 L68 36", stroke=w,
                                                                                   sw=9)


def g_hand(c, w, label, o):
    return (path("M30 92 Q16 70 16 56 Q16 48 24 50 L32 60 V20 Q32 14 38 14 Q44 14 44 20 V46 V14 Q44 8 50 8 Q56 8 "
                 "56 14 V46 V18 Q56 12 62 12 Q68 12 68 18 V48 V28 Q68 22 74 22 Q80 22 80 28 V64 Q80 84 68 92 Z",
                 fill=c))


def g_scissors(c, w, label, o):
    return (circle(26, 74, 13, "none", c, 7) + circle(74, 74, 13, "none", c, 7) +
            path("M34 64 L72 10 M66 64 L28 10", stroke=c, sw=8))


def g_copy(c, w, label, o):
    return rect(12, 10, 52, 62, "none", c, 8, 6) + rect(38, 30, 52, 62, c, r=6)


def g_clipboard(c, w, label, o):
    return (rect(18, 14, 64, 78, c, r=6) + rect(34, 6, 32, 18, c, r=4) + rect(28, 30, 44, 52, w, r=3) +
            path("M36 46 H64 M36 60 H64", stroke=c, sw=5))


def g_checkbox(c, w, label, o):
    out = rect(14, 14, 72, 72, "none", c, 8, 10)
    if o.get("on"):
        out += path("M28 52 L44 68 L74 32", stroke=c, sw=11)
    return out


def g_radio(c, w, label, o):
    return circle(50, 50, 36, "none", c, 8) + (circle(50, 50, 18, c) if o.get("on") else "")


def g_wave(c, w, label, o):
    out = rect(8, 14, 84, 72, "none", c, 6, 8) if o.get("screen") else ""
    return out + path("M14 50 Q26 14 38 50 T62 50 T86 50", stroke=c, sw=8)


def g_printer(c, w, label, o):
    return (rect(26, 10, 48, 26, "none", c, 7) + rect(8, 34, 84, 40, c, r=8) + rect(26, 62, 48, 30, w, r=2) +
            rect(26, 62, 48, 30, "none", c, 6) + (text(50, 86, label, 22, c) if label else ""))


def g_flag(c, w, label, o):
    return path("M22 8 V92", stroke=c, sw=8) + path("M26 12 H84 L72 32 L84 52 H26 Z", fill=c)


def g_window(c, w, label, o):
    out = rect(8, 14, 84, 72, "none", c, 8, 6) + rect(8, 14, 84, 18, c, r=6)
    return out + (text(50, 76, label, 34, c) if label else "")


def g_headset(c, w, label, o):
    return (arc_arrow(50, 56, 34, 180, 360, c, 8, head=False) + rect(10, 52, 18, 32, c, r=6) +
            rect(72, 52, 18, 32, c, r=6) + (text(50, 80, label, 30, c) if label else ""))


def g_fan(c, w, label, o):
    out = ""
    for a in (0, 120, 240):
        out += (f'<g transform="rotate({a} 50 50)">' +
                path("M50 50 Q42 20 54 10 Q70 14 58 46 Z", fill=c) + "</g>")
    return out + circle(50, 50, 9, c)


def g_thermometer(c, w, label, o):
    return rect(40, 8, 20, 62, "none", c, 7, 10) + circle(50, 78, 15, c) + path("M50 40 V76", stroke=c, sw=8)


def g_hash(c, w, label, o):
    return path("M36 10 L28 90 M68 10 L60 90 M14 34 H88 M12 66 H86", stroke=c, sw=9)


def g_plus(c, w, label, o):
    return path("M50 14 V86 M14 50 H86", stroke=c, sw=16)


def g_minus(c, w, label, o):
    return path("M14 50 H86", stroke=c, sw=16)


def g_laser(c, w, label, o):
    return (rect(34, 6, 32, 28, c, r=4) + path("M50 34 L50 70", stroke=c, sw=4, extra=' stroke-dasharray="6 5"') +
            path("M8 84 Q30 70 50 80 T92 76", stroke=c, sw=7))


def g_terminal(c, w, label, o):
    return rect(8, 14, 84, 72, c, r=8) + path("M22 36 L38 50 L22 64 M46 66 H70", stroke=w, sw=8)


def g_shape(c, w, label, o):
    return path("M16 80 L34 24 L70 16 L86 58 L50 86 Z", fill="none", stroke=c, sw=8)


def g_bars(c, w, label, o):
    return rect(12, 56, 18, 32, c, r=3) + rect(41, 36, 18, 52, c, r=3) + rect(70, 14, 18, 74, c, r=3)


def g_book(c, w, label, o):
    return (path("M50 22 Q30 10 10 16 V84 Q30 78 50 90 Q70 78 90 84 V16 Q70 10 50 22 Z", fill=c) +
            path("M50 24 V88", stroke=w, sw=5))


def g_spin(c, w, label, o):
    """One frame of the busy animation: twelve dots, the lit one moving clockwise frame by frame."""
    frame = int(o.get("frame", "0"))
    out = ""
    for i in range(12):
        a = math.radians(i * 30 - 90)
        age = (frame - i) % 12
        colour = mix(c, "#dddddd", min(1.0, age / 6.0))
        out += circle(50 + 36 * math.cos(a), 50 + 36 * math.sin(a), 7 if age else 9, colour)
    return out


GLYPHS = {
    "letter": g_letter, "plug": g_plug, "camera": g_camera, "play": g_play, "pause": g_pause, "stop": g_stop,
    "continue": g_continue, "resume": g_resume, "step": g_step, "folder": g_folder, "file": g_file, "save": g_save,
    "magnifier": g_magnifier, "home": g_home, "crosshair": g_crosshair, "menu": g_menu, "network": g_network,
    "check": g_check, "cross": g_cross, "probe": g_probe, "gear": g_gear, "cube": g_cube, "target": g_target,
    "globe": g_globe, "arrow": g_arrow, "sort": g_sort, "bell": g_bell, "warning": g_warning, "mill": g_mill,
    "endmill": g_endmill, "monitor": g_monitor, "spindle": g_spindle, "drop": g_drop, "mist": g_mist,
    "pencil": g_pencil, "circarrow": g_circarrow, "undo": g_undo, "disk": g_disk, "clock": g_clock, "jog": g_jog,
    "moon": g_moon, "sun": g_sun, "carousel": g_carousel, "key": g_key, "chip": g_chip, "power": g_power,
    "calendar": g_calendar, "list": g_list, "info": g_info, "flame": g_flame, "grid": g_grid, "axes": g_axes,
    "shield": g_shield, "hand": g_hand, "scissors": g_scissors, "copy": g_copy, "clipboard": g_clipboard,
    "checkbox": g_checkbox, "radio": g_radio, "wave": g_wave, "printer": g_printer, "flag": g_flag,
    "window": g_window, "headset": g_headset, "fan": g_fan, "thermometer": g_thermometer, "hash": g_hash,
    "plus": g_plus, "minus": g_minus, "laser": g_laser, "terminal": g_terminal, "shape": g_shape, "bars": g_bars,
    "book": g_book, "spin": g_spin,
}

# Small marks drawn over a glyph's lower right corner (option over=NAME).
OVERLAYS = {
    "plus": lambda c: circle(78, 78, 20, "#ffffff") + path("M78 64 V92 M64 78 H92", stroke=c, sw=8),
    "cross": lambda c: circle(78, 78, 20, "#ffffff") + path("M68 68 L88 88 M88 68 L68 88", stroke=c, sw=8),
    "pencil": lambda c: f'<g transform="translate(50 50) scale(0.5)">{g_pencil(c, "#ffffff", "", {})}</g>',
    "clock": lambda c: circle(76, 76, 22, "#ffffff") + circle(76, 76, 18, "none", c, 6) + path(
        "M76 66 V77 L84 82", stroke=c, sw=5),
    "play": lambda c: circle(76, 76, 22, "#ffffff") + path("M68 62 L90 76 L68 90 Z", fill=c),
    "gear": lambda c: f'<g transform="translate(50 50) scale(0.5)">{g_gear(c, "#ffffff", "", {})}</g>',
    "arrow": lambda c: circle(76, 76, 22, "#ffffff") + arrow(62, 76, 92, 76, c, 6),
    "slash": lambda c: path("M12 88 L88 12", stroke="#ffffff", sw=14) + path("M12 88 L88 12", stroke=c, sw=7),
    "star": lambda c: path("M78 56 L84 70 L98 72 L88 82 L90 96 L78 89 L66 96 L68 82 L58 72 L72 70 Z", fill=c),
    "check": lambda c: circle(76, 76, 22, "#ffffff") + path("M64 76 L73 86 L90 64", stroke=c, sw=7),
    "pause": lambda c: circle(76, 76, 22, "#ffffff") + rect(66, 64, 7, 24, c) + rect(79, 64, 7, 24, c),
}


# ---------------------------------------------------------------------------------------------------------------------
# Picture assembly.

TILE_OFF_BACK = "#f4f4f4"
WHITE = "#ffffff"


def svg_document(width, height, body, view=None):
    view = view or f"0 0 {width} {height}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{view}">'
            f"{body}</svg>\n")


def draw_glyph(glyph, colour, label, o):
    """A glyph in the 100 x 100 box, as tile (filled background, light glyph) or as a plain coloured glyph."""
    state = o.get("state", "")
    body = ""
    if "tile" in o:
        # Functions: "off" shows the glyph on a light tile with a coloured frame, "on" a filled tile; not-ready an
        # orange tile with a warning mark. Other tiles are filled.
        if state in ("off", "disabled-off"):
            body += rect(4, 4, 92, 92, TILE_OFF_BACK, colour, 5, 16)
            fg, bg = colour, TILE_OFF_BACK
        elif state == "notready":
            body += rect(4, 4, 92, 92, "#f08c00", r=16)
            fg, bg = WHITE, "#f08c00"
        else:
            body += rect(4, 4, 92, 92, colour, r=16)
            fg, bg = WHITE, colour
        inner = GLYPHS[glyph](fg, bg, label, o)
        body += f'<g transform="translate(18 18) scale(0.64)">{inner}</g>'
        if state == "notready":
            body += circle(80, 22, 14, WHITE) + text(80, 31, "!", 26, "#f08c00")
        if "over" in o:
            # The mark sits on a light disc: it takes the tile's colour on a filled tile.
            mark = colour if fg == WHITE else fg
            body += f'<g transform="translate(18 18) scale(0.64)">{OVERLAYS[o["over"]](mark)}</g>'
        if "sub" in o:
            body += rect(54, 58, 42, 38, WHITE, r=8) + text(75, 88, o["sub"], 30, colour)
    else:
        body += GLYPHS[glyph](colour, WHITE, label, o)
        if "over" in o:
            body += OVERLAYS[o["over"]](colour)
        if "sub" in o:
            body += rect(52, 56, 46, 42, WHITE, r=8) + text(75, 89, o["sub"], 32, colour)
    if state.startswith("disabled"):
        body = grey_svg(body)
    return body


def item_size(lst, o):
    if "size" in o:
        w, h = o["size"].split("x")
        return int(w), int(h)
    if lst.width <= 0 or lst.height <= 0:
        raise TableError(f"an item of {lst.name} needs size=WxH")
    return lst.width, lst.height


def item_svg(w, h, glyph, colour, label, o):
    if glyph in SPECIAL:
        return SPECIAL[glyph](w, h, colour, label, o)
    body = draw_glyph(glyph, colour, label, o)
    if w == h:
        return svg_document(w, h, body, "0 0 100 100")
    # Non-square pictures centre the square glyph.
    side = min(w, h)
    return svg_document(w, h, f'<g transform="translate({(w - side) / 2} {(h - side) / 2}) scale({side / 100})">'
                              f"{body}</g>")


# ---------------------------------------------------------------------------------------------------------------------
# Special pictures: jog pads, flags, kinematics sketches, banners, about and splash.

# Button rectangles of the five pads (x, y, width, height), button n = index n-1. The axis texts that the pad control
# draws over them (jog controller frame) fall inside these rectangles.
PADS = {
    "A": (162, 52, [(4, 4, 74, 44), (84, 4, 74, 44)]),
    "B": (162, 78, [(24, 4, 56, 34), (24, 40, 56, 34), (82, 4, 56, 34), (82, 40, 56, 34)]),
    "C": (162, 78, [(1, 4, 50, 34), (1, 40, 50, 34), (56, 4, 50, 34), (56, 40, 50, 34), (111, 4, 50, 34),
                    (111, 40, 50, 34)]),
    "D": (162, 162, [(2, 56, 50, 50), (56, 2, 50, 50), (110, 56, 50, 50), (56, 110, 50, 50)]),
    "E": (162, 162, [(2, 56, 50, 50), (56, 2, 50, 50), (110, 56, 50, 50), (56, 110, 50, 50), (56, 56, 50, 24),
                     (56, 82, 50, 24)]),
}


def pad_svg(w, h, colour, label, o):
    pad = o["pad"]
    pw, ph, buttons = PADS[pad]
    if (pw, ph) != (w, h):
        raise TableError(f"pad {pad} is {pw} x {ph}, its list {w} x {h}")
    state = o.get("state", "released")
    lit = int(o.get("button", "0"))
    body = rect(0, 0, w, h, "#e9ebee", r=8)
    if pad in ("D", "E"):
        body += circle(81, 81, 34, "#d5d9df")
    for n, (x, y, bw, bh) in enumerate(buttons, 1):
        fill, edge = mix(colour, WHITE, 0.70), colour
        if n == lit and state == "hover":
            fill = mix(colour, WHITE, 0.45)
        elif n == lit and state == "pressed":
            fill, edge = mix(colour, WHITE, 0.25), mix(colour, "#000000", 0.3)
        body += rect(x + 1, y + 1, bw - 2, bh - 2, fill, edge, 2, 7)
    body = grey_svg(body) if state == "disabled" else body
    return svg_document(w, h, body)


def pad_mask(w, h, o):
    """The hit mask: button n in the blue component of its pixels, 0 elsewhere; hard edges."""
    _, _, buttons = PADS[o["pad"]]
    pixels = bytearray(w * h * 4)
    for i in range(w * h):
        pixels[i * 4 + 3] = 255
    for n, (x, y, bw, bh) in enumerate(buttons, 1):
        for yy in range(y, y + bh):
            for xx in range(x, x + bw):
                pixels[(yy * w + xx) * 4 + 2] = n
    return png_bytes(w, h, pixels)


def flag_svg(w, h, colour, label, o):
    if label == "":
        body = rect(1, 4, 30, 24, "#2c6fbb", r=4) + f'<g transform="translate(6 6) scale(0.2)">' \
               f'{g_globe(WHITE, WHITE, "", {})}</g>'
        return svg_document(w, h, body)
    c = code_colour(label)
    body = rect(1, 4, 30, 24, c, r=4) + rect(1, 4, 30, 8, mix(c, WHITE, 0.35), r=4) + text(16, 23, label, 12, WHITE)
    return svg_document(w, h, body)


def kinematics_svg(w, h, colour, label, o):
    """A sketch of the machine: frame, head with spindle, table; rotary axes as lettered discs on head or table."""
    model = o.get("model", "none")
    body = rect(0, 0, 100, 100, "#f7f7f7", r=6)
    body += rect(8, 86, 84, 8, "#7a7f87", r=2) + rect(12, 8, 10, 78, "#7a7f87", r=2) + rect(12, 8, 60, 10, "#7a7f87",
                                                                                               r=2)
    body += rect(52, 18, 18, 24, colour, r=3) + path("M61 42 V56", stroke=colour, sw=5)
    body += rect(36, 72, 52, 10, colour, r=2)
    letters = {"t": [], "h": []}
    if model != "none":
        kind, axes = model.split("-")
        if len(kind) == 1:
            letters[kind].append(axes.upper())
        elif kind == "ht":
            letters["h"].append(axes[0].upper())
            letters["t"].append(axes[1].upper())
        else:
            letters[kind[0]].extend(a.upper() for a in axes)
    for i, a in enumerate(letters["h"]):
        body += circle(82 - i * 0, 24 + i * 20, 10, "#d9480f") + text(82, 29 + i * 20, a, 13, WHITE)
    for i, a in enumerate(letters["t"]):
        body += circle(46 + i * 24, 64, 10, "#1971c2") + text(46 + i * 24, 69, a, 13, WHITE)
    body += text(50, 99, label, 9, "#333333", "normal") if label else ""
    return svg_document(w, h, f'<g transform="scale({w / 100} {h / 100})">{body}</g>')


def brand_svg(w, h, colour, label, o):
    dark = mix(colour, "#000000", 0.55)
    body = (f'<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="{colour}"/>'
            f'<stop offset="1" stop-color="{dark}"/></linearGradient></defs>' + rect(0, 0, w, h, "url(#g)"))
    sub = o.get("sub", "").replace("_", " ")
    unit = h / 100.0
    if o.get("layout") == "banner":
        body += (f'<g transform="translate({h * 0.12} {h * 0.12}) scale({h * 0.0076})">'
                 f'{g_gear(WHITE, colour, "", {})}</g>')
        body += text(h * 1.05, h * 0.66, label, h * 0.46, WHITE, anchor="start")
    else:
        body += (f'<g transform="translate({w * 0.06} {h * 0.16}) scale({h * 0.0050})">'
                 f'{g_mill(WHITE, colour, "", {})}</g>')
        body += text(w * 0.64, h * 0.42, label, 13 * unit, WHITE)
        if sub:
            body += text(w * 0.64, h * 0.56, sub, 6 * unit, mix(colour, WHITE, 0.75), "normal")
        body += rect(w * 0.42, h * 0.64, w * 0.44, 1.2 * unit, mix(colour, WHITE, 0.5))
    return svg_document(w, h, body)


SPECIAL = {"pad": pad_svg, "flagbadge": flag_svg, "kinematics": kinematics_svg, "brand": brand_svg}


# ---------------------------------------------------------------------------------------------------------------------
# PNG writing (masks only).

def png_bytes(w, h, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------------------------------

def file_stem(key):
    return re.sub(r"[^A-Za-z0-9_.-]", "_", key)


def write_if_changed(path, data):
    """Keeps unchanged files untouched, so that the build does not recompile resources for nothing."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def generate(table, outdir):
    lists = read_table(table)
    manifest = {"lists": []}
    files = []
    for lst in lists:
        folder = os.path.join(outdir, lst.name)
        os.makedirs(folder, exist_ok=True)
        entry = {"name": lst.name, "kind": lst.kind, "width": lst.width, "height": lst.height, "items": []}
        for index, (key, glyph, colour, label, o) in enumerate(lst.items):
            stem = f"{index:03d}_{file_stem(key)}" if lst.kind != "png" else f"{index:03d}"
            w, h = item_size(lst, o)
            if glyph == "pad" and o.get("state") == "mask":
                name, data = stem + ".png", pad_mask(w, h, o)
            else:
                name, data = stem + ".svg", item_svg(w, h, glyph, colour, label, o).encode("utf-8")
            write_if_changed(os.path.join(folder, name), data)
            rel = f"{lst.name}/{name}"
            files.append(rel)
            entry["items"].append({"key": key, "file": rel, "width": w, "height": h})
        manifest["lists"].append(entry)
    write_if_changed(os.path.join(outdir, "manifest.json"), json.dumps(manifest, indent=1).encode("utf-8"))
    files.append("manifest.json")
    write_if_changed(os.path.join(outdir, "files.txt"), ("\n".join(files) + "\n").encode("utf-8"))


def main(argv):
    if len(argv) != 3:
        print("usage: generate_images.py TABLE OUTDIR", file=sys.stderr)
        return 2
    try:
        generate(argv[1], argv[2])
    except (TableError, KeyError, ValueError) as e:
        print(f"generate_images.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
