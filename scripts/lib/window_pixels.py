#!/usr/bin/env python3
"""Checks the pixels of a picture of isp.exe's window where the window's
layout fixes them: the client area's size, the picture buttons at their
places with their icons, the status log's grid and its inverted progress
bar, the check boxes shown while idle.

    window_pixels.py PICTURE.png during|after ICON_DIR [SCALE]

PICTURE is the window, its client area of 656 x 292 pixels inside the frame
wine draws where no window manager does.  SCALE (1 unless given) is the
screen's DPI over 96: every place and size is that much larger, the log
keeps its 13 lines and the icons are drawn scaled.  `during`: a picture taken while
programming (buttons inactive, the bar on the last line); `after`: once the
run is over and the window idle.  Prints one line per failed check and
exits 1 when there is one.
"""
import struct
import subprocess
import sys

WIDTH, HEIGHT = 656, 292
LOG = (8, 52, 640, 208)  # left, top, width, height
BUTTONS = {"Open": (8, 8), "Program": (48, 8), "Stop": (88, 8)}
MANUAL_BOX = (8, 231, 233, 17)
NO_SCAN_BOX = (8, 248, 233, 17)
# Icons are drawn blended; their opaque pixels may differ this much per channel.
TOLERANCE = 24


def read_picture(path):
    ppm = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while ppm[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos : pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    width, height = int(fields[1]), int(fields[2])
    data = ppm[pos + 1 :]
    rows = [
        [tuple(data[(y * width + x) * 3 : (y * width + x) * 3 + 3]) for x in range(width)]
        for y in range(height)
    ]
    return width, height, rows


def read_icon(path):
    """The icon's 31 x 31 pixels as (r, g, b, alpha), top row first."""
    raw = open(path, "rb").read()
    width, height, _, _, _, bits, _, offset = struct.unpack_from("<BBBBHHII", raw, 6)
    assert bits == 32, path
    pixels = raw[offset + 40 :]
    rows = []
    for y in range(height):
        row = pixels[(height - 1 - y) * width * 4 : (height - y) * width * 4]
        rows.append([(row[i + 2], row[i + 1], row[i], row[i + 3]) for i in range(0, len(row), 4)])
    return rows


def close(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(a, b))


def icon_differences(rows, left, top, icon, face):
    wrong = 0
    for y, line in enumerate(icon):
        for x, (r, g, b, alpha) in enumerate(line):
            seen = rows[top + y][left + x]
            if alpha == 255 and not close(seen, (r, g, b)):
                wrong += 1
            elif alpha == 0 and seen != face:
                wrong += 1
    return wrong


def has_ink(rows, area, face):
    left, top, width, height = area
    return any(rows[y][x] != face for y in range(top, top + height) for x in range(left, left + width))


def scaled_layout(scale):
    """The layout's places at the scale, as the window rounds them: each edge
    to the nearest pixel."""
    global WIDTH, HEIGHT, LOG, BUTTONS, MANUAL_BOX, NO_SCAN_BOX

    def px(v):
        return int(v * scale + 0.5)

    def rect(left, top, width, height):
        return (px(left), px(top), px(left + width) - px(left), px(top + height) - px(top))

    WIDTH, HEIGHT = px(WIDTH), px(HEIGHT)
    LOG = rect(*LOG)
    BUTTONS = {name: (px(x), px(y)) for name, (x, y) in BUTTONS.items()}
    MANUAL_BOX = rect(*MANUAL_BOX)
    NO_SCAN_BOX = rect(*NO_SCAN_BOX)
    return px(31)


def resized(icon, size):
    """The icon at size x size, each pixel taken from the nearest source pixel."""
    n = len(icon)
    return [[icon[min(n - 1, (y * n) // size)][min(n - 1, (x * n) // size)] for x in range(size)]
            for y in range(size)]


def main():
    path, moment, icon_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    scale = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    button_size = scaled_layout(scale) if scale != 1.0 else 31
    failures = []
    width, height, whole = read_picture(path)
    # Wine draws the frame of a window that no window manager decorates:
    # the same border left, right and below, the caption above.
    border = (width - WIDTH) // 2
    caption = height - HEIGHT - border
    if width - 2 * border != WIDTH or border < 0 or caption < 0:
        print(f"{path}: {width} x {height} holds no client area of {WIDTH} x {HEIGHT}")
        return 1
    rows = [line[border : border + WIDTH] for line in whole[caption : caption + HEIGHT]]
    face = rows[45][4]  # between the tool bar and the log

    icons = {"Program": "II_PROG", "Stop": "II_STOP"}
    if moment == "after":
        icons["Program"] = "IA_PROG"
    for button, name in icons.items():
        left, top = BUTTONS[button]
        icon = read_icon(f"{icon_dir}/{name}.ico")
        # Scaled, the picture is resampled: its edges may differ a little.
        allowed = 8
        if button_size != 31:
            icon = resized(icon, button_size)
            allowed = button_size * button_size // 10
        wrong = icon_differences(rows, left, top, icon, face)
        # The place is exact: one pixel off matches worse.
        shifted = icon_differences(rows, left + 1, top, icon, face)
        if wrong > allowed or shifted <= wrong:
            failures.append(f"{button} button: {name} not at {left},{top} ({wrong} pixels differ)")
    if has_ink(rows, (*BUTTONS["Open"], button_size, button_size), face):
        failures.append("the Open button shows")

    inverse = tuple(255 - c for c in face)
    log_left, log_top, log_width, log_height = LOG
    right = log_left + log_width - 1
    if moment == "during":
        # The bar: the current line's pixels right of the percent mark are
        # inverted, up to the log's right edge and not beyond it.
        # (The text on the bar, the percentage, is inverted too: between its
        # first and last inverted row the band may show inverted ink.)
        inverted = [y for y in range(log_top, log_top + log_height) if rows[y][right] == inverse]
        if not inverted:
            failures.append("no inverted bar at the log's right edge")
        else:
            top, line_height = inverted[0], inverted[-1] - inverted[0] + 1
            bar = range(top, top + line_height)
            if any(rows[y][right] == face for y in bar):
                failures.append("the inverted bar is not one band")
            if any(rows[y][right + 1] != face for y in bar):
                failures.append("the inverted bar reaches past the log's right edge")
            if (top - log_top) % line_height:
                failures.append(f"bar at {top}: not on the grid of {line_height}-pixel lines")
            if log_height // line_height != 13:
                failures.append(f"{log_height // line_height} log lines of {line_height} pixels, "
                                "not 13")
            # Every line above the bar holds text, each inside its own band.
            for line in range((top - log_top) // line_height):
                band = (log_left, log_top + line * line_height, log_width, line_height)
                if not has_ink(rows, band, face):
                    failures.append(f"log line {line + 1} is empty")
            print(f"{path}: log line height {line_height}, bar on line "
                  f"{(top - log_top) // line_height + 1}")
    else:
        if has_ink(rows, MANUAL_BOX, face):
            failures.append("'Manual program select' shows for a one-program delivery")
        if not has_ink(rows, NO_SCAN_BOX, face):
            failures.append("'Do not scan COM ports' does not show while idle")
        if any(rows[y][x] == inverse for y in range(log_top, log_top + log_height)
               for x in range(log_left, log_left + log_width)):
            failures.append("an inverted bar is left in the log after the run")

    for failure in failures:
        print(f"{path}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
