/*
 * Turns a command line into one run of the laboratory and prints what it found. The options are
 * parsed first, then a single Lab serves the whole run: the shortest-win search, the games of the
 * players, the search of the spawn sequences and the hammer check follow one another on it. Each
 * stage starts its games from seeds derived from the same base seed or from the game's own start,
 * and leaves only counts behind. Those counts are turned into text at the end, either as one table
 * row or as the long report, and the exit status depends only on whether a winning list was found
 * and replayed.
 */
#include "board/lab/Report.h"

#include "board/lab/Lab.h"
#include "board/lab/Players.h"
#include "board/lab/Search.h"

#include "board/Level.h"
#include "board/lab/HeadlessTool.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace level_lab;

// Joins the goals and the special conditions of the level into one phrase, such as "2× 64 + 12
// crates + target 128". An objective of a type not listed here adds nothing to the text.
std::string objectivesText(Level& level) {
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " + ") + part; };
    for (const Level::Objective& o : level.objectives()) {
        if (o.type == "pieces") {
            add(std::to_string(o.count) + "× " + std::to_string(o.pieceValue));
        } else if (o.type == "score") {
            add("score " + std::to_string(o.count));
        } else if (o.type == "crates") {
            add(std::to_string(o.count) + " crates");
        } else if (o.type == "yinyang") {
            add(std::to_string(o.count) + " yin-yang");
        }
    }
    // Targets are grouped by value, so two targets of 64 read "2× target 64"; the map also puts
    // them in rising order of value.
    std::map<int, int> targets;
    for (const TargetState& t : level.targets()) {
        ++targets[t.value];
    }
    for (const auto& [value, count] : targets) {
        add((count > 1 ? std::to_string(count) + "× " : std::string()) + "target " + std::to_string(value));
    }
    if (!level.blockedCells().empty()) {
        add(std::to_string(level.blockedCells().size()) + " blocked");
    }
    if (!level.spawn) {
        add("no new pieces");
    }
    return text;
}

// A whole of 0 gives 0 instead of a division by zero, which happens when the greedy player won no
// game from other spawns.
double percent(long part, long whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The defaults hold for whatever the command line leaves out. A limit of 0 means the level keeps
// its own, and parse makes sure that maxBeam is not below beam.
struct Options {
    std::string levelFile;
    long games = 1000;
    uint32_t seed = 1;
    size_t beam = 300;
    size_t maxBeam = 30000;
    long sequences = 200;
    size_t sequenceBeam = 100;
    int64_t limit = 0;
    bool writeMoves = false;
    bool row = false;
    bool variants = false;
    // The players whose games are played: "random", "greedy" and "two-keys".
    std::set<std::string> players{"random", "greedy", "two-keys"};
};

// An argument the laboratory cannot take: the run ends with the usage told.
struct UsageError {};

// UsageError does not derive from std::exception, so when this is called inside the try block of
// parse it passes the handler there and reaches report directly.
[[noreturn]] void usage() {
    throw UsageError();
}

// Reads the arguments from left to right, so a repeated option takes its last value. Whatever does
// not start with "--" is the level file, and there must be exactly one.
Options parse(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Takes the argument after the option and moves the loop's index onto it, so that the loop
        // does not read it again as an option or a level file. An option at the end of the line
        // without its value is a usage error.
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) {
                usage();
            }
            return arguments[++i];
        };
        try {
            if (arg == "--games") {
                options.games = std::stol(value());
            } else if (arg == "--seed") {
                options.seed = static_cast<uint32_t>(std::stoul(value()));
            } else if (arg == "--beam") {
                options.beam = std::stoul(value());
            } else if (arg == "--max-beam") {
                options.maxBeam = std::stoul(value());
            } else if (arg == "--sequences") {
                options.sequences = std::stol(value());
            } else if (arg == "--sequence-beam") {
                options.sequenceBeam = std::stoul(value());
            } else if (arg == "--limit") {
                options.limit = std::stoll(value());
            } else if (arg == "--players") {
                options.players.clear();
                // The comma added at the end lets the loop close the last name like the others:
                // "random,greedy" becomes "random,greedy," and yields two names. An empty name, as
                // from "random,", is refused.
                std::string list = value() + ",";
                for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
                     at = comma + 1) {
                    const std::string name = list.substr(at, comma - at);
                    if (name != "random" && name != "greedy" && name != "two-keys") {
                        usage();
                    }
                    options.players.insert(name);
                }
            } else if (arg == "--variants") {
                options.variants = true;
            } else if (arg == "--write-moves") {
                options.writeMoves = true;
            } else if (arg == "--row") {
                options.row = true;
            } else if (arg.rfind("--", 0) == 0 || !options.levelFile.empty()) {
                usage();
            } else {
                options.levelFile = arg;
            }
        } catch (const std::exception&) {
            // std::stol and its kin throw when the text holds no number or one out of range; both
            // end as a usage error.
            usage();
        }
    }
    // At least one game is needed because the rates are shares of the games. Zero sequences is
    // allowed and leaves that column as "-".
    if (options.levelFile.empty() || options.games < 1 || options.sequences < 0 || options.beam < 1 ||
        options.sequenceBeam < 1) {
        usage();
    }
    // The widening may not end below its first width: --beam 50000 alone raises the default
    // maximum of 30000 to 50000.
    options.maxBeam = std::max(options.maxBeam, options.beam);
    return options;
}

// Only the extension changes, so "levels/012.plist" gives "levels/012.moves" in the same folder.
std::string movesFileOf(const std::string& levelFile) {
    std::filesystem::path path(levelFile);
    return path.replace_extension(".moves").string();
}

// Win counts of one player from the game's own start and from other spawns.
struct Rates {
    long fixed = 0;
    long other = 0;
    // Returns a reference so that a game's bool can be added straight to the right counter, as 1
    // or 0.
    long& of(const Start& start) { return start.fixed ? fixed : other; }
};

// With 1000 games, 450 wins from the fixed start and 382 from other spawns read "45.0 / 38.2 %".
std::string bothStarts(const Rates& rates, long games) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f %%", percent(rates.fixed, games),
                  percent(rates.other, games));
    return text;
}

// The order matters at the start: the limit is replaced before it is read back, because the search
// depth, the move cap and the printed limit all derive from it.
int run(const Options& options, std::FILE* out) {
    Lab lab(options.levelFile);
    Level& level = *lab.level;
    if (options.limit > 0) {
        level.setMovesLimit(options.limit);
    }
    const int64_t limit = level.movesLimit();
    const int searchDepth = static_cast<int>(std::max<int64_t>(limit, 1));

    const ShortestWin search = shortestWin(lab, options.beam, options.maxBeam, searchDepth);
    const std::string& winning = search.moves;
    // An empty list is never verified, and the file is written only for a verified one, so a
    // failed search leaves an existing moves file untouched.
    const bool verified = !winning.empty() && replays(lab, winning);
    if (options.writeMoves && verified) {
        std::ofstream file(movesFileOf(options.levelFile));
        for (char d : winning) {
            file << d << "\n";
        }
    }

    // The pairs of keys someone may press at random; the pair that wins most is reported.
    std::vector<std::string> pairs;
    // Taking b above a gives each pair once: L+R, L+U, L+D, R+U, R+D and U+D. The index of a pair
    // here is also its index in twoKeyWins.
    for (size_t a = 0; a < 4; ++a) {
        for (size_t b = a + 1; b < 4; ++b) {
            pairs.push_back(std::string{kDirections[a], kDirections[b]});
        }
    }
    Rates randomWins;
    Rates greedyWins;
    Rates peekingWins;
    std::vector<Rates> twoKeyWins(pairs.size());
    std::vector<int> greedyWinMoves;
    long greedyOtherWins = 0;
    std::map<std::string, long> used;
    const Census start = lab.start;
    // Gives the greedy player room to win well past the limit: a limit of 30 allows 90 moves,
    // while a limit of 10 is raised from 30 to 60.
    const int moveCap = static_cast<int>(std::max<int64_t>(limit * 3, 60));
    for (long game = 0; game < options.games; ++game) {
        const uint32_t seed = options.seed + static_cast<uint32_t>(game);
        // From the fixed start the seed changes only the player's choices, so those games differ
        // by choice alone; from the other start it changes the spawns as well. All players get the
        // same seeds, which keeps their rates comparable.
        for (const Start from : {Start{true, 0}, Start{false, seed}}) {
            if (options.players.count("random")) {
                randomWins.of(from) += playRandom(lab, from, seed).won;
            }
            for (size_t p = 0; p < pairs.size() && options.players.count("two-keys"); ++p) {
                twoKeyWins[p].of(from) += playTwoKeys(lab, from, seed, pairs[p]);
            }
            if (!options.players.count("greedy")) {
                continue;
            }
            if (options.variants) {
                peekingWins.of(from) += playGreedy(lab, from, seed, true, moveCap).won;
            }
            const GameResult greedy = playGreedy(lab, from, seed, false, moveCap);
            greedyWins.of(from) += greedy.won;
            // Only games from other spawns go on to the win moves and the mechanics; the fixed
            // start would weigh one spawn sequence as heavily as all the others together.
            if (from.fixed) {
                continue;
            }
            // Wins that came after the limit are kept here, since this list is meant to show what
            // other limits would give. The mechanics below count only wins within the limit.
            if (greedy.winMoves >= 0) {
                greedyWinMoves.push_back(greedy.winMoves);
            }
            if (!greedy.won) {
                continue;
            }
            ++greedyOtherWins;
            // Each line adds 1 when the mechanic was on the board at the start and the game made
            // use of it. Crates and yin-yang go by the game's counters, the lock, chains and ice
            // by a smaller count at the end, and targets only when none is left.
            used["crates"] += start.crated > 0 && greedy.brokenCrates > 0;
            used["lock"] += start.locks > 0 && greedy.end.locks < start.locks;
            used["chains"] += start.locked > 0 && greedy.end.locked < start.locked;
            used["ice"] += start.iced > 0 && greedy.end.iced < start.iced;
            used["yin-yang"] += (start.yin > 0 || start.yang > 0) && greedy.yinyang > 0;
            used["targets"] += start.targets > 0 && greedy.end.targets == 0;
        }
    }
    // Both the limit table and the tally of equal counts further down read this list as sorted.
    std::sort(greedyWinMoves.begin(), greedyWinMoves.end());

    // Spawn sequences that can still be won: a win found within the limit proves it. A sequence that
    // the first width does not win is searched wider until it is won; one still not won at the widest
    // is lost for good only when that search dropped no position, and makes the share a lower bound
    // otherwise.
    long winnable = 0;
    long unsettled = 0;
    size_t widest = options.sequenceBeam;
    for (long sequence = 0; sequence < options.sequences; ++sequence) {
        // These are the seeds the games used, so sequence 5 has the same engine seed as game 5
        // from other spawns.
        const Start from{false, options.seed + static_cast<uint32_t>(sequence)};
        const Widened found = winFromSpawns(lab, from, options.sequenceBeam, options.maxBeam, searchDepth);
        winnable += !found.moves.empty();
        // Neither won nor proved lost: one such sequence is enough to mark the share as a lower
        // bound.
        unsettled += found.moves.empty() && !found.proved;
        widest = std::max(widest, found.width);
    }

    // The pair of keys that wins most, from each start on its own.
    auto easiestPair = [&](bool fixed) {
        size_t easiest = 0;
        for (size_t p = 1; p < pairs.size(); ++p) {
            const Rates& rates = twoKeyWins[p];
            if ((fixed ? rates.fixed : rates.other) >
                (fixed ? twoKeyWins[easiest].fixed : twoKeyWins[easiest].other)) {
                easiest = p;
            }
        }
        char text[64];
        const long wins = fixed ? twoKeyWins[easiest].fixed : twoKeyWins[easiest].other;
        std::snprintf(text, sizeof text, "%.1f %% (%c+%c)", percent(wins, options.games), pairs[easiest][0],
                      pairs[easiest][1]);
        return std::string(text);
    };
    const std::string twoKeys = easiestPair(true) + " / " + easiestPair(false);

    std::string mechanics;
    // Names only mechanics that the level had at the start. The share is of the greedy wins from
    // other spawns: 40 of 160 such wins with broken crates read "crates 25 %".
    auto mechanic = [&](const char* name, bool present) {
        if (present) {
            char part[64];
            std::snprintf(part, sizeof part, "%s%s %.0f %%", mechanics.empty() ? "" : ", ", name,
                          percent(used[name], greedyOtherWins));
            mechanics += part;
        }
    };
    mechanic("crates", start.crated > 0);
    mechanic("lock", start.locks > 0);
    mechanic("chains", start.locked > 0);
    mechanic("ice", start.iced > 0);
    mechanic("yin-yang", start.yin > 0 || start.yang > 0);
    mechanic("targets", start.targets > 0);
    if (mechanics.empty()) {
        mechanics = "-";
    }
    // Put together in two steps, giving for instance "18 (proved, width 900)" or "18 (width 30000,
    // not falling)".
    std::string shortest =
        winning.empty() ? "none" : std::to_string(winning.size()) + (verified ? "" : " (does not replay!)");
    shortest += search.proved ? " (proved, width " + std::to_string(search.width) + ")"
                              : " (width " + std::to_string(search.width) +
                                    (search.falling ? ", still falling" : ", not falling") + ")";
    const std::string hammer = hammerCheck(lab);
    // Shows how much slack the limit leaves: a limit of 30 with a shortest list of 20 moves gives
    // 1.50. Without a list there is nothing to divide by and "-" stays.
    char ratio[32] = "-";
    if (!winning.empty()) {
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      static_cast<double>(limit) / static_cast<double>(winning.size()));
    }
    char sequences[64] = "-";
    // 150 winnable sequences out of 200 read "75.0 %", followed by "(at least)" when some remained
    // unsettled.
    if (options.sequences > 0) {
        std::snprintf(sequences, sizeof sequences, "%.1f %%%s", percent(winnable, options.sequences),
                      unsettled ? " (at least)" : "");
    }

    // The row replaces the long report and returns early, so the mash check further down is not
    // run for it. The exit status follows the same rule in both forms.
    if (options.row) {
        std::fprintf(out, "| %s %s | %u×%u | %s | %" PRId64 " | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                     std::filesystem::path(options.levelFile).stem().string().c_str(), level.name.c_str(),
                     level.boardSize(), level.boardSize(), objectivesText(level).c_str(), limit,
                     shortest.c_str(), ratio, bothStarts(randomWins, options.games).c_str(),
                     bothStarts(greedyWins, options.games).c_str(), sequences, twoKeys.c_str(),
                     mechanics.c_str(), hammer.c_str());
        return verified ? 0 : 1;
    }
    std::fprintf(out, "level %s \"%s\": %u×%u, %s, limit %" PRId64 "\n", options.levelFile.c_str(),
                 level.name.c_str(), level.boardSize(), level.boardSize(), objectivesText(level).c_str(),
                 limit);
    std::fprintf(out, "shortest win found: %s (limit/shortest %s): %s\n", shortest.c_str(), ratio,
                 winning.c_str());
    std::fprintf(out,
                 "games: %ld per player and start, seeds %u to %u; rates from the game's own start / "
                 "from other spawns\n",
                 options.games, options.seed, options.seed + static_cast<uint32_t>(options.games - 1));
    if (options.players.count("random")) {
        std::fprintf(out, "random wins: %s\n", bothStarts(randomWins, options.games).c_str());
    }
    if (options.players.count("greedy")) {
        std::fprintf(out, "greedy wins: %s\n", bothStarts(greedyWins, options.games).c_str());
    }
    if (options.variants && options.players.count("greedy")) {
        std::fprintf(out, "greedy that sees the spawn before it moves (variant): %s\n",
                     bothStarts(peekingWins, options.games).c_str());
    }
    for (size_t p = 0; p < pairs.size() && options.players.count("two-keys"); ++p) {
        std::fprintf(out, "two keys at random, %c+%c: %s\n", pairs[p][0], pairs[p][1],
                     bothStarts(twoKeyWins[p], options.games).c_str());
    }
    std::fprintf(out,
                 "spawn sequences that can still be won (width %zu): %s of %ld (widened up to %zu; %ld not "
                 "won by the widest search, which dropped positions)\n",
                 options.sequenceBeam, sequences, options.sequences, widest, unsettled);
    std::fprintf(out, "mechanics used in the greedy wins: %s\n", mechanics.c_str());
    // Moves counted at the win when the greedy player plays on past the limit (other spawns).
    std::fprintf(out, "greedy at limit N:");
    // The share is of all games, not of the wins. With 1000 games, 0.5 reads index 500: a limit of
    // the printed moves would have covered just over half of the games. With only 400 wins that
    // index does not exist and the entry is left out.
    for (double share : {0.3, 0.5, 0.75, 0.9, 0.95, 0.99}) {
        const size_t index = static_cast<size_t>(share * static_cast<double>(options.games));
        if (index < greedyWinMoves.size()) {
            std::fprintf(out, " %.0f%%@%d", share * 100, greedyWinMoves[index]);
        }
    }
    std::fprintf(out, "\ngreedy wins by moves:");
    // Walks the sorted list in runs of equal counts, j stopping at the first different one: 18,
    // 18, 21 prints "18:2 21:1".
    for (size_t i = 0; i < greedyWinMoves.size();) {
        size_t j = i;
        while (j < greedyWinMoves.size() && greedyWinMoves[j] == greedyWinMoves[i]) {
            ++j;
        }
        std::fprintf(out, " %d:%zu", greedyWinMoves[i], j - i);
        i = j;
    }
    // Mashing is checked only on a level without new pieces; otherwise the line shows "-".
    const std::string mash = level.spawn ? "-" : mashCheck(lab);
    std::fprintf(out, "\nmashing one or two keys: %s\none hammer strike can make it unwinnable: %s\n",
                 mash.c_str(), hammer.c_str());
    return verified ? 0 : 1;
}

} // namespace

int level_lab::report(const std::vector<std::string>& arguments, std::FILE* out) {
    Options options;
    try {
        // Parsing comes before the data folder is made, so a wrong argument returns 2 without
        // setting anything up.
        options = parse(arguments);
    } catch (const UsageError&) {
        std::fprintf(stderr, "usage: level_lab LEVEL.plist [--games N] [--seed S] [--beam W] [--max-beam W] "
                             "[--sequences N] [--sequence-beam W] [--limit N] [--players LIST] [--variants] "
                             "[--write-moves] [--row]\n");
        return 2;
    }
    // Must be declared before the run and live until it returns, because the Lab, with its players
    // and achievements, is created and destroyed inside run.
    board_tools::DataFolder folder("level-lab");
    return run(options, out);
}
