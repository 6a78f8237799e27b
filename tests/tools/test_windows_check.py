#!/usr/bin/env python3
"""windows_check.py decides check-windows.sh's verdicts on pictures and sound."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import windows_check as check  # noqa: E402

BLACK, NAVY, WHITE, DESK = (0, 0, 0), (0, 0, 40), (255, 255, 255), (40, 100, 150)


def picture(width, height, fill):
    """fill(x, y) -> (r, g, b)"""
    return check.Picture(width, height, bytes(c for y in range(height) for x in range(width)
                                              for c in fill(x, y)))


def scene(with_text, text_rows=(185, 195)):
    """A dark 320x200 picture; with text, thin white strokes every fourth column in the rows."""
    def fill(x, y):
        if with_text and text_rows[0] <= y < text_rows[1] and x % 4 == 1:
            return WHITE
        return NAVY
    return picture(320, 200, fill)


def widened(source, width, height, area):
    """The 320x200 source shown nearest in the area of a black output of the given size."""
    ax, ay, aw, ah = area

    def fill(x, y):
        if ax <= x < ax + aw and ay <= y < ay + ah:
            return source.at((x - ax) * 320 // aw, (y - ay) * 200 // ah)
        return BLACK
    return picture(width, height, fill)


class FourByThree(unittest.TestCase):
    def test_the_largest_centred_area(self):
        cases = [((1280, 720), (160, 0, 960, 720)), ((640, 480), (0, 0, 640, 480)),
                 ((1920, 1080), (240, 0, 1440, 1080)), ((800, 1000), (0, 200, 800, 600))]
        for output, area in cases:
            self.assertEqual(check.four_by_three_area(*output), area, output)


class Texts(unittest.TestCase):
    def test_strokes_in_the_rows_of_the_text_and_not_elsewhere(self):
        cases = [([scene(True)], True), ([scene(False)], False),
                 ([scene(False), scene(True)], True),
                 # Strokes as many near the top as in the text's rows: a busy picture.
                 ([scene(True, (5, 195))], False)]
        for pictures, expected in cases:
            self.assertEqual(check.shows_text(pictures, 1)[0], expected)


class WholeScreen(unittest.TestCase):
    def test_a_picture_between_black_bars(self):
        shot = widened(scene(True), 128, 72, (16, 0, 96, 72))
        area, bad = check.whole_picture(shot)
        self.assertEqual(area, (16, 0, 96, 72))
        self.assertEqual(bad, [])

    def test_a_bar_that_is_not_black_or_a_black_picture_is_wrong(self):
        stretched = widened(scene(False), 128, 72, (0, 0, 128, 72))
        self.assertTrue(check.whole_picture(stretched)[1])
        dark = picture(128, 72, lambda x, y: BLACK)
        self.assertTrue(check.whole_picture(dark)[1])


class Window(unittest.TestCase):
    def shot(self, frame_width, frame_height, client=(64, 48), inside=NAVY):
        left, top = 20, 10
        border = (frame_width - client[0]) // 2

        def fill(x, y):
            if not (left <= x < left + frame_width and top <= y < top + frame_height):
                return DESK
            cx, cy = x - left - border, y - top - (frame_height - border - client[1])
            if 0 <= cx < client[0] and 0 <= cy < client[1]:
                return inside
            return WHITE
        return picture(128, 72, fill)

    def test_the_client_area_in_the_frame(self):
        area, bad = check.window_picture(self.shot(68, 60), client=(64, 48))
        self.assertEqual(bad, [])
        self.assertEqual(area, (22, 10 + 60 - 2 - 48, 64, 48))

    def test_a_window_of_another_size_or_a_black_one_is_wrong(self):
        self.assertTrue(check.window_picture(self.shot(100, 60), client=(64, 48))[1])
        self.assertTrue(check.window_picture(self.shot(68, 60, inside=BLACK), client=(64, 48))[1])
        self.assertTrue(check.window_picture(picture(128, 72, lambda x, y: DESK))[1])


class Sound(unittest.TestCase):
    def tune(self, length):
        return bytes([128] * 100) + bytes((i * 7 + i // 300) % 251 for i in range(length))

    def test_the_tune_after_a_late_start_is_found(self):
        reference = self.tune(22050 * 6)
        played = bytes([128] * 5000) + reference
        good, found = check.sound(reference, played)
        self.assertTrue(good, found)

    def test_too_short_a_match_or_silence_fails(self):
        reference = self.tune(22050 * 6)
        short = reference[: 100 + 22050 * 3]
        self.assertFalse(check.sound(reference, short)[0])
        self.assertFalse(check.sound(reference, bytes([128]) * 22050 * 6)[0])
        self.assertFalse(check.sound(bytes([128]) * 1000, reference)[0])


class Scenes(unittest.TestCase):
    good = ["200", "0.2", "0.2", "0.3", "0.3", "0.05", "0.05", "0.5", "0.1",
            "0.01", "0.01", "0.01", "0.95"]

    def test_three_different_scenes(self):
        self.assertEqual(check.scenes(self.good), [])

    def test_each_scene_that_looks_wrong_is_named(self):
        cases = [(0, "10", "scene 1 shows many colours"),
                 (7, "0.01", "scene 2 is a blue picture"),
                 (12, "0.2", "scene 3 is mostly black")]
        for index, value, name in cases:
            values = list(self.good)
            values[index] = value
            self.assertIn(name, check.scenes(values))


if __name__ == "__main__":
    unittest.main()
