#!/usr/bin/env python3
"""Makes the game's music and interface sound from small scores written here.

Each score becomes a General MIDI file, rendered by fluidsynth with Debian's General MIDI sound font,
then trimmed, looped and levelled with sox and, for music, encoded with oggenc. Nothing is
downloaded: the tools come from `scripts/install-deps.sh --assets` (`make sounds` runs both).
Run from anywhere:
    python3 data/make_sounds.py

The same tools give the same files byte for byte (sox runs with its fixed random seed, oggenc with a
fixed stream serial); another version of fluidsynth, the sound font or libvorbis may not.

- data/music/menu.ogg: a relaxed 96 s loop of thirty-two bars (electric piano over a warm pad, bass,
  marimba and a light shaker) that ends where it begins: the score is rendered three times over and
  the middle pass kept, so that its start carries the tails of the end, and its first tenth of a
  second is faded from the following pass's start so that the last sample runs on into the first.
- data/music/game.ogg (80 s, steady), game_puzzle.ogg (102.4 s, thoughtful) and game_challenge.ogg
  (80 s, livelier): the game screen's loops, made the same way from their own scores and levelled
  alike, so that switching between tracks keeps the loudness.
- data/sounds/click.wav: a soft, short marimba tap for buttons and panels.
- data/sounds/*.wav (and the two stingers win.ogg and lose.ogg): the sounds of the effect files in
  data/effects/, each mixed from synthesiser notes and sox-made noise or tones (effect_sounds), dry
  and under half a second, the stingers under three.
"""
import array
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
SOUND_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
RATE = 44100
TICKS = 480  # per quarter note
MUSIC_RATE = 22050
# Headroom: the music at its configured factor (0.8), a merge and a stinger together peak below full
# scale wherever their peaks fall: 0.27 x 0.8 + 10^(-7/20) + 10^(-11/20) = 0.95, which leaves room for
# the Ogg coder's overshoot of a few per cent. The other effects keep their loudness relative to the
# merge.
EFFECT_GAIN = -7
STINGER_GAIN = -11
# The music sits under the effects: its peaks well below full scale and its loudness below the
# click's, whichever asks for less gain.
MUSIC_PEAK = 0.27
MUSIC_RMS = 0.07
# Coding noise at the file's two edges differs with the quality; at this one the decoded end still
# runs on into the decoded start without a step (at -1 and 0 it steps by three times as much) and
# the file stays near 330 KB.
MUSIC_QUALITY = "1"

# General MIDI programs (counted from 0) and percussion keys.
ELECTRIC_PIANO = 4
MARIMBA = 12
WARM_PAD = 89
ACOUSTIC_BASS = 32
FINGERED_BASS = 33
VIBRAPHONE = 11
CELESTA = 8
GLOCKENSPIEL = 9
MUSIC_BOX = 10
SHAKER = 70
KICK = 36
SIDE_STICK = 37
CLOSED_HAT = 42
LOW_FLOOR_TOM = 41
LOW_TOM = 45
RIDE_BELL = 53
TAMBOURINE = 54
CABASA = 69
CLAVES = 75
HIGH_WOOD_BLOCK = 76
LOW_WOOD_BLOCK = 77
PERCUSSION_CHANNEL = 9


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, tempo_bpm, programs, notes, end_tick, reverb=40):
    """programs: {channel: program}; notes: (start tick, length in ticks, channel, key, velocity)."""
    events = [(0, 0, bytes([0xFF, 0x51, 3]) + (60_000_000 // tempo_bpm).to_bytes(3, "big"))]
    for channel, program in programs.items():
        events.append((0, 1, bytes([0xC0 | channel, program])))
        events.append((0, 1, bytes([0xB0 | channel, 91, reverb])))  # the same reverb for all
    for start, length, channel, key, velocity in notes:
        # Offs sort before ons at the same tick so that a repeated key is not cut.
        events.append((start + length, 0, bytes([0x80 | channel, key, 0])))
        events.append((start, 2, bytes([0x90 | channel, key, velocity])))
    events.append((end_tick, 3, bytes([0xFF, 0x2F, 0])))
    events.sort(key=lambda event: (event[0], event[1]))
    track = b""
    now = 0
    for tick, _, data in events:
        track += variable_length(tick - now) + data
        now = tick
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS)
    with open(path, "wb") as out:
        out.write(header + b"MTrk" + struct.pack(">I", len(track)) + track)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def render(midi, wav):
    run("fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-F", wav, SOUND_FONT, midi)


NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def key(name):
    """'F4' -> 65, 'Bb3' -> 58."""
    pitch = NOTE[name[0]]
    rest = name[1:]
    if rest.startswith("b"):
        pitch -= 1
        rest = rest[1:]
    elif rest.startswith("#"):
        pitch += 1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pitch


def menu_score():
    """Thirty-two bars in F major at 80 beats a minute (96 s), in four sections of eight bars: the
    theme, an answer to it, a quieter bridge and the theme again, whose last bar leads back to the
    first. Electric piano melody over a warm pad, a bass, marimba and a light shaker."""
    bar = 4 * TICKS
    eighth = TICKS // 2
    voicing = {
        "Fmaj7": ["F3", "A3", "C4", "E4"], "Dm7": ["D3", "F3", "A3", "C4"], "Bbmaj7": ["Bb2", "D3", "F3", "A3"],
        "C7": ["C3", "E3", "G3", "Bb3"], "C": ["C3", "E3", "G3", "C4"], "Am7": ["A2", "C3", "E3", "G3"],
        "Gm7": ["G2", "Bb2", "D3", "F3"], "C7sus": ["C3", "F3", "G3", "Bb3"],
    }
    root = {"Fmaj7": "F2", "Dm7": "D2", "Bbmaj7": "Bb1", "C7": "C2", "C": "C2", "Am7": "A1", "Gm7": "G1",
            "C7sus": "C2"}
    theme = "Fmaj7 Dm7 Bbmaj7 C7 Fmaj7 Dm7 Bbmaj7 C"
    answer = "Fmaj7 Am7 Bbmaj7 C Dm7 Gm7 Bbmaj7 C7"
    bridge = "Bbmaj7 Am7 Gm7 Fmaj7 Bbmaj7 Am7 Gm7 C7sus"
    home = "Fmaj7 Dm7 Bbmaj7 C7 Fmaj7 Dm7 Gm7 C"
    sections = [("theme", theme), ("answer", answer), ("bridge", bridge), ("theme", home)]
    # Per bar of a section: (beat in eighths, length in eighths, note).
    theme_tune = [
        [(0, 3, "A4"), (3, 1, "G4"), (4, 2, "F4"), (6, 2, "C5")],
        [(0, 4, "A4"), (4, 2, "F4"), (6, 2, "D4")],
        [(0, 3, "F4"), (3, 1, "G4"), (4, 4, "A4")],
        [(0, 2, "G4"), (2, 2, "E4"), (4, 4, "C4")],
        [(0, 3, "A4"), (3, 1, "Bb4"), (4, 2, "C5"), (6, 2, "F5")],
        [(0, 4, "E5"), (4, 2, "D5"), (6, 2, "A4")],
        [(0, 3, "Bb4"), (3, 1, "A4"), (4, 2, "G4"), (6, 2, "F4")],
        [(0, 4, "G4"), (4, 2, "E4"), (6, 2, "G4")],
    ]
    answer_tune = [
        [(0, 4, "C5"), (4, 2, "A4"), (6, 2, "G4")],
        [(0, 3, "E5"), (3, 1, "D5"), (4, 4, "C5")],
        [(0, 2, "D5"), (2, 2, "C5"), (4, 2, "A4"), (6, 2, "F4")],
        [(0, 6, "G4"), (6, 2, "C5")],
        [(0, 3, "D5"), (3, 1, "E5"), (4, 4, "F5")],
        [(0, 2, "D5"), (2, 2, "Bb4"), (4, 4, "G4")],
        [(0, 3, "A4"), (3, 1, "C5"), (4, 2, "D5"), (6, 2, "F5")],
        [(0, 6, "E5"), (6, 2, "C5")],
    ]
    bridge_tune = [
        [(0, 6, "D5"), (6, 2, "C5")],
        [(0, 4, "C5"), (4, 4, "E5")],
        [(0, 6, "D5"), (6, 2, "Bb4")],
        [(0, 8, "A4")],
        [(0, 3, "F4"), (3, 1, "A4"), (4, 4, "D5")],
        [(0, 3, "C5"), (3, 1, "D5"), (4, 4, "E5")],
        [(0, 2, "F5"), (2, 2, "D5"), (4, 4, "Bb4")],
        [(0, 4, "C5"), (4, 2, "Bb4"), (6, 2, "G4")],
    ]
    tunes = {"theme": theme_tune, "answer": answer_tune, "bridge": bridge_tune}
    notes = []
    index = 0
    for kind, progression in sections:
        quiet = kind == "bridge"
        for chord_name, tune in zip(progression.split(), tunes[kind]):
            start = index * bar
            chord = voicing[chord_name]
            bass = key(root[chord_name])
            for name in chord:
                notes.append((start, bar, 1, key(name), 56 if quiet else 50))
            if quiet:
                # The bridge drops to a held bass and a marimba rippling up and down the chord.
                notes.append((start, bar, 3, bass, 60))
                for step, name in enumerate(chord + chord[2:0:-1] + chord[:2]):
                    notes.append((start + step * eighth, eighth, 2, key(name) + 12, 36))
            else:
                notes.append((start, 2 * TICKS, 3, bass, 70))
                notes.append((start + 2 * TICKS + eighth, TICKS + eighth, 3, bass + 7, 60))
                # The marimba walks up the chord on the off-beats.
                for step, name in enumerate(chord):
                    notes.append((start + (2 * step + 1) * eighth, eighth, 2, key(name) + 12, 44))
            for beat in range(8):
                if quiet and beat % 4 != 2:
                    continue
                notes.append((start + beat * eighth, eighth // 2, PERCUSSION_CHANNEL, SHAKER,
                              34 if beat % 2 else 48))
            for beat, length, name in tune:
                notes.append((start + beat * eighth, length * eighth - 20, 0, key(name), 66 if quiet else 78))
            index += 1
    programs = {0: ELECTRIC_PIANO, 1: WARM_PAD, 2: MARIMBA, 3: ACOUSTIC_BASS}
    return 80, programs, notes, index * bar


def chord_tone(chord, index, floor):
    """The index-th tone of a chord counted up from the first one at or above `floor` (a key):
    index 0 is that tone, len(chord) the same an octave up."""
    classes = sorted({(key(name) - floor) % 12 for name in chord})
    octave, step = divmod(index, len(classes))
    return floor + classes[step] + 12 * octave


def tune_notes(start, motif, chord, floor, channel, velocity):
    """A bar of melody: (beat in eighths, length in eighths, chord tone) over the chord, legato but
    detached."""
    eighth = TICKS // 2
    return [(start + beat * eighth, length * eighth - 20, channel, chord_tone(chord, index, floor), velocity)
            for beat, length, index in motif]


def game_score():
    """Steady: thirty-two bars in D major at 96 beats a minute (80 s), in four sections of eight
    bars (a theme, an answer, a quieter bridge and the theme again, whose last bar turns back to the
    first). A marimba tune over electric piano chords on every beat, a warm pad, a bass walking
    between root and fifth, a soft kick and side stick and a shaker in even eighths."""
    bar = 4 * TICKS
    eighth = TICKS // 2
    voicing = {
        "D": ["D3", "F#3", "A3", "D4"], "Bm": ["B2", "D3", "F#3", "B3"], "G": ["G2", "B2", "D3", "G3"],
        "A": ["A2", "C#3", "E3", "A3"], "Em": ["E3", "G3", "B3", "E4"], "F#m": ["F#3", "A3", "C#4", "F#4"],
        "A7": ["A2", "C#3", "G3", "A3"], "Gmaj7": ["G2", "B2", "D3", "F#3"], "Asus": ["A2", "D3", "E3", "A3"],
    }
    root = {"D": "D2", "Bm": "B1", "G": "G1", "A": "A1", "Em": "E2", "F#m": "F#2", "A7": "A1", "Gmaj7": "G1",
            "Asus": "A1"}
    sections = [
        ("theme", "D Bm G A D Bm Em A"),
        ("answer", "G A F#m Bm G A D D"),
        ("bridge", "Em A D Bm Gmaj7 Em Asus A"),
        ("theme", "D Bm G A D Bm Em A7"),
    ]
    # Motifs of chord tones; each section's eight bars pick from them.
    rise = [(0, 2, 0), (2, 2, 1), (4, 3, 2), (7, 1, 1)]
    fall = [(0, 3, 3), (3, 1, 2), (4, 2, 1), (6, 2, 0)]
    turn = [(0, 2, 2), (2, 1, 3), (3, 1, 2), (4, 4, 1)]
    hold = [(0, 6, 2), (6, 2, 1)]
    rest = [(0, 8, 0)]
    wide = [(0, 2, 1), (2, 2, 3), (4, 2, 4), (6, 2, 2)]
    plans = {
        "theme": [rise, fall, turn, hold, rise, wide, fall, rest],
        "answer": [wide, turn, fall, hold, wide, turn, rise, hold],
        "bridge": [hold, rest, hold, turn, hold, rest, turn, hold],
    }
    notes = []
    index = 0
    for kind, progression in sections:
        quiet = kind == "bridge"
        for chord_name, motif in zip(progression.split(), plans[kind]):
            start = index * bar
            chord = voicing[chord_name]
            bass = key(root[chord_name])
            for name in chord:
                notes.append((start, bar, 1, key(name), 44 if quiet else 40))
            # Electric piano chords on every beat, the upper three tones, short.
            for beat in range(4):
                for name in chord[1:]:
                    notes.append((start + beat * TICKS, TICKS - 120, 2, key(name) + 12,
                                  38 if quiet else (50 if beat % 2 == 0 else 42)))
            if quiet:
                notes.append((start, bar, 3, bass, 58))
            else:
                notes.append((start, TICKS, 3, bass, 70))
                notes.append((start + TICKS, TICKS, 3, bass + 7, 58))
                notes.append((start + 2 * TICKS, TICKS, 3, bass + 12, 62))
                notes.append((start + 3 * TICKS, TICKS, 3, bass + 7, 58))
                notes.append((start, TICKS // 4, PERCUSSION_CHANNEL, KICK, 52))
                notes.append((start + 2 * TICKS, TICKS // 4, PERCUSSION_CHANNEL, KICK, 46))
                notes.append((start + TICKS, TICKS // 4, PERCUSSION_CHANNEL, SIDE_STICK, 40))
                notes.append((start + 3 * TICKS, TICKS // 4, PERCUSSION_CHANNEL, SIDE_STICK, 40))
            for beat in range(8):
                notes.append((start + beat * eighth, eighth // 2, PERCUSSION_CHANNEL, SHAKER,
                              (22 if quiet else 30) if beat % 2 else (30 if quiet else 42)))
            notes += tune_notes(start, motif, chord, key("F#4"), 0, 64 if quiet else 80)
            index += 1
    programs = {0: MARIMBA, 1: WARM_PAD, 2: ELECTRIC_PIANO, 3: FINGERED_BASS}
    return 96, programs, notes, index * bar


def game_puzzle_score():
    """Thoughtful: thirty-two bars in A minor at 75 beats a minute (102.4 s): slow chords held by a
    pad, an electric piano turning each chord over in gentle eighths, a vibraphone tune with room
    between its phrases, a bass on the bar and a shaker only on the off-beats of two and four. The
    last bar's E chord leads back to the first bar's A minor."""
    bar = 4 * TICKS
    eighth = TICKS // 2
    voicing = {
        "Am9": ["A2", "E3", "B3", "C4"], "Fmaj7": ["F2", "C3", "E3", "A3"], "Cmaj7": ["C3", "G3", "B3", "E4"],
        "G6": ["G2", "D3", "E3", "B3"], "Dm9": ["D3", "A3", "E4", "F4"], "Em7": ["E2", "B2", "D3", "G3"],
        "Esus": ["E2", "B2", "D3", "A3"], "E": ["E2", "B2", "D3", "G#3"], "Am7": ["A2", "E3", "G3", "C4"],
        "Bbmaj7": ["Bb2", "F3", "A3", "D4"],
    }
    root = {"Am9": "A1", "Fmaj7": "F1", "Cmaj7": "C2", "G6": "G1", "Dm9": "D2", "Em7": "E1", "Esus": "E1",
            "E": "E1", "Am7": "A1", "Bbmaj7": "Bb1"}
    sections = [
        ("theme", "Am9 Fmaj7 Cmaj7 G6 Am9 Fmaj7 Dm9 Esus"),
        ("answer", "Fmaj7 G6 Em7 Am7 Dm9 G6 Cmaj7 E"),
        ("bridge", "Dm9 Am7 Bbmaj7 Fmaj7 Dm9 Am7 Esus E"),
        ("theme", "Am9 Fmaj7 Cmaj7 G6 Am9 Fmaj7 Esus E"),
    ]
    ask = [(0, 3, 2), (3, 1, 1), (4, 4, 3)]
    answer = [(2, 2, 3), (4, 2, 2), (6, 2, 1)]
    linger = [(0, 8, 2)]
    settle = [(0, 4, 1), (4, 4, 0)]
    climb = [(0, 2, 0), (2, 2, 1), (4, 4, 3)]
    silent = []
    plans = {
        "theme": [ask, answer, linger, silent, ask, climb, settle, silent],
        "answer": [climb, answer, linger, settle, climb, answer, linger, silent],
        "bridge": [linger, silent, ask, settle, linger, silent, answer, silent],
    }
    ripple = [0, 1, 2, 3, 4, 3, 2, 1]
    notes = []
    index = 0
    for kind, progression in sections:
        quiet = kind == "bridge"
        for chord_name, motif in zip(progression.split(), plans[kind]):
            start = index * bar
            chord = voicing[chord_name]
            for name in chord:
                notes.append((start, bar, 1, key(name), 52 if quiet else 46))
            notes.append((start, bar - 60, 3, key(root[chord_name]), 64))
            for step, tone in enumerate(ripple):
                if quiet and step % 2:
                    continue
                notes.append((start + step * eighth, 2 * eighth if quiet else eighth,
                              2, chord_tone(chord, tone, key("A3")), 40 if step == 0 else 32))
            for beat in (3, 7):
                notes.append((start + beat * eighth, eighth // 2, PERCUSSION_CHANNEL, SHAKER, 26))
            notes += tune_notes(start, motif, chord, key("A4"), 0, 62 if quiet else 70)
            index += 1
    programs = {0: VIBRAPHONE, 1: WARM_PAD, 2: ELECTRIC_PIANO, 3: ACOUSTIC_BASS}
    return 75, programs, notes, index * bar


def game_challenge_score():
    """Livelier: forty bars in E minor at 120 beats a minute (80 s), in five sections of eight bars
    (a theme, a second theme, a lighter bridge, the second theme and the theme again): a marimba
    running in eighths, electric piano tune and off-beat chords, a pad, a bass in a syncopated
    figure, kick, side stick and closed hi-hat. The last bar's B7 leads back to the first bar's
    E minor."""
    bar = 4 * TICKS
    eighth = TICKS // 2
    voicing = {
        "Em": ["E3", "G3", "B3", "E4"], "C": ["C3", "E3", "G3", "C4"], "G": ["G2", "B2", "D3", "G3"],
        "D": ["D3", "F#3", "A3", "D4"], "Am": ["A2", "C3", "E3", "A3"], "B7": ["B2", "D#3", "F#3", "A3"],
        "Bm": ["B2", "D3", "F#3", "B3"], "Cmaj7": ["C3", "E3", "G3", "B3"], "Dsus": ["D3", "G3", "A3", "D4"],
    }
    root = {"Em": "E2", "C": "C2", "G": "G1", "D": "D2", "Am": "A1", "B7": "B1", "Bm": "B1", "Cmaj7": "C2",
            "Dsus": "D2"}
    theme = "Em C G D Em C Am B7"
    second = "C D Bm Em C D Am B7"
    bridge = "Am Em Cmaj7 G Am Em Dsus D"
    sections = [("theme", theme), ("second", second), ("bridge", bridge), ("second", second),
                ("theme", theme)]
    drive = [(0, 1, 2), (1, 1, 3), (2, 2, 4), (4, 1, 3), (5, 1, 2), (6, 2, 1)]
    leap = [(0, 2, 4), (2, 1, 3), (3, 1, 2), (4, 3, 1), (7, 1, 2)]
    call = [(0, 3, 2), (3, 3, 3), (6, 2, 4)]
    land = [(0, 4, 2), (4, 2, 1), (6, 2, 0)]
    skip = [(1, 1, 1), (2, 1, 2), (3, 1, 3), (4, 4, 4)]
    drift = [(0, 8, 3)]
    plans = {
        "theme": [drive, leap, drive, land, drive, leap, call, land],
        "second": [call, skip, call, land, call, skip, leap, land],
        "bridge": [drift, land, drift, skip, drift, land, call, skip],
    }
    running = [0, 2, 1, 3, 2, 4, 3, 1]
    # Bass figure in eighths: (beat, length), root or octave above.
    figure = [(0, 3, 0), (3, 1, 12), (4, 2, 0), (6, 1, 7), (7, 1, 12)]
    notes = []
    index = 0
    for kind, progression in sections:
        light = kind == "bridge"
        for chord_name, motif in zip(progression.split(), plans[kind]):
            start = index * bar
            chord = voicing[chord_name]
            bass = key(root[chord_name])
            for name in chord:
                notes.append((start, bar, 1, key(name), 40 if light else 34))
            for step, tone in enumerate(running):
                notes.append((start + step * eighth, eighth - 30, 2, chord_tone(chord, tone, key("E4")),
                              46 if step % 2 == 0 else 36))
            if light:
                notes.append((start, bar - 60, 3, bass, 62))
            else:
                for beat, length, offset in figure:
                    notes.append((start + beat * eighth, length * eighth - 30, 3, bass + offset, 68))
                for beat in (1, 3):
                    for name in chord[1:]:
                        notes.append((start + beat * TICKS + eighth, eighth - 40, 4, key(name) + 12, 40))
                for beat in (0, 5):
                    notes.append((start + beat * eighth, TICKS // 4, PERCUSSION_CHANNEL, KICK, 56))
                for beat in (2, 6):
                    notes.append((start + beat * eighth, TICKS // 4, PERCUSSION_CHANNEL, SIDE_STICK, 46))
            for beat in range(8):
                notes.append((start + beat * eighth, eighth // 2, PERCUSSION_CHANNEL, CLOSED_HAT,
                              (24 if light else 32) if beat % 2 else (32 if light else 44)))
            notes += tune_notes(start, motif, chord, key("G4"), 0, 64 if light else 76)
            index += 1
    programs = {0: ELECTRIC_PIANO, 1: WARM_PAD, 2: MARIMBA, 3: FINGERED_BASS, 4: ELECTRIC_PIANO}
    return 120, programs, notes, index * bar


def read_floats(path):
    data = array.array("f")
    with open(path, "rb") as raw:
        data.frombytes(raw.read())
    return data


def write_wav(path, samples):
    pcm = array.array("h", (max(-32768, min(32767, round(value * 32768.0))) for value in samples))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(MUSIC_RATE)
        out.writeframes(pcm.tobytes())


def make_loop(work, name, score):
    """Renders a score into data/music/<name>.ogg, a loop of exactly the score's length."""
    tempo, programs, notes, end = score()
    # Whole milliseconds per beat keep the synthesiser's event clock on the same sample grid in
    # every pass, so that one pass sounds like the next.
    assert 60_000 % tempo == 0
    frames = end * 60 * MUSIC_RATE // (TICKS * tempo)
    midi = os.path.join(work, name + ".mid")
    # The score is played three times and the middle pass kept: it starts with the first pass's tails
    # ringing and runs on into the third pass's start, as the loop does when it wraps.
    thrice = [(start + n * end, length, channel, k, v) for n in range(3)
              for start, length, channel, k, v in notes]
    write_midi(midi, tempo, programs, thrice, 3 * end + 4 * TICKS)
    raw = os.path.join(work, name + "_raw.wav")
    render(midi, raw)
    mono = os.path.join(work, name + "_mono.f32")
    run("sox", "-R", raw, "-t", "raw", "-e", "floating-point", "-b", "32", mono, "remix", "-", "rate",
        str(MUSIC_RATE))
    played = read_floats(mono)
    loop = played[frames:2 * frames]
    # The sound at the wrap is the third pass's start, which differs from the middle pass's start only
    # by the synthesiser's free-running modulation: fade from the one to the other over the first
    # moment so that the end joins the start sample for sample.
    fade = MUSIC_RATE // 10
    for i in range(fade):
        weight = (i + 0.5) / fade
        loop[i] = weight * loop[i] + (1.0 - weight) * played[2 * frames + i]
    peak = max(abs(value) for value in loop)
    power = math.sqrt(sum(value * value for value in loop) / len(loop))
    gain = min(MUSIC_PEAK / peak, MUSIC_RMS / power)
    levelled = os.path.join(work, name + "_loop.wav")
    write_wav(levelled, (value * gain for value in loop))
    target = os.path.join(HERE, "music", name + ".ogg")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    run("oggenc", "-Q", "-q", MUSIC_QUALITY, "-s", "1", "-o", target, levelled)
    return target


def make_click(work):
    midi = os.path.join(work, "click.mid")
    write_midi(midi, 120, {0: MARIMBA}, [(0, TICKS // 4, 0, key("C6"), 70), (0, TICKS // 4, 0, key("G6"), 40)],
               TICKS)
    raw = os.path.join(work, "click_raw.wav")
    render(midi, raw)
    target = os.path.join(HERE, "sounds", "click.wav")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    # Dry and short: the reverb tail is cut with a quick fade, the leading silence trimmed.
    run("sox", "-R", raw, "-b", "16", target, "silence", "1", "0.001", "0.5%", "trim", "0", "0.25", "remix", "-",
        "fade", "q", "0.002", "0.25", "0.12", "rate", "22050", "gain", "-n", str(EFFECT_GAIN))
    return target


def ms(milliseconds, tempo=120):
    """Ticks for a time in milliseconds at the effects' tempo."""
    return round(milliseconds * TICKS * tempo / 60_000)


def midi_layer(programs, notes, reverb=10):
    """A layer played by the synthesiser: notes as for write_midi, their times in milliseconds."""
    return ("midi", programs, notes, reverb)


def synth_layer(*arguments):
    """A layer made by sox from nothing: the arguments of its synth effect and of whatever follows it."""
    return ("synth", arguments)


def make_effect(work, name, seconds, fade_out, layers, volumes=None, shape=(), gain=EFFECT_GAIN, extension="wav"):
    """Mixes the layers into data/sounds/<name>.<extension>: mono at 22,050 Hz, its leading silence
    trimmed, cut to `seconds` with a fade over the last `fade_out` seconds, shaped by the sox effects
    in `shape` and levelled so that its peak sits `gain` dB below full scale."""
    parts = []
    for number, layer in enumerate(layers):
        part = os.path.join(work, f"{name}_{number}.wav")
        if layer[0] == "midi":
            _, programs, notes, reverb = layer
            midi = os.path.join(work, f"{name}_{number}.mid")
            end = max(ms(start) + ms(length) for start, length, _, _, _ in notes) + TICKS
            write_midi(midi, 120, programs, [(ms(start), ms(length), channel, k, velocity)
                                             for start, length, channel, k, velocity in notes], end, reverb)
            raw = os.path.join(work, f"{name}_{number}_raw.wav")
            render(midi, raw)
            run("sox", "-R", raw, part, "remix", "-")
        else:
            run("sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", part, "synth", *layer[1])
        parts.append(part)
    mixed = os.path.join(work, f"{name}_mix.wav")
    if len(parts) == 1:
        shutil.copyfile(parts[0], mixed)
    else:
        inputs = []
        for part, volume in zip(parts, volumes or [1.0] * len(parts)):
            # Half of each: the sum keeps its headroom until the levelling below.
            inputs += ["-v", str(volume / 2), part]
        run("sox", "-R", "-m", *inputs, "-b", "16", mixed)
    levelled = os.path.join(work, f"{name}.wav")
    run("sox", "-R", mixed, "-b", "16", levelled, "silence", "1", "0.001", "0.5%", "trim", "0", str(seconds),
        *shape, "fade", "q", "0.002", str(seconds), str(fade_out), "gain", "-6", "rate", "22050", "gain", "-n",
        str(gain))
    target = os.path.join(HERE, "sounds", f"{name}.{extension}")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if extension == "ogg":
        run("oggenc", "-Q", "-q", "3", "-s", "1", "-o", target, levelled)
    else:
        shutil.copyfile(levelled, target)
    return target


def slide(direction):
    """A soft swish of filtered noise with a faint tone gliding the way the pieces go."""
    glide = {"left": "520/440", "right": "440/520", "up": "420/640", "down": "640/420"}[direction]
    band = {"left": "1100", "right": "1300", "up": "1600", "down": "900"}[direction]
    return dict(seconds=0.16, fade_out=0.1, gain=-15,
                layers=[synth_layer("0.2", "pinknoise", "gain", "-6", "band", band, "700", "fade", "q", "0.04", "0.2", "0.15"),
                        synth_layer("0.2", "sine", glide, "fade", "q", "0.03", "0.2", "0.14")],
                volumes=[1.0, 0.18])


def effect_sounds():
    """Name -> how make_effect makes it. Short and dry, except the two stingers; times in
    milliseconds."""
    low = key("C3")
    return {
        # A disabled button: a duller, lower and quieter tap than the click.
        "click_inact": dict(seconds=0.15, fade_out=0.08, gain=-13, shape=("lowpass", "1200"),
                            layers=[midi_layer({0: MARIMBA}, [(0, 100, 0, key("E4"), 60)])]),
        "slide_left": slide("left"),
        "slide_right": slide("right"),
        "slide_up": slide("up"),
        "slide_down": slide("down"),
        # Two pieces became one: a quick marimba step up with a glint an octave above.
        "merge": dict(seconds=0.3, fade_out=0.15,
                      layers=[midi_layer({0: MARIMBA, 1: CELESTA},
                                         [(0, 60, 0, key("E5"), 80), (55, 200, 0, key("B5"), 90),
                                          (55, 200, 1, key("B6"), 40)])]),
        # The largest pieces vanished: a bright run up to a ringing top.
        "merge_max": dict(seconds=0.4, fade_out=0.2,
                          layers=[midi_layer({0: MARIMBA, 1: GLOCKENSPIEL},
                                             [(0, 50, 0, key("C5"), 80), (35, 50, 0, key("E5"), 84),
                                              (70, 50, 0, key("G5"), 88), (105, 280, 0, key("C6"), 96),
                                              (105, 280, 1, key("C6"), 60), (105, 280, 1, key("G6"), 44)])]),
        # Nothing moved: a low muted knock.
        "no_move": dict(seconds=0.18, fade_out=0.1, gain=-9, shape=("lowpass", "700"),
                        layers=[midi_layer({0: MARIMBA}, [(0, 100, 0, low, 90),
                                                          (0, 100, PERCUSSION_CHANNEL, LOW_TOM, 70)])]),
        # No power-up or undo left: two soft low notes falling.
        "denied": dict(seconds=0.3, fade_out=0.12, gain=-9, shape=("lowpass", "1800"),
                       layers=[midi_layer({0: MARIMBA}, [(0, 90, 0, key("E4"), 80), (100, 180, 0, key("Bb3"), 80)])]),
        # A key turned in a lock: a wooden click, then a small chime.
        "open_lock": dict(seconds=0.4, fade_out=0.18,
                          layers=[midi_layer({0: MUSIC_BOX}, [(0, 40, PERCUSSION_CHANNEL, SIDE_STICK, 70),
                                                              (30, 40, PERCUSSION_CHANNEL, CLAVES, 50),
                                                              (70, 280, 0, key("C6"), 80), (70, 280, 0, key("G6"), 60)])]),
        # Chains came off: a rattle and two rising glints.
        "unlock": dict(seconds=0.4, fade_out=0.18,
                       layers=[midi_layer({0: GLOCKENSPIEL}, [(0, 80, PERCUSSION_CHANNEL, TAMBOURINE, 60),
                                                              (20, 80, PERCUSSION_CHANNEL, CABASA, 50),
                                                              (60, 120, 0, key("G5"), 70), (140, 220, 0, key("D6"), 76)])]),
        # A yin and a yang joined: an open fifth on the vibraphone and a celesta above it.
        "yin_yang": dict(seconds=0.5, fade_out=0.25, gain=-10,
                         layers=[midi_layer({0: VIBRAPHONE, 1: CELESTA},
                                            [(0, 400, 0, key("E5"), 80), (0, 400, 0, key("B5"), 70),
                                             (80, 350, 1, key("E6"), 60), (80, 350, 1, key("G#6"), 50)])]),
        # A crate broke: a splintering burst of noise over wood blocks.
        "remove_crate": dict(seconds=0.3, fade_out=0.15, gain=-9,
                             layers=[synth_layer("0.2", "brownnoise", "gain", "-6", "band", "900", "900", "fade", "q", "0.002",
                                                 "0.2", "0.18"),
                                     midi_layer({}, [(0, 60, PERCUSSION_CHANNEL, HIGH_WOOD_BLOCK, 90),
                                                     (35, 60, PERCUSSION_CHANNEL, LOW_WOOD_BLOCK, 80),
                                                     (70, 60, PERCUSSION_CHANNEL, HIGH_WOOD_BLOCK, 50)])],
                             volumes=[0.8, 1.0]),
        # Ice cracked: a bright crackle and a few glassy notes.
        "remove_ice": dict(seconds=0.35, fade_out=0.18,
                           layers=[synth_layer("0.15", "whitenoise", "gain", "-6", "highpass", "2500", "fade", "q", "0.001",
                                               "0.15", "0.14"),
                                   midi_layer({0: CELESTA}, [(0, 200, 0, key("G6"), 70), (25, 200, 0, key("D7"), 60),
                                                             (50, 200, 0, key("A6"), 55)])],
                           volumes=[0.5, 1.0]),
        # The hammer struck: a deep thump with a metallic edge.
        "hammer": dict(seconds=0.4, fade_out=0.2,
                       layers=[midi_layer({}, [(0, 120, PERCUSSION_CHANNEL, KICK, 120),
                                               (0, 120, PERCUSSION_CHANNEL, LOW_FLOOR_TOM, 100),
                                               (0, 120, PERCUSSION_CHANNEL, RIDE_BELL, 60)]),
                               synth_layer("0.12", "brownnoise", "gain", "-6", "lowpass", "400", "fade", "q", "0.001", "0.12",
                                           "0.11")],
                       volumes=[1.0, 0.6]),
        # A target got its piece: a bright ping.
        "target": dict(seconds=0.35, fade_out=0.2,
                       layers=[midi_layer({0: GLOCKENSPIEL, 1: CELESTA},
                                          [(0, 300, 0, key("G6"), 80), (0, 300, 1, key("D6"), 50)])]),
        # An objective counted one more: a small high tap.
        "objective_step": dict(seconds=0.2, fade_out=0.1, gain=-9,
                               layers=[midi_layer({0: MARIMBA}, [(0, 150, 0, key("A5"), 80)])]),
        # An objective is complete: a rising triad to the octave.
        "objective_complete": dict(seconds=0.6, fade_out=0.3,
                                   layers=[midi_layer({0: MARIMBA, 1: VIBRAPHONE},
                                                      [(0, 80, 0, key("C5"), 80), (70, 80, 0, key("E5"), 84),
                                                       (140, 80, 0, key("G5"), 88), (210, 350, 0, key("C6"), 92),
                                                       (210, 350, 1, key("C6"), 60), (210, 350, 1, key("E6"), 50)])]),
        # A move taken back: a vibraphone chord played backwards, swelling into its start.
        # The attack ends the sound; only a few milliseconds of fade keep the cut from clicking.
        "undo": dict(seconds=0.35, fade_out=0.005, gain=-11, shape=("reverse", "fade", "q", "0.08"),
                     layers=[midi_layer({0: VIBRAPHONE}, [(0, 500, 0, key("G4"), 70), (0, 500, 0, key("D5"), 60)])]),
        # The level is won: a run up into a held major chord.
        "win": dict(seconds=2.6, fade_out=1.0, gain=STINGER_GAIN, extension="ogg",
                    layers=[midi_layer({0: MARIMBA, 1: ELECTRIC_PIANO, 2: WARM_PAD, 3: GLOCKENSPIEL},
                                       [(0, 120, 0, key("C5"), 84), (125, 120, 0, key("E5"), 88),
                                        (250, 120, 0, key("G5"), 92), (375, 120, 0, key("C6"), 96),
                                        (500, 1900, 1, key("C4"), 70), (500, 1900, 1, key("E4"), 70),
                                        (500, 1900, 1, key("G4"), 70), (500, 1900, 1, key("D5"), 64),
                                        (500, 1900, 2, key("C3"), 60), (500, 1900, 2, key("G3"), 60),
                                        (500, 1900, 3, key("E6"), 70), (625, 1600, 3, key("G6"), 56)], reverb=40)]),
        # The game is lost: a slow fall onto a soft minor chord.
        "lose": dict(seconds=2.6, fade_out=1.2, gain=STINGER_GAIN, extension="ogg",
                     layers=[midi_layer({0: ELECTRIC_PIANO, 1: WARM_PAD},
                                        [(0, 240, 0, key("G4"), 76), (250, 240, 0, key("F4"), 72),
                                         (500, 240, 0, key("Eb4"), 68), (750, 1700, 0, key("D4"), 64),
                                         (750, 1700, 0, key("C4"), 56), (750, 1700, 0, key("F3"), 56),
                                         (0, 2400, 1, key("C3"), 50), (0, 2400, 1, key("Ab3"), 46),
                                         (750, 1650, 1, key("G2"), 50)], reverb=40)]),
    }


def main():
    for tool in ("fluidsynth", "sox", "oggenc"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run scripts/install-deps.sh --assets")
    if not os.path.exists(SOUND_FONT):
        sys.exit(f"{SOUND_FONT} is missing: run scripts/install-deps.sh --assets")
    with tempfile.TemporaryDirectory() as work:
        loops = [("menu", menu_score), ("game", game_score), ("game_puzzle", game_puzzle_score),
                 ("game_challenge", game_challenge_score)]
        targets = [make_loop(work, name, score) for name, score in loops] + [make_click(work)]
        targets += [make_effect(work, name, **how) for name, how in effect_sounds().items()]
        for target in targets:
            print(os.path.relpath(target, os.path.dirname(HERE)))


if __name__ == "__main__":
    main()
