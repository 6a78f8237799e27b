#!/usr/bin/env python3
"""What check-windows.sh decides from its screenshots and recordings.

  windows_check.py scenes COLOURS1 R1 G1 B1 BLACK1 R2 G2 B2 BLACK2 R3 G3 B3 BLACK3
      the three scenes of the exclusive mode, from each one's mean colour and black share
  windows_check.py texts FOLDER
      the texts GDI draws, in the 320x200 shots FOLDER/scene1*.png and FOLDER/scene2*.png
  windows_check.py sound REFERENCE.wav PLAYED.wav
      the recorded sound against the headless capture
  windows_check.py shown whole|window SCENE SHOT...
      shots of the whole screen: a 4:3 picture of SCENE (1 or 2) between black bars, or in
      a 640x480 window on the desktop; its text in one of them at least

Each prints what it found and ends with status 0 when all holds, 1 otherwise.
"""
import subprocess
import sys
import wave

WIDTH, HEIGHT = 320, 200
# Where each scene draws its text: scene 1's scroll text along the bottom rows, a scene 2
# message through the middle.
TEXT_ROWS = {1: (179, 199), 2: (80, 110)}


class Picture:
    """An RGB picture: width, height and 3 bytes a pixel, top row first."""

    def __init__(self, width, height, pixels):
        assert len(pixels) == width * height * 3
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        k = (y * self.width + x) * 3
        return self.pixels[k], self.pixels[k + 1], self.pixels[k + 2]

    def black_share(self, x0=0, y0=0, width=None, height=None):
        width = self.width - x0 if width is None else width
        height = self.height - y0 if height is None else height
        if width <= 0 or height <= 0:
            return 1.0
        black = sum(1 for y in range(y0, y0 + height) for x in range(x0, x0 + width)
                    if self.at(x, y) == (0, 0, 0))
        return black / (width * height)

    def sample(self, x0, y0, width, height):
        """The area, nearest-sampled down to 320x200."""
        out = bytearray()
        for y in range(HEIGHT):
            sy = y0 + (2 * y + 1) * height // (2 * HEIGHT)
            for x in range(WIDTH):
                sx = x0 + (2 * x + 1) * width // (2 * WIDTH)
                out += bytes(self.at(sx, sy))
        return Picture(WIDTH, HEIGHT, bytes(out))


def load(path):
    size = subprocess.run(["convert", path, "-format", "%w %h", "info:"], check=True,
                          capture_output=True, text=True).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return Picture(int(size[0]), int(size[1]), raw)


def four_by_three_area(width, height):
    """The largest 4:3 area inside the output, centred: the presenters' rule."""
    if width * 3 > height * 4:
        w, h = height * 4 // 3, height
    else:
        w, h = width, width * 3 // 4
    return (width - w) // 2, (height - h) // 2, w, h


def strokes(picture, top, bottom):
    """Thin lines in rows top..bottom of a 320x200 picture: pixels far brighter or darker
    than both neighbours across or down, which glyph strokes are and neither the tunnel nor
    the relief draws."""
    light = [sum(picture.pixels[k:k + 3]) for k in range(0, WIDTH * HEIGHT * 3, 3)]

    def thin(at, step):
        a, p, b = light[at - step], light[at], light[at + step]
        return min(p - a, p - b) > 150 or min(a - p, b - p) > 150

    return sum(1 for y in range(top, bottom) for x in range(1, WIDTH - 1)
               if thin(y * WIDTH + x, 1) or thin(y * WIDTH + x, WIDTH))


def shows_text(pictures, scene):
    """Whether one of the 320x200 pictures at least shows the scene's text: many strokes in
    its rows, hardly any near the top."""
    found = [(strokes(p, *TEXT_ROWS[scene]), strokes(p, 10, 30)) for p in pictures]
    return any(text >= 40 and text >= 4 * top for text, top in found), found


def scenes(values):
    c1 = int(values[0])
    r1, g1, b1, k1, r2, g2, b2, k2, r3, g3, b3, k3 = map(float, values[1:])
    checks = {
        "scene 1 shows many colours": c1 >= 100,
        "scene 1 is not mostly black": k1 < 0.9,
        "scene 2 is a blue picture": b2 > r2 and b2 > g2 and b2 > 0.02,
        "scene 2 is not scene 1": abs(r2 - r1) + abs(g2 - g1) + abs(b2 - b1) > 0.02,
        "scene 3 is mostly black": k3 > k2 and k3 > 0.5,
        "scene 3 shows some dots": k3 < 0.9999,
    }
    return [name for name, good in checks.items() if not good]


def sound(reference, played, rate=22050):
    """After aligning the start, at least 3 s equal to the reference once the first 1.5 s
    (when a slow start may drop a buffer) are past. A later dropout shifts the rest; the
    comparison then aligns again and reports it. Returns (good, what was found)."""
    piece = 2048
    start = next((i for i, b in enumerate(reference) if b != 128), None)
    if start is None:
        return False, "the reference is silent"
    i = start + rate * 3 // 2
    at = played.find(reference[i:i + piece])
    if at < 0:
        return False, "the tune 1.5 s after its start is not in the %d recorded bytes" % len(played)
    shift, runs = at - i, []
    while i + piece <= len(reference) and i + shift + piece <= len(played):
        run = 0
        while i + run < len(reference) and i + shift + run < len(played) and \
                reference[i + run] == played[i + shift + run]:
            run += 1
        runs.append(run)
        i += run + piece
        # The recorder itself may lose a few samples now and then, and a probe that falls
        # where they were lost is found nowhere: try the next piece until one is found again.
        again = -1
        while again < 0 and i + piece <= len(reference):
            again = played.find(reference[i:i + piece], max(i + shift - rate, 0))
            if again < 0:
                i += piece
        if again < 0:
            break
        shift = again - i
    longest = max(runs) if runs else 0
    return longest >= 3 * rate, ("recorded sound equals the capture for %.2f s (%.2f s in all, "
                                 "%d dropouts)" % (longest / rate, sum(runs) / rate,
                                                   max(len(runs) - 1, 0)))


def whole_picture(shot):
    """The picture of a shot of the whole screen, and what is wrong with it."""
    x, y, w, h = four_by_three_area(shot.width, shot.height)
    bad = []
    bars = [(0, 0, x, shot.height), (x + w, 0, shot.width - x - w, shot.height),
            (x, 0, w, y), (x, y + h, w, shot.height - y - h)]
    for bx, by, bw, bh in bars:
        if bw > 0 and bh > 0 and shot.black_share(bx, by, bw, bh) < 1.0:
            bad.append("the bar at %d,%d (%dx%d) is not black" % (bx, by, bw, bh))
    if shot.black_share(x, y, w, h) > 0.9:
        bad.append("the %dx%d picture at %d,%d is mostly black" % (w, h, x, y))
    return (x, y, w, h), bad


def window_picture(shot, client=(640, 480)):
    """The picture of a shot of the desktop with the show's window on it: the window is all
    that differs from the desktop's colour (its top left pixel); its client area sits in the
    frame's bottom centre, with borders of equal width at the sides and the bottom."""
    background = shot.at(0, 0)
    xs, ys = [], []
    for y in range(shot.height):
        for x in range(shot.width):
            if shot.at(x, y) != background:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None, ["no window on the desktop"]
    left, top, right, bottom = min(xs), min(ys), max(xs) + 1, max(ys) + 1
    width, height = right - left, bottom - top
    border = (width - client[0]) // 2
    if not (0 <= width - client[0] <= 20 and 0 <= height - client[1] <= 60):
        return None, ["the window is %dx%d, not a %dx%d picture in a frame" %
                      (width, height, client[0], client[1])]
    area = (left + border, bottom - border - client[1], client[0], client[1])
    if shot.black_share(*area) > 0.9:
        return area, ["the window's picture is mostly black"]
    return area, []


def shown(mode, scene, paths):
    bad, pictures = [], []
    for path in paths:
        shot = load(path)
        area, wrong = whole_picture(shot) if mode == "whole" else window_picture(shot)
        print("%s: picture at %s%s" % (path, area, "".join("; " + w for w in wrong)))
        bad += ["%s: %s" % (path, w) for w in wrong]
        if area is not None:
            x, y, w, h = area
            if w * 3 != h * 4:
                bad.append("%s: the picture is %dx%d, not 4:3" % (path, w, h))
            pictures.append(shot.sample(x, y, w, h))
    text, found = shows_text(pictures, scene)
    print("scene %d: thin strokes in the text's rows, near the top: %s" % (scene, found))
    if not text:
        bad.append("scene %d shows its text" % scene)
    return bad


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command, args = argv[1], argv[2:]
    if command == "scenes" and len(args) == 13:
        bad = scenes(args)
    elif command == "texts" and len(args) == 1:
        bad = []
        for scene in (1, 2):
            shots = ["scene%d" % scene] + ["scene%d-text-%d" % (scene, k) for k in (1, 2, 3)]
            text, found = shows_text([load("%s/%s.png" % (args[0], s)) for s in shots], scene)
            print("scene%d: thin strokes in the text's rows, near the top: %s" % (scene, found))
            if not text:
                bad.append("scene%d shows its text" % scene)
    elif command == "sound" and len(args) == 2:
        samples = []
        for path in args:
            with wave.open(path, "rb") as w:
                if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (1, 1, 22050):
                    print("%s is not 22050 Hz 8-bit mono" % path)
                    return 1
                samples.append(w.readframes(w.getnframes()))
        good, found = sound(*samples)
        print(found)
        bad = [] if good else ["the recorded sound is the tune"]
    elif command == "shown" and len(args) >= 3 and args[0] in ("whole", "window") and \
            args[1] in ("1", "2"):
        bad = shown(args[0], int(args[1]), args[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for name in bad:
        print("not so:", name)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
