#!/usr/bin/env python3
"""Checks the #include lines of src/ and game/ against the layers written down in docs/architecture.md.

- A folder includes only its own layer and the layers below it (LAYERS, lowest first).
- The engine (src/) never includes the game (game/).
- SDL, SDL_mixer, OpenGL and libepoxy headers are included only in src/oslayer.
- A header private to its layer (PRIVATE_HEADERS in src/CMakeLists.txt; the platform layer's hold SDL
  and OpenGL types) is included only by files of that layer.
- A benchmark folder holds programs above its part: one under src/ may include the whole engine, one
  under game/ the engine and the game; nothing outside a benchmark folder includes one of its headers.

Where a file stands above its folder's layer, it is named below (STANDS_AT) with the layer it stands at:
it is checked against that layer, and the files that include it take it at that layer too. The layer
named is exactly the highest one the file includes, so the list says where each file stands and goes
stale loudly. Any other upward include fails the check; add to that list only what the design means
to keep, and say why.

Usage: scripts/check-layers.py [--root DIR]   (DIR defaults to the repository this script is in)
Reads only files git tracks. Exits 1 naming every include that breaks a rule, 0 when all hold.
"""

import argparse
import os
import re
import subprocess
import sys

# Lowest first; folders on one line share a layer and may include each other. Keep in step with the
# map at the top of docs/architecture.md.
LAYERS = [
    ["src/oslayer"],  # the platform layer: Win32, Direct3D 9 and audio on SDL2, OpenGL and SDL_mixer
    ["src/core"],  # values, events, scheduler, log, configuration, script VM
    ["src/render"],  # renderer interface, batching, textures, headless renderer
    ["src/render/fonts"],  # the three fonts
    ["src/render/d3d"],  # the renderer on the platform layer's Direct3D 9
    ["src/services"],  # players, lives, store, analytics
    ["src/audio"],  # sound engine and music player on the platform layer's audio
    ["src/scene", "src/actions"],  # nodes run actions and actions move nodes: one layer
    ["src/platform"],  # the window, its messages and the run loop that drives the application
    ["game/board", "game/board/lab"],  # board rules and levels; the level laboratory plays them headless
    ["game/screens"],  # the screens, the application class and the program entry
]

# Files that stand above their folder's layer: (the folder of the layer they stand at, reason). Their
# folder is where the engine's other folders look for them; the map in docs/architecture.md lists them.
STANDS_AT = {}

# Headers for their own layer's files only: the PRIVATE_HEADERS of src/CMakeLists.txt, which leaves them
# out of what the layers above see; read from there, so that the build and this check keep one list.
PRIVATE_HEADERS = re.compile(r"PRIVATE_HEADERS([^)]*)\)")


def layer_private(root):
    with open(os.path.join(root, "src", "CMakeLists.txt"), encoding="utf-8") as build:
        # Without its comments, which name the keyword too.
        text = re.sub(r"#[^\n]*", "", build.read())
    return {name for names in PRIVATE_HEADERS.findall(text) for name in names.split()}


PLATFORM_HEADER = re.compile(r"^(SDL2?/|SDL[^/]*\.h$|GL/|GLES\d*/|EGL/|KHR/|epoxy/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".cpp", ".cc", ".cxx")
INCLUDE_ROOTS = ("src", "game")
PLATFORM_LAYER = "src/oslayer"


def layer_of_folder(folder):
    for index, folders in enumerate(LAYERS):
        if folder in folders:
            return index
    return None


def layer_of_file(path):
    """The layer a file stands at: its own entry in STANDS_AT, else its folder's."""
    if path in STANDS_AT:
        return layer_of_folder(STANDS_AT[path][0])
    return layer_of_folder(os.path.dirname(path))


def benchmark_part(folder):
    """'src' or 'game' when the folder is a benchmark folder (or inside one), else None."""
    parts = folder.split("/")
    return parts[0] if "benchmark" in parts[1:] else None


def resolve(including, name, tracked):
    """The tracked file a quoted or angled include names, or None (a system or library header)."""
    candidates = [os.path.normpath(os.path.join(os.path.dirname(including), name))]
    candidates += [os.path.normpath(os.path.join(root, name)) for root in INCLUDE_ROOTS]
    for candidate in candidates:
        if candidate in tracked:
            return candidate
    return None


def check(root):
    listing = subprocess.run(["git", "-C", root, "ls-files", "--", *INCLUDE_ROOTS], capture_output=True,
                             text=True)
    if listing.returncode != 0:
        return [f"cannot list the files of {root}: {listing.stderr.strip()}"]
    listed = listing.stdout.split("\n")
    tracked = {path for path in listed if path}
    sources = sorted(path for path in tracked if path.endswith(SOURCE_SUFFIXES))
    problems = []
    private = layer_private(root)
    for path, (stands_at, _) in sorted(STANDS_AT.items()):
        if path not in tracked:
            problems.append(f"{path}: named in STANDS_AT but not tracked")
        elif layer_of_folder(stands_at) is None:
            problems.append(f"{path}: STANDS_AT names {stands_at}, which has no layer")
    for path in sorted(private - tracked):
        problems.append(f"{path}: named in PRIVATE_HEADERS of src/CMakeLists.txt but not tracked")
    includes_read = 0
    for path in sources:
        folder = os.path.dirname(path)
        part = folder.split("/")[0]
        benchmark = benchmark_part(folder)
        layer = layer_of_file(path)
        if layer is None and benchmark is None:
            problems.append(f"{path}: its folder {folder} has no layer in scripts/check-layers.py")
            continue
        # The highest layer the file includes, to hold its STANDS_AT entry to exactly that.
        highest_included = layer_of_folder(folder)
        # The layer's own benchmark (an empty window for reference) is part of the layer too.
        in_platform_layer = folder == PLATFORM_LAYER or folder.startswith(PLATFORM_LAYER + "/")
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                includes_read += 1
                name = match.group(2)
                closing = ">" if match.group(1) == "<" else '"'
                where = f"{path}:{number}: #include {match.group(1)}{name}{closing}"
                target = resolve(path, name, tracked)
                if target is None:
                    if PLATFORM_HEADER.match(name) and not in_platform_layer:
                        problems.append(f"{where}: SDL, OpenGL and epoxy headers belong in {PLATFORM_LAYER} only")
                    elif match.group(1) == '"':
                        problems.append(f"{where}: names no tracked file under {' or '.join(r + '/' for r in INCLUDE_ROOTS)}")
                    continue
                target_folder = os.path.dirname(target)
                if target in private:
                    # The platform layer's own benchmark (an empty window) is part of the layer here too.
                    own = in_platform_layer if target_folder == PLATFORM_LAYER else layer_of_file(target) == layer
                    if not own:
                        problems.append(f"{where}: a header private to {' with '.join(LAYERS[layer_of_file(target)])}")
                    continue
                target_part = target_folder.split("/")[0]
                if part == "src" and target_part == "game":
                    problems.append(f"{where}: the engine never includes the game")
                    continue
                if benchmark_part(target_folder) is not None:
                    if benchmark is None:
                        problems.append(f"{where}: only benchmark programs include benchmark headers")
                    continue
                if benchmark is not None:
                    continue  # a benchmark program sits above its whole part
                target_layer = layer_of_file(target)
                if target_layer is None:
                    problems.append(f"{where}: {target_folder} has no layer in scripts/check-layers.py")
                    continue
                if highest_included is not None:
                    highest_included = max(highest_included, target_layer)
                if target_layer > layer:
                    below = STANDS_AT[path][0] if path in STANDS_AT else folder
                    above = f"{target} (standing at {STANDS_AT[target][0]})" if target in STANDS_AT else target_folder
                    problems.append(f"{where}: {below} is below {above} in the layers")
        if path in STANDS_AT and highest_included is not None and highest_included != layer:
            problems.append(
                f"{path}: STANDS_AT puts it at {STANDS_AT[path][0]}, but the highest layer it includes is "
                f"{' with '.join(LAYERS[highest_included])}: name that one")
    if not sources or includes_read == 0:
        problems.append(f"no includes read under {root}: is it the repository?")
    return problems


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=default_root, help="the repository to check")
    arguments = parser.parse_args()
    problems = check(arguments.root)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} problem(s) with the layers of docs/architecture.md",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
