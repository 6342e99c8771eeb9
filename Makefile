# Two entry points for a fresh Debian 12 machine:
#   make play   install what is missing, build an optimised game and start it
#   make test   install what is missing, check the includes against the layers (make check-layers) and
#               the formatting (make check-format), build with ASan + UBSan and run every test under Xvfb
# Benchmarks, run by hand on the optimised build: make benchmark (the renderer's batching),
# make batch-benchmark (the renderer's whole frame in a window against a hand-written OpenGL batch),
# make scene-benchmark (a frame of a busy scene: CPU time and heap allocations), make profile-benchmark
# (saving the players' profile file), make font-benchmark (building a TrueType font's glyph atlas),
# make text-benchmark (a frame of many text nodes, unchanged and changing), make board-benchmark
# (moves per second of headless play on a 4x4 and an 8x8 board, the allocations of a frame that starts
# a move, and a frame of a full 8x8 board) and make screens-benchmark (launch to an interactive menu,
# preloading on the worker against serially, peak memory while playing, and draw calls on the game
# screen against texture and clip changes; with BENCHMARK_FLAGS=--device also the game in a window:
# the CPU of still screens, frames per second during moves and peak memory against an empty SDL +
# OpenGL window of the same size), make still-benchmark (the share of a core and the wakeups of the still main menu,
# visible, minimised and hidden, and of a level's goals card, board and pause menu, silent and with
# music, against SDL2_mixer alone playing the tune) and make endless-benchmark (free play for
# thousands of moves: the main thread's CPU, the bytes written and the resident size per window of
# moves, the launch on seven players with long saved games, and the first moves against a reference
# revision's). scripts/move_cpu_benchmark.sh compares builds' CPU per move in a window.
# CTest runs each of them once in a short form (ctest -L benchmark), so that none breaks unnoticed:
# one game, no reference build, the still screens checked but not measured (STILL_SECONDS=0).
# make levels-report plays every shipped level with the level laboratory (game/board/lab/level_lab.cpp):
# the win rates of a random, a greedy and a two-key player from the game's own start and from other
# spawns, the shortest win found, the share of spawn sequences that can still be won and the move
# list's check.
# make sounds regenerates the music and sounds under data/, make art the pictures (both install the
# generators' tools).

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
# -noreset: the server does not reset whenever its last client goes, which would refuse a window
# opened in that moment.
XVFB_SCREEN := -screen 0 1920x1200x24 -noreset

.PHONY: play test check-layers check-format levels-report benchmark scene-benchmark profile-benchmark font-benchmark text-benchmark board-benchmark screens-benchmark still-benchmark endless-benchmark batch-benchmark sounds art deps build-release build-test clean

deps:
	@scripts/install-deps.sh

# Both builds are configured by the presets in CMakePresets.json, which editors and tools read too.
build-release: deps
	cmake --preset release -B $(RELEASE_DIR)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

play: build-release
	./$(RELEASE_DIR)/game/tallytown

# The batching benchmark, run by hand: make benchmark SPRITES=20000 FRAMES=300 (BENCHMARK_FLAGS=--device
# draws into a real window).
SPRITES ?= 10000
FRAMES ?= 200
benchmark: build-release
	./$(RELEASE_DIR)/src/render_benchmark $(BENCHMARK_FLAGS) $(SPRITES) $(FRAMES)

# The renderer's CPU per frame against a hand-written OpenGL batch of the same quads, in a window (a
# display is needed): make batch-benchmark QUADS=10000 QUAD_FRAMES=120 ROUNDS=5 QUAD_SIZE=30.
QUADS ?= 10000
QUAD_FRAMES ?= 120
ROUNDS ?= 5
QUAD_SIZE ?= 30
batch-benchmark: build-release
	./$(RELEASE_DIR)/src/batch_benchmark $(QUADS) $(QUAD_FRAMES) $(ROUNDS) $(QUAD_SIZE)

# The per-frame cost of a busy scene, run by hand: make scene-benchmark NODES=2000 FRAMES=300.
NODES ?= 2000
scene-benchmark: build-release
	./$(RELEASE_DIR)/src/scene_benchmark $(NODES) $(FRAMES)

# The cost of one save of six players' profiles and of a change of player, on this machine's disk:
# make profile-benchmark SAVES=200.
SAVES ?= 200
profile-benchmark: build-release
	./$(RELEASE_DIR)/src/profile_benchmark $(SAVES)

# The time to build the game's font (its glyph atlas and kerning table): make font-benchmark BUILDS=20.
BUILDS ?= 20
font-benchmark: build-release
	./$(RELEASE_DIR)/src/font_benchmark $(BUILDS)

# A frame of many text nodes in the game's font: make text-benchmark TEXTS=200 FRAMES=300.
TEXTS ?= 200
text-benchmark: build-release
	./$(RELEASE_DIR)/src/text_benchmark $(TEXTS) $(FRAMES)

# Headless play and the drawing of a full board: make board-benchmark MOVES=2000 FRAMES=300.
MOVES ?= 2000
board-benchmark: build-release
	./$(RELEASE_DIR)/game/board_benchmark $(MOVES) $(FRAMES)

# The game's screens on the real data: make screens-benchmark PLAY_MOVES=300 RUNS=5
# (BENCHMARK_FLAGS=--device launches in a real window).
PLAY_MOVES ?= 300
RUNS ?= 5
screens-benchmark: build-release
	./$(RELEASE_DIR)/game/screens_benchmark $(BENCHMARK_FLAGS) $(PLAY_MOVES) $(RUNS)

# The still screens (main menu, a level's goals card, board and pause menu) in a window under openbox
# on an X server of its own (no display needed): make still-benchmark STILL_ROUNDS=3 STILL_SECONDS=20;
# STILL_GAMES="build/release/game/tallytown OTHER/tallytown" sets builds side by side, STILL_LOAD=32
# runs it beside 32 busy workers (stress-ng), and STILL_SECONDS=0 only checks that every screen is
# reached, measuring none.
STILL_ROUNDS ?= 3
STILL_SECONDS ?= 20
STILL_GAMES ?=
still-benchmark: build-release
	STILL_LOAD=$(STILL_LOAD) scripts/still_benchmark.sh $(STILL_ROUNDS) $(STILL_SECONDS) $(STILL_GAMES)

# Free play for thousands of moves on the real data, headless, from a fresh start (6 x 6, then 4 x 4
# as far as its game goes), with the launch on seven players with saved games against seven fresh
# ones, after the first moves against REFERENCE's in alternating rounds (REFERENCE is built once under
# build/reference/; REFERENCE=none skips it): make endless-benchmark ENDLESS_MOVES=5000
# ENDLESS_WINDOW=200 LAUNCHES=5 ENDLESS_ROUNDS=6 REFERENCE=4d43cb2.
ENDLESS_MOVES ?= 5000
ENDLESS_WINDOW ?= 200
LAUNCHES ?= 5
ENDLESS_ROUNDS ?= 6
REFERENCE ?= 4d43cb2
endless-benchmark: build-release
	REFERENCE=$(REFERENCE) JOBS=$(JOBS) scripts/endless_benchmark.sh $(ENDLESS_MOVES) $(ENDLESS_WINDOW) $(LAUNCHES) $(ENDLESS_ROUNDS)

# The level laboratory's table for the shipped levels, several levels at once:
# make levels-report GAMES=1000 SEED=1 LAB_JOBS=4 MAX_BEAM=30000. A level whose winning list was not found
# or does not replay marks its row and fails the target (after the whole table is printed). The searches
# widen up to MAX_BEAM positions: a 6x6 level takes many minutes at the default, so a first look at a
# level is best taken with a narrower one.
GAMES ?= 1000
SEED ?= 1
MAX_BEAM ?= 30000
LAB_JOBS ?= 4
levels-report: build-release
	@echo "| level | size | objectives | limit | shortest win found | limit/shortest | random wins (own start / other spawns) | greedy wins (own start / other spawns) | spawn sequences still winnable | two keys at random wins (own start / other spawns) | mechanic in greedy wins | one hammer strike can make it unwinnable |"
	@echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
	@rows=$$(mktemp) && status=0 && \
	  { ls data/levels/*.plist | xargs -P $(LAB_JOBS) -n 1 ./$(RELEASE_DIR)/game/level_lab --games $(GAMES) --seed $(SEED) --max-beam $(MAX_BEAM) --row > $$rows || status=$$?; } && \
	  sort $$rows && rm -f $$rows && \
	  echo "($(GAMES) games per player, start and level, seeds $(SEED) onwards)" && \
	  if [ $$status -ne 0 ]; then echo "levels-report: a level failed (status $$status)" >&2; fi && \
	  exit $$status

sounds:
	@scripts/install-deps.sh --assets
	python3 data/make_sounds.py

art:
	@scripts/install-deps.sh --assets
	python3 data/make_demo_art.py
	python3 data/make_theme_art.py
	python3 data/make_ui_art.py

build-test: deps
	cmake --preset test -B $(TEST_DIR)
	cmake --build $(TEST_DIR) -j $(JOBS)

# The includes of src/ and game/ against the layers of docs/architecture.md: seconds, no build needed.
check-layers: deps
	scripts/check-layers.py

# The end-to-end tests spend most of their time waiting on real time, so at least six run at once
# even on two cores.
TEST_JOBS ?= $(shell j=$(JOBS); echo $$(( j < 6 ? 6 : j )))
# Every tracked C++ file against .clang-format (scripts/check-format.sh --fix formats them).
check-format: deps
	scripts/check-format.sh

test: check-layers check-format build-test
	xvfb-run -a -s "$(XVFB_SCREEN)" \
	  ctest --test-dir $(TEST_DIR) --output-on-failure -j $(TEST_JOBS)

# ThreadSanitizer over the test programs whose code runs threads (the core, the services, the renderer,
# the platform layer's and the run loop's window programs, and the screens' loading and saving cases),
# built in build/tsan with the preset "tsan", run under Xvfb.
# The other sanitizers cannot see a race; this build cannot share a process with them.
.PHONY: tsan-test
TSAN_DIR := build/tsan
tsan-test: deps
	cmake --preset tsan -B $(TSAN_DIR)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tsan_tests
	xvfb-run -a -s "$(XVFB_SCREEN)" \
	  ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(TEST_JOBS)

clean:
	rm -rf build
