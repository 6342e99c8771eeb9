#!/usr/bin/env python3
"""Makes the game's music and interface sound from small scores written here.

Each score becomes a General MIDI file, rendered by fluidsynth with Debian's General MIDI sound font,
then trimmed, looped and levelled with sox and, for music, encoded with oggenc. Nothing is
downloaded: the tools come from `scripts/install-deps.sh --assets` (`make sounds` runs both).
Run from anywhere:
    python3 data/make_sounds.py

- data/music/menu.ogg: a relaxed eight-bar loop (electric piano over a warm pad, marimba and a light
  shaker) that ends where it begins: the tail of the last notes is folded back onto the start.
- data/sounds/click.wav: a soft, short marimba tap for buttons and panels.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOUND_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
RATE = 44100
TICKS = 480  # per quarter note

# General MIDI programs (counted from 0) and percussion keys.
ELECTRIC_PIANO = 4
MARIMBA = 12
WARM_PAD = 89
ACOUSTIC_BASS = 32
SHAKER = 70
PERCUSSION_CHANNEL = 9


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, tempo_bpm, programs, notes, end_tick):
    """programs: {channel: program}; notes: (start tick, length in ticks, channel, key, velocity)."""
    events = [(0, 0, bytes([0xFF, 0x51, 3]) + (60_000_000 // tempo_bpm).to_bytes(3, "big"))]
    for channel, program in programs.items():
        events.append((0, 1, bytes([0xC0 | channel, program])))
        events.append((0, 1, bytes([0xB0 | channel, 91, 40])))  # a little reverb, the same for all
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
    """Eight bars in F major at 88 beats a minute: Fmaj7 Dm7 Bbmaj7 C, twice, with a melody that
    answers itself and comes home to the first note of the loop."""
    bar = 4 * TICKS
    eighth = TICKS // 2
    chords = [
        ["F3", "A3", "C4", "E4"], ["D3", "F3", "A3", "C4"], ["Bb2", "D3", "F3", "A3"], ["C3", "E3", "G3", "Bb3"],
        ["F3", "A3", "C4", "E4"], ["D3", "F3", "A3", "C4"], ["Bb2", "D3", "F3", "A3"], ["C3", "E3", "G3", "C4"],
    ]
    roots = ["F2", "D2", "Bb1", "C2", "F2", "D2", "Bb1", "C2"]
    # (bar, beat in eighths, length in eighths, note)
    melody = [
        (0, 0, 3, "A4"), (0, 3, 1, "G4"), (0, 4, 2, "F4"), (0, 6, 2, "C5"),
        (1, 0, 4, "A4"), (1, 4, 2, "F4"), (1, 6, 2, "D4"),
        (2, 0, 3, "F4"), (2, 3, 1, "G4"), (2, 4, 4, "A4"),
        (3, 0, 2, "G4"), (3, 2, 2, "E4"), (3, 4, 4, "C4"),
        (4, 0, 3, "A4"), (4, 3, 1, "Bb4"), (4, 4, 2, "C5"), (4, 6, 2, "F5"),
        (5, 0, 4, "E5"), (5, 4, 2, "D5"), (5, 6, 2, "A4"),
        (6, 0, 3, "Bb4"), (6, 3, 1, "A4"), (6, 4, 2, "G4"), (6, 6, 2, "F4"),
        (7, 0, 4, "G4"), (7, 4, 2, "E4"), (7, 6, 2, "G4"),
    ]
    notes = []
    for index, chord in enumerate(chords):
        start = index * bar
        for name in chord:
            notes.append((start, bar, 1, key(name), 52))
        notes.append((start, 2 * TICKS, 3, key(roots[index]), 70))
        notes.append((start + 2 * TICKS + eighth, TICKS + eighth, 3, key(roots[index]) + 7, 60))
        # The marimba walks up the chord on the off-beats.
        for step, name in enumerate(chord):
            notes.append((start + (2 * step + 1) * eighth, eighth, 2, key(name) + 12, 44))
        for beat in range(8):
            notes.append((start + beat * eighth, eighth // 2, PERCUSSION_CHANNEL, SHAKER,
                          34 if beat % 2 else 48))
    for index, beat, length, name in melody:
        notes.append((index * bar + beat * eighth, length * eighth - 20, 0, key(name), 78))
    programs = {0: ELECTRIC_PIANO, 1: WARM_PAD, 2: MARIMBA, 3: ACOUSTIC_BASS}
    return 88, programs, notes, len(chords) * bar


def make_menu(work):
    tempo, programs, notes, end = menu_score()
    seconds = end / TICKS * 60.0 / tempo
    midi = os.path.join(work, "menu.mid")
    # The score is played twice so that the second pass starts with the first pass's tails ringing,
    # as a loop does; the second pass is what is kept.
    twice = notes + [(start + end, length, channel, k, v) for start, length, channel, k, v in notes]
    write_midi(midi, tempo, programs, twice, 2 * end + 4 * TICKS)
    raw = os.path.join(work, "menu_raw.wav")
    render(midi, raw)
    loop = os.path.join(work, "menu_loop.wav")
    run("sox", raw, loop, "trim", f"{seconds:.6f}", f"{seconds:.6f}", "remix", "-", "rate", "22050",
        "gain", "-n", "-6")
    target = os.path.join(HERE, "music", "menu.ogg")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    run("oggenc", "-Q", "-q", "0", "-o", target, loop)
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
    run("sox", raw, "-b", "16", target, "silence", "1", "0.001", "0.5%", "trim", "0", "0.25", "remix", "-",
        "fade", "q", "0.002", "0.25", "0.12", "rate", "22050", "gain", "-n", "-3")
    return target


def main():
    for tool in ("fluidsynth", "sox", "oggenc"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run scripts/install-deps.sh --assets")
    if not os.path.exists(SOUND_FONT):
        sys.exit(f"{SOUND_FONT} is missing: run scripts/install-deps.sh --assets")
    with tempfile.TemporaryDirectory() as work:
        for target in (make_menu(work), make_click(work)):
            print(os.path.relpath(target, os.path.dirname(HERE)))


if __name__ == "__main__":
    main()
