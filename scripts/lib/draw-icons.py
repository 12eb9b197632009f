#!/usr/bin/env python3
"""Draws the interface pictures of resources/images as SVG files from one set of line glyphs, so that
every icon shares the stroke, the corner rounding and the state colours. Run it after changing a glyph:
    scripts/lib/draw-icons.py resources/images
Pictures kept in another format (PNG) are left alone. The application's own icon, in the same style, goes to
data/icons (the build draws its PNG sizes from it)."""
import math
import os
import sys

WHITE = "#ffffff"
PRIMARY = ("#ffffff", 0.85)
HOVER = ("#25ffff", 1.0)
PRESS = ("#00cbcb", 1.0)
DISABLED = ("#ffffff", 0.3)
NAVY = "#383c60"
PANEL = "#3f446d"
BAR = "#4b507a"
DEEP = "#272943"
CYAN = "#25ffff"
BLUE = "#4f87ff"
RED = "#f6566d"
GREEN = "#4dcf61"
YELLOW = "#ffb426"
WARN = "#fa6d6d"
SUCCESS = "#4ccf61"
STATES = {"normal": PRIMARY, "hover": HOVER, "press": PRESS, "disable": DISABLED, "selected": HOVER}


def star_path(cx, cy, outer, inner, points=5):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / points
        pts.append(f"{cx + r * math.cos(a):.2f} {cy + r * math.sin(a):.2f}")
    return "M" + "L".join(pts) + "Z"


def gear_path(cx=12, cy=12, outer=9.2, inner=7.0, teeth=8):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step
        for da, r in ((-0.22, inner), (-0.13, outer), (0.13, outer), (0.22, inner)):
            pts.append(f"{cx + r * math.cos(a + da * step * 1.6):.2f} {cy + r * math.sin(a + da * step * 1.6):.2f}")
    return "M" + "L".join(pts) + "Z"


# Line glyphs on a 24-point grid. "F:" marks a part that is filled instead of stroked.
G = {
    "camera": ['<rect x="2.5" y="6.5" width="13" height="11" rx="2.5"/>', 'M15.5 10.5l5.5-3.2v9.4l-5.5-3.2'],
    "microphone": ['<rect x="9" y="2.75" width="6" height="11.5" rx="3"/>', 'M5.75 11a6.25 6.25 0 0 0 12.5 0M12 17.25V21M8.75 21h6.5'],
    "monitor": ['<rect x="2.5" y="4" width="19" height="13" rx="2"/>', 'M8.5 21h7M12 17v4'],
    "mirror": ['<rect x="2.5" y="4" width="19" height="13" rx="2"/>', 'M8.5 21h7M12 17v4M12 13.5V7.5M9.25 10.25 12 7.5l2.75 2.75'],
    "photo": ['<rect x="3" y="4.5" width="18" height="15" rx="2.5"/>', '<circle cx="8.5" cy="9.5" r="1.75"/>', 'M3.5 17l5-4.5 3.5 3 3-2.5 5.5 4.5'],
    "video": ['<rect x="3" y="5" width="18" height="14" rx="2.5"/>', 'F:M10 8.9v6.2l5.2-3.1z'],
    "sync": ['M19.5 12a7.5 7.5 0 0 1-13 5.1M4.5 12a7.5 7.5 0 0 1 13-5.1', 'M17.75 3.5v3.6h-3.6M6.25 20.5v-3.6h3.6'],
    "pen": ['M4.5 19.5l.9-4.2L15.6 5.1a2 2 0 0 1 2.8 0l.5.5a2 2 0 0 1 0 2.8L8.7 18.6z', 'M13.5 7.2l3.3 3.3'],
    "screenshot": ['M4 8.5V5.5A1.5 1.5 0 0 1 5.5 4h3M15.5 4h3A1.5 1.5 0 0 1 20 5.5v3M20 15.5v3a1.5 1.5 0 0 1-1.5 1.5h-3M8.5 20h-3A1.5 1.5 0 0 1 4 18.5v-3', '<circle cx="12" cy="12" r="3.25"/>'],
    "trash": ['M4.5 7h15M9.5 7V4.75h5V7M6.5 7l1 12.5h9l1-12.5M10.25 10.5v5.5M13.75 10.5v5.5'],
    "eraser": ['M8.5 19.5h11', 'M4.9 14.1l8.8-8.8a2 2 0 0 1 2.8 0l2.9 2.9a2 2 0 0 1 0 2.8l-7.9 7.9a2 2 0 0 1-1.4.6H9.4a2 2 0 0 1-1.4-.6l-3.1-3a1.3 1.3 0 0 1 0-1.8z', 'M9.2 9.8l5.5 5.5'],
    "close": ['M6.5 6.5l11 11M17.5 6.5l-11 11'],
    "replay": ['M9 4.5 5 8.5l4 4', 'M5.5 8.5h9a5 5 0 0 1 0 10H9'],
    "extend": ['<rect x="1.75" y="5.5" width="9.5" height="8" rx="1.5"/>', '<rect x="12.75" y="5.5" width="9.5" height="8" rx="1.5"/>', 'M6.5 13.5v4M17.5 13.5v4M4.25 18h4.5M15.25 18h4.5'],
    "refresh": ['M19.5 12a7.5 7.5 0 1 1-2.2-5.3', 'M19.75 3.75v4.5h-4.5'],
    "settings": [gear_path(), '<circle cx="12" cy="12" r="3"/>'],
    "tutorial": ['<circle cx="12" cy="12" r="9"/>', 'M9.6 9.6a2.5 2.5 0 0 1 4.9.6c0 1.8-2.5 2-2.5 3.9', 'F:<circle cx="12" cy="17.1" r="1.1"/>'],
    "download": ['M12 3.75v11M7.5 10.25 12 14.75l4.5-4.5M4.75 19.5h14.5'],
    "add": ['M12 5v14M5 12h14'],
    "cancel": ['<circle cx="12" cy="12" r="9"/>', 'M9 9l6 6M15 9l-6 6'],
    "chevron": ['M9.5 5.5l6.5 6.5-6.5 6.5'],
    "chevron_left": ['M14.5 5.5 8 12l6.5 6.5'],
    "chevron_down": ['M5.5 9.5l6.5 6.5 6.5-6.5'],
    "check": ['M5 12.5l4.5 4.5L19 7.5'],
    "link": ['M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1', 'M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1'],
    "unlink": ['M15 13.5l3.5-3.5a4 4 0 0 0-5.7-5.7L10.5 6.5', 'M9 10.5 5.5 14a4 4 0 0 0 5.7 5.7l2.3-2.2', 'M4 4l16 16'],
    "laptop": ['<rect x="4.5" y="5" width="15" height="10.5" rx="1.5"/>', 'M2.5 19h19'],
    "star": [star_path(12, 12.6, 9, 4)],
    "search": ['<circle cx="10.5" cy="10.5" r="6"/>', 'M15 15l5 5'],
    "lock": ['<rect x="5" y="10.5" width="14" height="10" rx="2"/>', 'M8 10.5V7.75a4 4 0 0 1 8 0v2.75', 'F:<circle cx="12" cy="15.5" r="1.3"/>'],
    "keypad": ['<rect x="2" y="5" width="20" height="14" rx="2.5"/>', 'F:<rect x="5.5" y="10" width="3" height="4" rx=".8"/>', 'F:<rect x="10.5" y="10" width="3" height="4" rx=".8"/>', 'F:<rect x="15.5" y="10" width="3" height="4" rx=".8"/>'],
    "play": ['<circle cx="12" cy="12" r="9"/>', 'F:M10.2 8.6v6.8l5.6-3.4z'],
    "stop": ['<circle cx="12" cy="12" r="9"/>', 'F:<rect x="9" y="9" width="6" height="6" rx="1"/>'],
    "crown": ['M4.5 17.5 3.5 7.5l5 4 3.5-6 3.5 6 5-4-1 10z', 'M4.5 20.5h15'],
    "eye": ['M2.5 12S6 5.75 12 5.75 21.5 12 21.5 12 18 18.25 12 18.25 2.5 12 2.5 12z', '<circle cx="12" cy="12" r="3"/>'],
    "more": ['F:<circle cx="6" cy="12" r="1.6"/>', 'F:<circle cx="12" cy="12" r="1.6"/>', 'F:<circle cx="18" cy="12" r="1.6"/>'],
    "touch": ['M9.25 12.5V5.25a1.75 1.75 0 0 1 3.5 0v5.5', 'M12.75 10.25v-1a1.75 1.75 0 0 1 3.5 0v1.5', 'M16.25 10.75a1.75 1.75 0 0 1 3.5 0v3.75a6.5 6.5 0 0 1-6.5 6.5h-.6a6.5 6.5 0 0 1-5.3-2.7L4.6 15a1.7 1.7 0 0 1 2.7-2.1l1.95 2.1'],
    "airplay": ['M6.5 17H4.5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h15a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-2', 'F:M12 13.5l5 6.5H7z'],
    "cast": ['M2.5 8.5V6.5a2 2 0 0 1 2-2h15a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2h-5.5', 'M2.5 12.5a7 7 0 0 1 7 7M2.5 16a3.5 3.5 0 0 1 3.5 3.5', 'F:<circle cx="3" cy="19.25" r="1.1"/>'],
    "miracast": ['<rect x="2.5" y="4" width="19" height="13" rx="2"/>', 'M8.5 21h7M12 17v4', 'M8.75 10a4.6 4.6 0 0 1 6.5 0M10.4 12a2.2 2.2 0 0 1 3.2 0'],
    "power": ['M12 3.5v8', 'M7.3 6.2a7.5 7.5 0 1 0 9.4 0'],
    "moon": ['M19.5 14.6A8 8 0 1 1 9.4 4.5a6.25 6.25 0 0 0 10.1 10.1z'],
    "floating": ['<rect x="2.5" y="4.5" width="19" height="15" rx="2"/>', 'F:<rect x="12" y="11" width="7" height="6" rx="1.2"/>'],
    "fullscreen": ['M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5'],
    "phone": ['<rect x="7" y="2.5" width="10" height="19" rx="2.5"/>', 'M10.75 18.5h2.5'],
    "txbutton": ['<rect x="3.5" y="7" width="17" height="10" rx="5"/>', 'F:<circle cx="12" cy="12" r="2.3"/>'],
    "folder": ['M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'],
    "back": ['M19 12H5.5M11 6l-6 6 6 6'],
    "document": ['M6 3h8l4.5 4.5V19a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z', 'M14 3v4.5h4.5M8 12.5h8M8 16h6'],
    "webcast": ['<circle cx="12" cy="12" r="9"/>', 'M3 12h18M12 3c2.6 2.5 3.8 5.5 3.8 9s-1.2 6.5-3.8 9c-2.6-2.5-3.8-5.5-3.8-9S9.4 5.5 12 3z'],
    "waves": ['F:<circle cx="12" cy="17.5" r="1.4"/>', 'M8.5 14a5 5 0 0 1 7 0M5.5 11a9.2 9.2 0 0 1 13 0M2.75 8a13 13 0 0 1 18.5 0'],
    "hide": ['M2.5 12S6 5.75 12 5.75 21.5 12 21.5 12 18 18.25 12 18.25 2.5 12 2.5 12z', '<circle cx="12" cy="12" r="3"/>', 'M4 4l16 16'],
    "portrait2": ['<rect x="3" y="3.5" width="8" height="17" rx="1.5"/>', '<rect x="13" y="3.5" width="8" height="17" rx="1.5"/>'],
    "portraitfloating": ['<rect x="6" y="2.5" width="12" height="19" rx="2"/>', 'F:<rect x="11" y="12.5" width="5" height="6.5" rx="1"/>'],
    "shutter": ['<circle cx="12" cy="12" r="9"/>', 'F:<circle cx="12" cy="12" r="6.5"/>'],
}
SLASH = 'M4 4l16 16'


def body(glyph, color, opacity=1.0, width=1.75, extra_slash=False):
    out = []
    for part in G[glyph] + ([SLASH] if extra_slash else []):
        filled = part.startswith("F:")
        part = part[2:] if filled else part
        attrs = (f'fill="{color}" fill-opacity="{opacity}" stroke="none"' if filled else
                 f'fill="none" stroke="{color}" stroke-opacity="{opacity}" stroke-width="{width}" '
                 'stroke-linecap="round" stroke-linejoin="round"')
        if part.startswith("<"):
            out.append(part.replace("/>", f" {attrs}/>", 1))
        else:
            out.append(f'<path d="{part}" {attrs}/>')
    return "".join(out)


def svg(w, h, content, view=None):
    view = view or f"0 0 {w} {h}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{view}">'
            f"{content}</svg>\n")


def place(glyph, x, y, size, color, opacity=1.0, slash=False, width=1.75):
    s = size / 24.0
    return f'<g transform="translate({x} {y}) scale({s})">{body(glyph, color, opacity, width / s * s, slash)}</g>'


def icon(glyph, state="normal", size=24, slash=False):
    color, opacity = STATES[state]
    if state == "selected":
        bg = f'<rect x="0" y="0" width="24" height="24" rx="6" fill="{BAR}"/>'
        return svg(size, size, bg + place(glyph, 3, 3, 18, color, opacity, slash), "0 0 24 24")
    return svg(size, size, body(glyph, color, opacity, extra_slash=slash), "0 0 24 24")


def round_button(glyph, fill, glyph_color, size=40, ring=None, slash=False, opacity=1.0):
    c = f'<circle cx="20" cy="20" r="19" fill="{fill}" fill-opacity="{opacity}"/>'
    if ring:
        c += f'<circle cx="20" cy="20" r="18.25" fill="none" stroke="{ring}" stroke-width="1.5"/>'
    return svg(size, size, c + place(glyph, 9, 9, 22, glyph_color, 1.0, slash), "0 0 40 40")


def dot(color, state, size=24, ring=False):
    shade = {"normal": 1.0, "hover": 0.9, "press": 0.7}.get(state, 1.0)
    c = ""
    if state == "hover":
        c += '<circle cx="12" cy="12" r="11" fill="#ffffff" fill-opacity="0.12"/>'
    if ring:
        c += f'<circle cx="12" cy="12" r="10.25" fill="none" stroke="{WHITE}" stroke-width="1.5"/>'
    c += f'<circle cx="12" cy="12" r="{6.5 if ring else 7.5}" fill="{color}" fill-opacity="{shade}"/>'
    if state == "press":
        c += '<circle cx="12" cy="12" r="7.5" fill="#000000" fill-opacity="0.18"/>'
    return svg(size, size, c, "0 0 24 24")


def tool_button(glyph, state, selected=False, slash=False, disabled=False):
    """32-point buttons of the floating annotation tool bar."""
    bg = ""
    if selected:
        bg = f'<rect x="1" y="1" width="30" height="30" rx="8" fill="{BLUE}" fill-opacity="{0.85 if state != "press" else 1}"/>'
    elif state == "hover":
        bg = '<rect x="1" y="1" width="30" height="30" rx="8" fill="#ffffff" fill-opacity="0.12"/>'
    elif state == "press":
        bg = '<rect x="1" y="1" width="30" height="30" rx="8" fill="#ffffff" fill-opacity="0.2"/>'
    color, opacity = (WHITE, 0.3) if disabled else ((WHITE, 1.0) if selected else ((CYAN, 1.0) if state == "hover" else PRIMARY))
    return svg(32, 32, bg + place(glyph, 6, 6, 20, color, opacity, slash), "0 0 32 32")


def pen_color_tool(color, state, selected):
    bg = ""
    if state == "hover":
        bg = '<rect x="1" y="1" width="30" height="30" rx="8" fill="#ffffff" fill-opacity="0.12"/>'
    if state == "press":
        bg = '<rect x="1" y="1" width="30" height="30" rx="8" fill="#ffffff" fill-opacity="0.2"/>'
    ring = f'<circle cx="16" cy="16" r="11" fill="none" stroke="{WHITE}" stroke-width="2"/>' if selected else ""
    return svg(32, 32, bg + ring + f'<circle cx="16" cy="16" r="7.5" fill="{color}"/>', "0 0 32 32")


def card(w, h, glyph, accent=CYAN, badge=None, slash=False):
    """Preview cards (cast requests, placeholders): a soft gradient panel with a large glyph."""
    c = (f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{BAR}"/>'
         f'<stop offset="1" stop-color="{DEEP}"/></linearGradient>'
         f'<radialGradient id="r" cx="0.5" cy="0.45" r="0.5"><stop offset="0" stop-color="{accent}" stop-opacity="0.22"/>'
         f'<stop offset="1" stop-color="{accent}" stop-opacity="0"/></radialGradient></defs>'
         f'<rect width="{w}" height="{h}" rx="10" fill="url(#g)"/>'
         f'<circle cx="{w / 2}" cy="{h / 2}" r="{h * 0.42}" fill="url(#r)"/>')
    size = h * 0.46
    c += place(glyph, w / 2 - size / 2, h / 2 - size / 2, size, accent, 1.0, slash, 1.75)
    if badge:
        bsize = h * 0.2
        bx, by = w / 2 + size * 0.28, h / 2 + size * 0.14
        c += f'<circle cx="{bx + bsize / 2}" cy="{by + bsize / 2}" r="{bsize * 0.72}" fill="{BLUE}"/>'
        c += place(badge, bx + bsize * 0.12, by + bsize * 0.12, bsize * 0.76, WHITE, 1.0)
    return svg(w, h, c)


def board_scene(w, h, glyph_left, glyph_board, arrow=True, dashed=True, accent=CYAN):
    """Illustrations: a computer on the left, the board on the right, a link between them."""
    c = (f'<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{BAR}"/>'
         f'<stop offset="1" stop-color="{PANEL}"/></linearGradient></defs>')
    bx, by, bw, bh = w * 0.46, h * 0.12, w * 0.48, h * 0.56
    c += f'<rect x="{bx}" y="{by}" width="{bw}" height="{bh}" rx="6" fill="url(#b)" stroke="{WHITE}" stroke-opacity="0.35" stroke-width="1.5"/>'
    c += f'<path d="M{bx + bw / 2} {by + bh}v{h * 0.16}M{bx + bw / 2 - w * 0.08} {by + bh + h * 0.16}h{w * 0.16}" stroke="{WHITE}" stroke-opacity="0.35" stroke-width="2" stroke-linecap="round"/>'
    gs = bh * 0.5
    c += place(glyph_board, bx + bw / 2 - gs / 2, by + bh / 2 - gs / 2, gs, accent, 1.0)
    ls = w * 0.28
    c += place(glyph_left, w * 0.04, h * 0.5 - ls / 2 + h * 0.06, ls, WHITE, 0.85)
    if arrow:
        y = h * 0.56
        dash = ' stroke-dasharray="3 4"' if dashed else ""
        c += f'<path d="M{w * 0.33} {y}C{w * 0.37} {y - h * 0.14} {w * 0.41} {y - h * 0.14} {w * 0.44} {y - h * 0.06}" fill="none" stroke="{accent}" stroke-width="2" stroke-linecap="round"{dash}/>'
        c += f'<circle cx="{w * 0.44}" cy="{y - h * 0.06}" r="2.5" fill="{accent}"/>'
    return svg(w, h, c)


def tutorial_backdrop(w, h):
    c = (f'<defs><linearGradient id="d" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#0e1020" stop-opacity="0.9"/>'
         f'<stop offset="1" stop-color="#0e1020" stop-opacity="0.78"/></linearGradient></defs>'
         f'<rect x="0" y="0" width="{w}" height="{h}" fill="url(#d)"/>')
    return svg(w, h, c)


def file_icon(color, letter):
    c = (f'<path d="M9 3h20l10 10v30a3 3 0 0 1-3 3H9a3 3 0 0 1-3-3V6a3 3 0 0 1 3-3z" fill="#ffffff"/>'
         f'<path d="M29 3v8a2 2 0 0 0 2 2h8z" fill="#dfe3ee"/>'
         f'<rect x="6" y="26" width="27" height="14" rx="2.5" fill="{color}"/>'
         f'<text x="19.5" y="36.6" font-family="DejaVu Sans, sans-serif" font-size="{9 if len(letter) > 1 else 11}" '
         f'font-weight="bold" fill="#ffffff" text-anchor="middle">{letter}</text>')
    return svg(48, 48, c, "0 0 48 48")


def toggle(on, opacity=1.0):
    track = CYAN if on else "#ffffff"
    track_op = 1.0 if on else 0.3
    knob = 26 if on else 10
    c = (f'<g opacity="{opacity}"><rect x="0" y="0" width="36" height="20" rx="10" fill="{track}" fill-opacity="{track_op}"/>'
         f'<circle cx="{knob}" cy="10" r="8" fill="#ffffff"/></g>')
    return svg(36, 20, c)


def check_box(checked, disabled=False, style="square"):
    op = 0.35 if disabled else 1.0
    rx = 3.5 if style == "square" else 4.5
    if checked:
        c = (f'<g opacity="{op}"><rect x="1" y="1" width="16" height="16" rx="{rx}" fill="{BLUE}"/>'
             f'<path d="M5 9.2l2.8 2.8L13 6.6" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></g>')
    else:
        c = f'<g opacity="{op}"><rect x="1.75" y="1.75" width="14.5" height="14.5" rx="{rx}" fill="none" stroke="#ffffff" stroke-opacity="0.6" stroke-width="1.5"/></g>'
    return svg(18, 18, c)


def grid_layout(cols, rows, selected, portrait=False):
    color = CYAN if selected else WHITE
    op = 1.0 if selected else 0.85
    fill_op = 0.25 if selected else 0.0
    gap = 1.5
    x0, y0, W, H = (3, 4.5, 18, 15)
    cw, ch = (W - gap * (cols - 1)) / cols, (H - gap * (rows - 1)) / rows
    c = ""
    for r in range(rows):
        for k in range(cols):
            c += (f'<rect x="{x0 + k * (cw + gap):.2f}" y="{y0 + r * (ch + gap):.2f}" width="{cw:.2f}" height="{ch:.2f}" rx="1" '
                  f'fill="{color}" fill-opacity="{fill_op}" stroke="{color}" stroke-opacity="{op}" stroke-width="1.3"/>')
    return svg(24, 24, c, "0 0 24 24")


def spinner():
    c = ('<defs><linearGradient id="s" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#25ffff" stop-opacity="0"/>'
         '<stop offset="1" stop-color="#25ffff"/></linearGradient></defs>'
         '<circle cx="16" cy="16" r="12" fill="none" stroke="#ffffff" stroke-opacity="0.15" stroke-width="3.5"/>'
         '<path d="M16 4a12 12 0 0 1 12 12" fill="none" stroke="#25ffff" stroke-width="3.5" stroke-linecap="round"/>')
    return svg(32, 32, c)


def status_badge(color, mark):
    inner = ('<path d="M7.5 12.5l3 3 6-6.5" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>'
             if mark == "check" else
             '<path d="M12 7v6" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="16.6" r="1.3" fill="#ffffff"/>')
    return svg(24, 24, f'<circle cx="12" cy="12" r="10" fill="{color}"/>' + inner)


def bar(w, h, radius):
    return svg(w, h, f'<rect x="0.75" y="0.75" width="{w - 1.5}" height="{h - 1.5}" rx="{radius}" fill="{DEEP}" stroke="#ffffff" stroke-opacity="0.15" stroke-width="1.5"/>')


def pill_stop():
    c = (f'<rect x="0" y="0" width="120" height="36" rx="18" fill="{WARN}"/>'
         '<rect x="18" y="12" width="12" height="12" rx="2.5" fill="#ffffff"/>'
         '<rect x="40" y="16" width="62" height="4" rx="2" fill="#ffffff" fill-opacity="0.7"/>')
    return svg(120, 36, c)


def blur_backdrop():
    c = (f'<defs><radialGradient id="a" cx="0.25" cy="0.3" r="0.6"><stop offset="0" stop-color="{BLUE}" stop-opacity="0.55"/><stop offset="1" stop-color="{BLUE}" stop-opacity="0"/></radialGradient>'
         f'<radialGradient id="b" cx="0.8" cy="0.75" r="0.6"><stop offset="0" stop-color="{CYAN}" stop-opacity="0.35"/><stop offset="1" stop-color="{CYAN}" stop-opacity="0"/></radialGradient></defs>'
         f'<rect width="240" height="150" fill="{DEEP}"/><rect width="240" height="150" fill="url(#a)"/><rect width="240" height="150" fill="url(#b)"/>')
    return svg(240, 150, c)


def scanning(display=False):
    c = (f'<circle cx="60" cy="60" r="56" fill="{CYAN}" fill-opacity="0.06"/>'
         f'<circle cx="60" cy="60" r="40" fill="{CYAN}" fill-opacity="0.08"/>'
         f'<circle cx="60" cy="60" r="56" fill="none" stroke="{CYAN}" stroke-opacity="0.35" stroke-width="1.5"/>'
         f'<circle cx="60" cy="60" r="40" fill="none" stroke="{CYAN}" stroke-opacity="0.5" stroke-width="1.5"/>')
    c += place("monitor" if display else "waves", 38, 38, 44, CYAN, 1.0, width=1.75)
    return svg(120, 120, c)


def application_icon():
    """The program's icon in menus, task switchers and title bars: the cast glyph on the pages' navy, as a
    rounded tile with a margin, as desktop icon themes expect."""
    c = (f'<defs><linearGradient id="t" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{BAR}"/>'
         f'<stop offset="1" stop-color="{DEEP}"/></linearGradient>'
         f'<radialGradient id="h" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="{CYAN}" stop-opacity="0.28"/>'
         f'<stop offset="1" stop-color="{CYAN}" stop-opacity="0"/></radialGradient></defs>'
         f'<rect x="8" y="8" width="112" height="112" rx="26" fill="url(#t)"/>'
         f'<rect x="8" y="8" width="112" height="112" rx="26" fill="url(#h)"/>'
         f'<rect x="8.75" y="8.75" width="110.5" height="110.5" rx="25.25" fill="none" stroke="{WHITE}" stroke-opacity="0.18" stroke-width="1.5"/>')
    c += place("cast", 26, 26, 76, CYAN, 1.0, width=2.1)
    return svg(128, 128, c)


def build():
    A = {}
    # Home categories, tool bars and list controls with their state variants.
    for name, glyph in (("camera", "camera"), ("mirror", "mirror"), ("photo", "photo"), ("video", "video"), ("sync", "sync")):
        for st in ("normal", "hover", "press", "selected", "disable"):
            A[f"{name}_{st}"] = icon(glyph, st, 48)
    for name, glyph, states in (("refresh", "refresh", "hover normal press"), ("settings", "settings", "hover normal press"),
                                ("tutorial", "tutorial", "normal press"), ("cancel", "cancel", "hover normal"),
                                ("chevron", "chevron", "hover normal"), ("chevron_down", "chevron_down", "normal"),
                                ("download", "download", "normal press"),
                                ("extend", "extend", "hover normal"), ("icon_extend", "extend", "hover normal press"),
                                ("icon_pen", "pen", "hover normal press"), ("icon_screenshooting", "screenshot", "hover normal"),
                                ("film_play", "play", ""), ("film_stop", "stop", "")):
        for st in states.split():
            A[f"{name}_{st}"] = icon(glyph, st, 24)
    A["film_play"], A["film_play_hover"] = icon("play", "normal", 32), icon("play", "hover", 32)
    A["film_stop"], A["film_stop_hover"] = icon("stop", "normal", 32), icon("stop", "hover", 32)
    A["icon_screenshoot_press"] = icon("screenshot", "press")
    A["cancel"] = icon("cancel")
    A["video_disable"] = icon("video", "disable", 48)
    A["video"] = icon("video")
    A["microphone"] = icon("microphone")
    A["device"] = icon("laptop")
    A["connect"] = icon("link")
    A["add"] = icon("add")
    A["preview"] = icon("eye")
    A["password"] = icon("lock")
    A["pairing_code"] = svg(24, 24, body("keypad", BLUE, 1.0, 2.0))
    A["search_pin"] = icon("search")
    A["connectSearchDeviceNormal"] = icon("search")
    A["connectSearchCloseNormal"] = icon("cancel")
    A["button_file_normal"] = icon("folder")
    A["icon_casting"] = icon("cast", "hover")
    A["side_l"], A["side_r"] = icon("chevron_left", "normal", 32), icon("chevron", "normal", 32)
    A["stop_normal"] = svg(24, 24, f'<rect x="3" y="3" width="18" height="18" rx="5" fill="{WARN}"/><rect x="8.5" y="8.5" width="7" height="7" rx="1.5" fill="#ffffff"/>')
    A["btn_stop_casting"] = pill_stop()
    A["list_admin_miracast"] = icon("miracast")
    A["loading"] = spinner()
    A["completed"] = status_badge(SUCCESS, "check")
    A["failed"] = status_badge(WARN, "mark")
    A["camera_lens_icon"] = icon("camera", "hover")
    A["camera_microphone_icon"] = svg(24, 24, place("camera", 0, 2, 16, CYAN) + place("microphone", 12, 8, 12, CYAN, width=2.2))
    A["camera_shutter"] = svg(56, 56, '<circle cx="28" cy="28" r="26" fill="#ffffff"/><circle cx="28" cy="28" r="21" fill="none" stroke="#272943" stroke-width="2.5"/>')
    for st in ("normal", "press"):
        shade = 1.0 if st == "normal" else 0.75
        A[f"camera_microphone_on_{st}"] = round_button("microphone", CYAN, DEEP, opacity=shade)
        A[f"camera_microphone_off_{st}"] = round_button("microphone", "#ffffff", WHITE, slash=True, opacity=0.15 if st == "normal" else 0.25)
        A[f"connect_icon_device_active_{st}"] = round_button("laptop", BLUE, WHITE, opacity=shade)
        A[f"connect_icon_device_inactive_{st}"] = round_button("laptop", "#ffffff", WHITE, opacity=0.12 if st == "normal" else 0.22)
    A["connect_icon_device_camera_on"] = icon("camera", "hover", 20)
    A["connect_icon_device_camera_off"] = icon("camera", "disable", 20, slash=True)
    A["connect_icon_device_microphone_on"] = icon("microphone", "hover", 20)
    A["connect_icon_device_microphone_off"] = icon("microphone", "disable", 20, slash=True)
    A["connect_icon_device_preview_off"] = icon("eye", "disable", 20, slash=True)
    # Favourites.
    filled_star = lambda color, op=1.0: svg(24, 24, f'<path d="{star_path(12, 12.6, 9, 4)}" fill="{color}" fill-opacity="{op}" stroke="{color}" stroke-width="1.5" stroke-linejoin="round"/>', "0 0 24 24")
    A["connect_page_device_list_icon_favorite_normal"] = icon("star")
    A["connect_page_device_list_icon_favorite_hover"] = icon("star", "hover")
    A["connect_page_device_list_icon_favorite_transparent"] = svg(24, 24, body("star", WHITE, 0.25), "0 0 24 24")
    A["connect_page_icon_favorit"] = filled_star(YELLOW)
    A["home_page_icon_favorit_check_normal"] = filled_star(YELLOW)
    A["home_page_icon_favorit_check_press"] = filled_star(YELLOW, 0.75)
    A["home_page_icon_favorit_cancel_normal"] = icon("star")
    A["home_page_icon_favorit_cancel_press"] = icon("star", "press")
    # Main control.
    for name, glyph, slash in (("admin", "crown", False), ("no_admin", "crown", True), ("display", "monitor", False),
                               ("hide", "hide", False), ("more", "more", False), ("note", "pen", False),
                               ("no_note", "pen", True), ("touch", "touch", False), ("no_touch", "touch", True)):
        A[f"admin_list_{name}_normal"] = icon(glyph, "normal", 24, slash)
        A[f"admin_list_{name}_hover"] = icon(glyph, "hover", 24, slash)
    for n, (cols, rows) in (("4", (2, 2)), ("6", (3, 2)), ("9", (3, 3))):
        A[f"admin_list_{n}_normal"] = grid_layout(cols, rows, False)
        A[f"admin_list_{n}_select"] = grid_layout(cols, rows, True)
    for name, glyph in (("floating", "floating"), ("fullscreen", "fullscreen"), ("portrait_2", "portrait2"),
                        ("portrait_floating", "portraitfloating")):
        A[f"admin_list_{name}_normal"] = icon(glyph)
        A[f"admin_list_{name}_select"] = icon(glyph, "hover")
    A["admin_list_airplay"] = icon("airplay")
    A["admin_list_chromecast"] = icon("cast")
    A["admin_list_clearall"] = icon("eraser")
    A["admin_list_disconnectAll"] = svg(24, 24, body("power", WARN, 1.0), "0 0 24 24")
    A["admin_list_disturb_on"] = icon("moon", "hover")
    A["admin_list_disturb_off"] = icon("moon", "normal", slash=True)
    A["admin_list_for_connect"] = icon("link")
    A["admin_list_for_iphone"] = icon("phone")
    A["admin_list_for_screen"] = icon("monitor")
    A["admin_list_tx_button"] = icon("txbutton")
    # Tool bars of the board view and the media windows.
    for name, glyph in (("admin", "crown"), ("admin_setting", "settings"), ("back", "back"), ("no_admin", "crown"),
                        ("photo_file", "folder"), ("photo_save", "download")):
        slash = name == "no_admin"
        A[f"toolbar_{name}"] = icon(glyph, "normal", 28, slash)
        A[f"toolbar_{name}_press"] = icon(glyph, "press", 28, slash)
    A["toolbar_photo_file_normal"] = A.pop("toolbar_photo_file")
    A["toolbar_photo_save_normal"] = A.pop("toolbar_photo_save")
    for name, glyph in (("film_screenshot", "screenshot"), ("photo_pen", "pen"), ("photo_touch", "touch")):
        A[f"toolbar_{name}_normal"] = icon(glyph, "normal", 28)
        A[f"toolbar_{name}_press"] = icon(glyph, "press", 28)
        A[f"toolbar_{name}_disable"] = icon(glyph, "disable", 28)
    for name, glyph in (("photo_pen", "pen"), ("photo_touch", "touch")):
        A[f"toolbar_{name}_on_normal"] = icon(glyph, "selected", 28)
        A[f"toolbar_{name}_on_press"] = svg(28, 28, f'<rect width="24" height="24" rx="6" fill="{BAR}"/>' + place(glyph, 3, 3, 18, PRESS[0]), "0 0 24 24")
    # Floating annotation tool bar.
    for st in ("hover", "normal", "press"):
        A[f"floatingtool_pen_{st}"] = tool_button("pen", st)
        A[f"floatingtool_pen_selected_{st}"] = tool_button("pen", st, selected=True)
        A[f"floatingtool_pen_clear_{st}"] = tool_button("eraser", st)
        A[f"floatingtool_pen_close_{st}"] = tool_button("close", st)
        A[f"floatingtool_pen_replay_{st}"] = tool_button("replay", st)
        A[f"floatingtool_screenshot_{st}"] = tool_button("screenshot", st)
    A["floatingtool_pen_replay_disable"] = tool_button("replay", "normal", disabled=True)
    for color, value in (("blue", BLUE), ("green", GREEN), ("red", RED), ("yellow", YELLOW)):
        for st in ("hover", "normal", "press"):
            A[f"floatingtool_pen_{color}_{st}"] = pen_color_tool(value, st, False)
            A[f"floatingtool_pen_{color}_selected_{st}"] = pen_color_tool(value, st, True)
        for st in ("normal", "press"):
            A[f"penbar_color_{color}_{st}"] = dot(value, st)
            A[f"penbar_color_{color}_selected_{st}"] = dot(value, st, ring=True)
    A.pop("floatingtool_pen_yellow_press")  # the yellow pen has no pressed picture of its own
    A["penbar"] = bar(220, 44, 22)
    A["bg_annotation"] = bar(44, 220, 22)
    for st in ("normal", "press", "disable"):
        A[f"penbar_clear_{st}"] = tool_button("eraser", "press" if st == "press" else "normal", disabled=st == "disable")
        A[f"penbar_replay_{st}"] = tool_button("replay", "press" if st == "press" else "normal", disabled=st == "disable")
    # Check boxes and switches.
    A["checkBox_checked"], A["checkBox_default"] = check_box(True), check_box(False)
    A["checkBox_checked_disable"], A["checkBox_default_disable"] = check_box(True, True), check_box(False, True)
    A["check_box_checked"], A["check_box_uncheck"] = check_box(True, style="round"), check_box(False, style="round")
    A["switch_on"], A["switch_off"] = toggle(True), toggle(False)
    A["enabled_on_50"], A["enabled_off_50"] = toggle(True, 0.5), toggle(False, 0.5)
    # Cast request previews and allowed sources.
    for name, glyph in (("cast_request_camera", "camera"), ("cast_request_forscreen", "mirror"), ("cast_request_img", "photo"),
                        ("cast_request_videos", "video"), ("allow_airplay", "airplay"), ("allow_chromecast", "cast"),
                        ("allow_document", "document"), ("allow_lumacaster_button", "txbutton"), ("allow_miracast", "miracast"),
                        ("media_share_allow_img_web_casting", "webcast")):
        A[name] = card(254, 143, glyph)
    A["videp_default"] = card(160, 90, "video", WHITE)
    A["control_windows_icon_extend_screen_display"] = card(120, 80, "extend")
    A["control_windows_icon_primary_screen_display"] = card(120, 80, "monitor")
    A["control_windows_icon_web_casting"] = card(120, 80, "webcast")
    A["control_window_blur"] = blur_backdrop()
    # Documents.
    A["pdf"], A["ppt"], A["word"], A["xlsx"] = (file_icon("#e5484d", "PDF"), file_icon("#f2762e", "PPT"),
                                               file_icon("#3b7cf0", "DOC"), file_icon("#2fa56a", "XLS"))
    # A shared picture whose thumbnail does not come reads as a file of its kind, as the documents do.
    A["picture_default"] = file_icon("#8a63d2", "IMG")
    # Illustrations.
    # The first-use overlays of the discovery and home pages: the whole window, dimmed, so that the hints
    # on it read while the page shows through.
    A["onboarding_connect"] = tutorial_backdrop(426, 656)
    A["onboarding_home"] = tutorial_backdrop(426, 662)
    A["onboarding_board_to_device_background"] = board_scene(200, 130, "laptop", "monitor", arrow=False)
    A["mac_illustration_admin"] = board_scene(200, 130, "laptop", "crown")
    A["mac_illustration_same_network"] = board_scene(200, 130, "laptop", "waves")
    A["mac_client_mediapage_disturb"] = card(160, 120, "moon")
    A["sheet_no_admin"] = card(64, 64, "crown", WARN, slash=True)
    A["sheet_unlink"] = card(64, 64, "unlink", WARN)
    A["ScaningNetwork"] = scanning(False)
    A["ScaningNetworkdisplay"] = scanning(True)
    return A


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../resources/images")
    assets = build()
    for name, text in sorted(assets.items()):
        if os.path.exists(os.path.join(folder, name + ".png")):
            continue
        with open(os.path.join(folder, name + ".svg"), "w") as f:
            f.write(text)
    print(f"{len(assets)} pictures")
    icon = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/icons/com.vexa.Lumacaster2.svg")
    with open(icon, "w") as f:
        f.write(application_icon())


if __name__ == "__main__":
    main()
