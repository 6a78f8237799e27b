#!/usr/bin/env python3
"""Compose the show's tune and write it as a four-channel "M.K." module.

Usage: compose_tune.py [OUTPUT]     (default: tune.mod beside this script)

Everything is made here: the samples are synthesised, the patterns written
out below. No randomness beyond a fixed-seed generator and no timestamps, so
running the script again rebuilds the same file byte for byte.

Our player is simpler than the usual trackers, and the tune is written for it:
- a note starts once per row, always at volume 63; the sample's own volume
  and finetune are not used, so balance comes from Cxx on the note's row;
- only C (volume), A (slide), F (speed), D (break) and B (row jump) act, once
  per row. The tune keeps to C, plus one F: FA1 is a tempo for other
  trackers (our player ignores F above 0x0F) so that they play rows at our
  92.9 ms too and a check with another player hears the same pace. A and B
  are left out because other trackers slide per tick and read B as an order
  jump, so the tune would sound different there;
- a looping sample repeats from its loop start to the end of the sample, so
  every loop here ends at the sample's end;
- the mix has no room to spare: a full-scale voice at volume 64 takes a
  quarter of the 8-bit range, so samples peak a little under full scale and
  no volume goes above 64.

Song: A minor, 16 rows to a bar at speed 6 (about 161 beats a minute),
four bars to a pattern. Channel 1 bass, 2 drums, 3 chords or echo,
4 lead or arpeggio.
"""

import argparse
import math
import os
import struct
import sys

# ---------------------------------------------------------------------------
# Pitch

NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
# Amiga periods of octaves 1 to 3, finetune 0.
PERIOD_TABLE = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
PAL_CLOCK = 3546895


def period(note):
    """'A-2' -> 254."""
    name, octave = note[:2], int(note[2])
    if name not in NOTE_NAMES or not 1 <= octave <= 3:
        raise ValueError("no such note: " + note)
    return PERIOD_TABLE[(octave - 1) * 12 + NOTE_NAMES.index(name)]


def rate(note):
    """Sample values per second when a sample is played at this note."""
    return PAL_CLOCK / period(note)


# ---------------------------------------------------------------------------
# Sample synthesis

class Lcg:
    """Fixed-seed noise, the same on every run and every Python."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) / float(1 << 22) - 1.0   # -1 .. 1


PEAK = 118   # leaves a little headroom under 127 for four summed voices


def to_signed_bytes(values, peak=PEAK):
    """Scale so the loudest value is `peak`, round, and pad to whole words."""
    top = max(abs(v) for v in values)
    out = [int(round(v * peak / top)) for v in values]
    if len(out) % 2:
        out.append(0)
    return bytes((v + 256) % 256 for v in out)


def fade_tail(values, count):
    """Bring a one-shot sample to silence so it does not end with a click."""
    n = len(values)
    for i in range(max(0, n - count), n):
        values[i] *= (n - 1 - i) / count
    return values


def saw(phase_cycles, harmonics, weight=lambda k: 1.0):
    """Band-limited sawtooth (sum of sines), phase counted in cycles."""
    s = 0.0
    for k in range(1, harmonics + 1):
        s += weight(k) * math.sin(2 * math.pi * k * phase_cycles) / k
    return s


def kick_voice(t, phase):
    """One step of the kick: falling pitch, quick decay. Returns (value, phase)."""
    f = 46.0 + 140.0 * math.exp(-t / 0.03)
    return math.sin(2 * math.pi * phase) * math.exp(-t / 0.11), f


def make_kick(r, seconds, noise):
    out, phase = [], 0.0
    for i in range(int(r * seconds)):
        t = i / r
        v, f = kick_voice(t, phase)
        phase += f / r
        if t < 0.003:                     # the beater's click
            v += 0.5 * noise.next() * (1 - t / 0.003)
        out.append(math.tanh(2.4 * v))
    return fade_tail(out, int(r * 0.01))


def snare_voice(t, noise_value):
    tone = (math.sin(2 * math.pi * 185 * t) + 0.6 * math.sin(2 * math.pi * 330 * t)) \
        * math.exp(-t / 0.035)
    return 0.55 * tone + noise_value * math.exp(-t / 0.055)


def highpass(values, amount):
    """One-pole high-pass: keeps the hiss, drops the rumble."""
    out, prev_in, prev_out = [], 0.0, 0.0
    for x in values:
        y = amount * (prev_out + x - prev_in)
        out.append(y)
        prev_in, prev_out = x, y
    return out


def make_snare(r, seconds, noise, with_kick=False):
    n = int(r * seconds)
    hiss = highpass([noise.next() for _ in range(n)], 0.75)
    out, phase = [], 0.0
    for i in range(n):
        t = i / r
        v = snare_voice(t, hiss[i])
        if with_kick:
            k, f = kick_voice(t, phase)
            phase += f / r
            v = 0.8 * v + math.tanh(2.4 * k)
        out.append(v)
    return fade_tail(out, int(r * 0.01))


def make_hat(r, seconds, decay, noise):
    n = int(r * seconds)
    hiss = highpass(highpass([noise.next() for _ in range(n)], 0.55), 0.55)
    out = [hiss[i] * math.exp(-(i / r) / decay) for i in range(n)]
    return fade_tail(out, int(r * 0.005))


def make_bass():
    """128-value cycle; a bright pluck that closes to a round tone, which loops."""
    cycle, attack_cycles, loop_cycles = 128, 6, 2
    attack = cycle * attack_cycles
    out = []
    for i in range(attack + cycle * loop_cycles):
        closing = max(0.0, 1.0 - i / attack) ** 2      # constant once the loop starts
        cutoff = 3.0 + 22.0 * closing
        weight = lambda k, c=cutoff: 1.0 / (1.0 + (k / c) ** 4)
        ph = i / cycle
        v = saw(ph, 40, weight) + 0.5 * math.sin(2 * math.pi * ph)
        out.append(v * (1.0 + 0.25 * closing))
    return out, attack, cycle * loop_cycles


def make_lead():
    """32-value cycle, three saws 27 cents apart for width. The loop holds
    63, 64 and 65 whole cycles of them, so it joins without a seam."""
    attack, loop = 512, 2048
    voices = [(64, 1.0), (63, 0.55), (65, 0.55)]      # cycles per loop, level
    out = []
    for i in range(attack + loop):
        v = 0.0
        for cycles, level in voices:
            v += level * saw(i * cycles / loop, 11, lambda k: 1.0 / (1.0 + (k / 9.0) ** 2))
        env = min(1.0, i / 24.0) * (1.0 + 0.3 * max(0.0, 1.0 - i / attack))
        out.append(v * env)
    return out, attack, loop


def make_pluck():
    """Short pulse-wave blip for arpeggios, 32-value cycle, plays once."""
    cycle, n = 32, 1400
    out = []
    for i in range(n):
        ph = i / cycle
        cutoff = 2.0 + 12.0 * math.exp(-i / 250.0)
        v = 0.0
        for k in range(1, 15):
            # pulse of width 1/4: harmonic k has amplitude sin(pi k / 4) / k
            v += math.sin(math.pi * k / 4) / k / (1.0 + (k / cutoff) ** 2) \
                * math.cos(2 * math.pi * k * ph)
        out.append(v * math.exp(-i / 420.0) * min(1.0, i / 8.0))
    return fade_tail(out, 100)


def make_chord(ratios, span):
    """A triad plus octave, tuned pure, as one waveform that repeats every
    `span` values; each voice makes a whole number of cycles in it. The root
    makes span/32 cycles, so the chord's root sits where a lead note would.
    It starts bright and loud, settles, and loops its last span."""
    attack_spans = 2560 // span - 1
    attack = attack_spans * span
    out = []
    for i in range(attack + span):
        settle = max(0.0, 1.0 - i / attack)
        cutoff = 2.5 + 6.0 * settle ** 2
        level = 0.35 + 0.65 * settle ** 3
        v = 0.0
        for cycles in ratios:
            top = max(1, int(110 // cycles))          # keep below a third of the rate
            v += saw(i * cycles / span, top, lambda k, c=cutoff: 1.0 / (1.0 + (k / c) ** 3))
        out.append(v * level * min(1.0, i / 12.0))
    return out, attack, span


class Sample:
    def __init__(self, name, data, loop_start=0, loop_length=0):
        assert len(data) % 2 == 0 and len(data) < 2 * 65536
        assert loop_length == 0 or loop_start + loop_length == len(data)
        self.name, self.data = name, data
        self.loop_start, self.loop_length = loop_start, loop_length

    def header(self):
        if self.loop_length:
            start, length = self.loop_start // 2, self.loop_length // 2
        else:
            start, length = 0, 1                      # one word: plays once
        return struct.pack(">22sHBBHH", self.name.encode("ascii"), len(self.data) // 2,
                           0, 64, start, length)


def build_samples():
    noise = Lcg(0x2002)
    drum_rate = rate("C-3")
    samples = {}
    samples["kick"] = Sample("kick", to_signed_bytes(make_kick(rate("C-2"), 0.19, noise)))
    samples["kicksnare"] = Sample(
        "kick+snare", to_signed_bytes(make_snare(drum_rate, 0.165, noise, with_kick=True)))
    samples["snare"] = Sample("snare", to_signed_bytes(make_snare(drum_rate, 0.11, noise)))
    samples["closedhat"] = Sample("closed hat", to_signed_bytes(
        make_hat(drum_rate, 0.04, 0.012, noise)))
    samples["openhat"] = Sample("open hat", to_signed_bytes(
        make_hat(drum_rate, 0.15, 0.05, noise)))
    for key, maker in (("bass", make_bass), ("lead", make_lead)):
        values, start, length = maker()
        samples[key] = Sample(key, to_signed_bytes(values), start, length)
    samples["pluck"] = Sample("pluck", to_signed_bytes(make_pluck()))
    for key, ratios, span in (("minor", (10, 12, 15, 20), 320),
                              ("major", (4, 5, 6, 8), 128)):
        values, start, length = make_chord(ratios, span)
        samples[key] = Sample(key + " chord", to_signed_bytes(values), start, length)
    return samples


SAMPLE_ORDER = ["kick", "kicksnare", "snare", "closedhat", "openhat",
                "bass", "lead", "pluck", "minor", "major"]
NUMBER = {key: i + 1 for i, key in enumerate(SAMPLE_ORDER)}

# ---------------------------------------------------------------------------
# Patterns

ROWS, CHANNELS, BAR = 64, 4, 16
BASS, DRUMS, CHORDS, LEAD = 0, 1, 2, 3
FX_VOLUME, FX_SPEED = 0xC, 0xF


class Pattern:
    def __init__(self):
        # per cell: [sample, period, effect, parameter]
        self.cells = [[[0, 0, 0, 0] for _ in range(CHANNELS)] for _ in range(ROWS)]

    def note(self, row, ch, sample, note, volume=63):
        if row >= ROWS:
            return
        cell = self.cells[row][ch]
        assert cell[1] == 0, "two notes in one cell"
        cell[0], cell[1] = NUMBER[sample], period(note)
        if volume != 63:
            self.effect(row, ch, FX_VOLUME, volume)

    def effect(self, row, ch, effect, param):
        if row >= ROWS:
            return
        cell = self.cells[row][ch]
        assert cell[2] == 0 and cell[3] == 0, "two effects in one cell"
        assert effect != FX_VOLUME or param <= 64
        cell[2], cell[3] = effect, param

    def volume(self, row, ch, volume):
        self.effect(row, ch, FX_VOLUME, volume)

    def cut(self, row, ch):
        self.effect(row, ch, FX_VOLUME, 0)

    def encode(self):
        out = bytearray()
        for row in self.cells:
            for sample, per, effect, param in row:
                out += bytes([(sample & 0xF0) | (per >> 8), per & 0xFF,
                              ((sample & 0x0F) << 4) | effect, param])
        return bytes(out)


# Chord name -> (chord sample, note of its root). The chord samples sound
# an octave below a lead note of the same name.
CHORDS_AT = {
    "Am": ("minor", "A-1"), "Em": ("minor", "E-1"), "Dm": ("minor", "D-1"),
    "F": ("major", "F-1"), "C": ("major", "C-2"), "G": ("major", "G-1"),
    "E": ("major", "E-1"),
}
# Bass roots (low, high); the bass sounds two octaves under the lead.
BASS_AT = {
    "Am": ("A-1", "A-2"), "Em": ("E-1", "E-2"), "Dm": ("D-1", "D-2"),
    "F": ("F-1", "F-2"), "C": ("C-2", "C-3"), "G": ("G-1", "G-2"),
    "E": ("E-1", "E-2"),
}
# Arpeggio tones for the pluck, in lead register.
ARP_AT = {
    "Am": ("A-2", "C-3", "E-3"), "Em": ("E-2", "G-2", "B-2"), "Dm": ("D-2", "F-2", "A-2"),
    "F": ("F-2", "A-2", "C-3"), "C": ("G-2", "C-3", "E-3"), "G": ("G-2", "B-2", "D-3"),
    "E": ("E-2", "G#2", "B-2"),
}

MAIN = ["Am", "F", "C", "G"]
BREAKDOWN = ["F", "G", "Em", "Am"]
BUILD = ["F", "G", "Am", "E"]

# Drum steps: char -> (sample, note, volume)
DRUM_KIT = {
    "K": ("kick", "C-2", 63),
    "X": ("kicksnare", "C-3", 63),
    "S": ("snare", "C-3", 56),
    "s": ("snare", "C-3", 32),
    "o": ("openhat", "C-3", 40),
    "h": ("closedhat", "C-3", 36),
}


def drums(p, bar, steps, volumes=None):
    assert len(steps) == BAR
    for i, ch in enumerate(steps):
        if ch == ".":
            continue
        sample, note, vol = DRUM_KIT[ch]
        if volumes is not None:
            vol = volumes[i]
        p.note(bar * BAR + i, DRUMS, sample, note, vol)


def bass(p, bar, chord, steps, volume=63):
    """L low root, H octave up, 5 fifth above the low root, - cut."""
    low, high = BASS_AT[chord]
    fifth = {"A-1": "E-2", "E-1": "B-1", "D-1": "A-1", "F-1": "C-2",
             "C-2": "G-2", "G-1": "D-2"}[low]
    assert len(steps) == BAR
    for i, ch in enumerate(steps):
        row = bar * BAR + i
        if ch in "LH5":
            p.note(row, BASS, "bass", {"L": low, "H": high, "5": fifth}[ch], volume)
        elif ch == "-":
            p.cut(row, BASS)


def chords(p, bar, chord, steps, volume, ch=CHORDS):
    """X chord, - cut, digits 1-9 set volume to that many eighths of `volume`."""
    sample, note = CHORDS_AT[chord]
    assert len(steps) == BAR
    for i, c in enumerate(steps):
        row = bar * BAR + i
        if c == "X":
            p.note(row, ch, sample, note, volume)
        elif c == "-":
            p.cut(row, ch)
        elif c.isdigit():
            p.volume(row, ch, volume * int(c) // 8)


def arp(p, bar, chord, volume, ch=LEAD, order=(0, 1, 2), rows=range(BAR)):
    tones = ARP_AT[chord]
    for n, i in enumerate(rows):
        p.note(bar * BAR + i, ch, "pluck", tones[order[n % len(order)]], volume)


def melody(p, bar, line, volume, ch=LEAD, sample="lead", delay=0):
    """16 tokens a bar: a note ('E-3', or 'E-3:20' with its own hex volume),
    'vNN' a new hex volume, '===' cut, '...' hold or rest."""
    tokens = line.split()
    assert len(tokens) == BAR, line
    for i, tok in enumerate(tokens):
        row = bar * BAR + i + delay
        if tok == "...":
            continue
        if tok == "===":
            p.cut(row, ch)
        elif tok.startswith("v"):
            p.volume(row, ch, int(tok[1:], 16))
        elif ":" in tok:
            note, vol = tok.split(":")
            p.note(row, ch, sample, note, int(vol, 16))
        else:
            p.note(row, ch, sample, tok, volume)


MELODY_A = [
    "A-2 ... ... C-3 ... ... E-3 ... D-3 ... C-3 ... D-3 ... E-3 ...",
    "F-3 ... ... E-3 ... ... C-3 ... A-2 ... ... ... C-3 ... A-2 ...",
    "G-3 ... ... E-3 ... ... C-3 ... E-3 ... G-3 ... A-3 ... G-3 ...",
    "D-3 ... ... B-2 ... ... G-2 ... ... ... B-2 ... C-3 ... D-3 ...",
]
MELODY_B = [
    "E-3 ... ... A-3 ... ... G-3 ... E-3 ... D-3 ... E-3 ... C-3 ...",
    "C-3 ... ... A-2 ... ... C-3 ... F-3 ... ... ... E-3 ... F-3 ...",
    "G-3 ... ... ... ... ... E-3 ... G-3 ... A-3 ... G-3 ... E-3 ...",
    "D-3 ... ... ... ... ... B-2 ... D-3 ... G-3 ... ... === ... ...",
]
MELODY_SOFT = [
    "C-3 ... ... ... ... ... ... ... A-2 ... ... ... C-3 ... ... ...",
    "D-3 ... ... ... ... ... ... ... B-2 ... ... ... D-3 ... ... ...",
    "E-3 ... ... ... ... ... G-3 ... ... ... ... ... B-2 ... ... ...",
    "A-2 ... ... ... v24 ... ... ... v1C ... ... ... v14 ... v0C ...",
]

GROOVE = "K.o.X.o.K.o.X.o."
FILL = "K.o.X.o.K.oKX.SS"
OFFBEAT_BASS = "-.L.-.H.-.L.-.H."
ROLLING_BASS = "-LLH-LLH-LLH-L5H"
STABS = "X.-X.-X.-.X-X.-."


def groove_drums(p, fill_last=False):
    for bar in range(4):
        drums(p, bar, FILL if fill_last and bar == 3 else GROOVE)


def pattern_intro():
    """Chords swell in over an arpeggio; hats arrive halfway."""
    p = Pattern()
    p.effect(0, BASS, FX_SPEED, 0xA1)       # tempo for other trackers only
    for bar, chord in enumerate(MAIN):
        chords(p, bar, chord, "X.......4.......", 0x18 + 8 * bar)
        arp(p, bar, chord, 0x14 + 6 * bar)
        if bar >= 2:
            drums(p, bar, "..h...h...h...h.")
    return p


def pattern_intro_kick():
    """Four to the floor and the offbeat bass come in; a snare roll leads on."""
    p = Pattern()
    for bar, chord in enumerate(MAIN):
        chords(p, bar, chord, "X.......6.......", 0x30)
        arp(p, bar, chord, 0x2C)
        bass(p, bar, chord, OFFBEAT_BASS)
        if bar < 3:
            drums(p, bar, "K.h.K.h.K.h.K.h.")
    drums(p, 3, "K.h.K.h.SsSsSSSS",
          [63, 0, 36, 0, 63, 0, 36, 0, 40, 28, 44, 32, 48, 52, 56, 60])
    return p


def pattern_groove():
    p = Pattern()
    groove_drums(p)
    for bar, chord in enumerate(MAIN):
        bass(p, bar, chord, OFFBEAT_BASS)
        chords(p, bar, chord, STABS, 0x34)
        arp(p, bar, chord, 0x30, order=(0, 1, 2, 1))
    return p


def pattern_lead(line, fill_last):
    p = Pattern()
    groove_drums(p, fill_last)
    for bar, chord in enumerate(MAIN):
        bass(p, bar, chord, OFFBEAT_BASS)
        chords(p, bar, chord, STABS, 0x2C)
        melody(p, bar, line[bar], 0x3C)
    return p


def pattern_breakdown():
    """No kick: held chords, a soft lead and long bass notes."""
    p = Pattern()
    for bar, chord in enumerate(BREAKDOWN):
        chords(p, bar, chord, "X.......6...5...", 0x30)
        bass(p, bar, chord, "L.......H.......", 0x30)
        drums(p, bar, "..h...h...h...h." if bar < 2 else "..h.h.h.h.h.h.hh")
        melody(p, bar, MELODY_SOFT[bar], 0x2C)
    return p


def pattern_build():
    """Snare roll doubling each bar under rising arpeggios, ending on the
    dominant so the drop lands on the tonic."""
    p = Pattern()
    rolls = ["S.......S.......", "S...S...S...S...", "S.S.S.S.S.S.S.S.", "SSSSSSSSSSSSSSSS"]
    for bar, chord in enumerate(BUILD):
        chords(p, bar, chord, "X...............", 0x28)
        bass(p, bar, chord, "L.L.L.L.L.L.L.L." if bar < 3 else "L.L.L.L.LLLLLLL-")
        arp(p, bar, chord, 0x18 + 8 * bar, order=(0, 1, 2),
            rows=range(BAR if bar < 3 else BAR - 1))
        vols = [min(64, 24 + bar * 10 + i * 2) for i in range(BAR)]
        drums(p, bar, rolls[bar], vols)
    p.cut(63, CHORDS)
    p.cut(63, LEAD)
    return p


def pattern_drop(line, fill_last):
    """Rolling bass, the lead and its echo three rows behind on channel 3."""
    p = Pattern()
    groove_drums(p, fill_last)
    for bar, chord in enumerate(MAIN):
        bass(p, bar, chord, ROLLING_BASS, 0x38)
        melody(p, bar, line[bar], 0x40)
        melody(p, bar, line[bar], 0x1C, ch=CHORDS, delay=3)
    return p


def pattern_outro():
    """The groove thins out and settles on A minor before the song starts over."""
    p = Pattern()
    for bar in range(3):
        drums(p, bar, GROOVE if bar < 2 else "K.o.X.o.K.o.X...")
    for bar, chord in enumerate(MAIN[:3]):
        bass(p, bar, chord, OFFBEAT_BASS)
        chords(p, bar, chord, "X.......6.......", 0x30)
        arp(p, bar, chord, 0x2C - 6 * bar)
    bass(p, 3, "Am", "L...............", 0x30)
    chords(p, 3, "Am", "X...6...4...2...", 0x30)
    melody(p, 3, "A-2 ... ... ... v20 ... ... ... v14 ... ... ... v0A ... === ...", 0x2C)
    p.cut(63, BASS)
    p.cut(63, CHORDS)
    return p


def build_song():
    patterns = [
        pattern_intro(),                    # 0
        pattern_intro_kick(),               # 1
        pattern_groove(),                   # 2
        pattern_lead(MELODY_A, False),      # 3
        pattern_lead(MELODY_B, True),       # 4
        pattern_breakdown(),                # 5
        pattern_build(),                    # 6
        pattern_drop(MELODY_A, False),      # 7
        pattern_drop(MELODY_B, True),       # 8
        pattern_outro(),                    # 9
    ]
    order = [0, 1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 7, 8, 9]
    return patterns, order


# ---------------------------------------------------------------------------
# File

def module_bytes():
    samples = build_samples()
    patterns, order = build_song()
    out = bytearray(struct.pack("20s", b"intro tune"))
    for key in SAMPLE_ORDER:
        out += samples[key].header()
    for _ in range(31 - len(SAMPLE_ORDER)):
        out += struct.pack(">22sHBBHH", b"", 0, 0, 0, 0, 1)
    out += bytes([len(order), 0])
    out += bytes(order + [0] * (128 - len(order)))
    out += b"M.K."
    assert len(out) == 1084
    for p in patterns:
        out += p.encode()
    for key in SAMPLE_ORDER:
        out += samples[key].data
    return bytes(out), len(order)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "tune.mod"))
    args = parser.parse_args(argv)
    data, positions = module_bytes()
    if len(data) >= 32 * 1024:
        sys.exit("tune is %d bytes, over the 32 KB budget" % len(data))
    with open(args.output, "wb") as f:
        f.write(data)
    seconds = positions * ROWS * 2048 / 22050
    print("%s: %d bytes, %d positions, about %.1f s before it repeats"
          % (args.output, len(data), positions, seconds))


if __name__ == "__main__":
    main(sys.argv[1:])
