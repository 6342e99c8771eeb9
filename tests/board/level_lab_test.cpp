// The level laboratory (game/board/lab/Report.h) run as the levels report runs it, through its run in
// this process (one case runs the program), on small levels of tests/fixtures/board/lab whose outcome
// is known from the rules: its players get the game's own verdict, judge a move before the spawn, play
// from the game's own start as well as from other spawns, and its search for the shortest win widens
// until the length stops falling. The report's make target fails when a row fails.

#include "ToolRunsFixture.h"
#include "board/lab/Report.h"
#include "core/TempFolder.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const char* const kLabFixtures = "tests/fixtures/board/lab/";

// The statistical tests play the first games of a fixed seed, so that they pass or fail the same way
// on every run; LEVEL_LAB_TEST_SEED plays others (the seed is printed either way).
unsigned labSeed() {
    const char* text = std::getenv("LEVEL_LAB_TEST_SEED");
    const unsigned seed = text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 1u;
    std::printf("level laboratory seed %u (LEVEL_LAB_TEST_SEED sets it)\n", seed);
    return seed;
}

std::string seeded(const std::string& arguments) {
    return arguments + " --seed " + std::to_string(labSeed());
}

// The rates of one report: each player's "own start / other spawns" pair by the line's label.
struct Report {
    std::map<std::string, std::pair<double, double>> rates;
    double winnableSequences = -1.0;
    int shortest = -1;
    int status = -1;
    std::vector<std::string> lines;
};

// The report's lines read: the rates, the share of spawn sequences won and the shortest win.
Report readReport(int status, const std::vector<std::string>& lines) {
    Report report;
    report.status = status;
    report.lines = lines;
    for (const std::string& line : lines) {
        const size_t colon = line.rfind(": ");
        double own = 0.0;
        double other = 0.0;
        if (colon != std::string::npos &&
            std::sscanf(line.c_str() + colon + 2, "%lf / %lf %%", &own, &other) == 2) {
            report.rates[line.substr(0, colon)] = {own, other};
        }
        std::sscanf(line.c_str(), "spawn sequences that can still be won (width %*d): %lf %%",
                    &report.winnableSequences);
        std::sscanf(line.c_str(), "shortest win found: %d", &report.shortest);
    }
    return report;
}

// The laboratory's run in this process, from the repository root (where the tests run), on a level of
// the fixtures: its report and its exit status.
Report runLab(const std::string& level, const std::string& arguments) {
    std::istringstream words(kLabFixtures + level + " " + arguments);
    const std::vector<std::string> argumentList{std::istream_iterator<std::string>(words),
                                                std::istream_iterator<std::string>()};
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    if (!out) {
        ADD_FAILURE() << "no memory stream for the report";
        return {};
    }
    const int status = level_lab::report(argumentList, out);
    std::fclose(out);
    std::vector<std::string> lines;
    std::istringstream printed(std::string(text, size));
    std::free(text);
    for (std::string line; std::getline(printed, line);) {
        lines.push_back(line);
    }
    return readReport(status, lines);
}

// The laboratory as a program, in a process of its own.
Report runLabProgram(const std::string& level, const std::string& arguments) {
    const tarn_test::ProgramRun run = tarn_test::runProgram(
        std::string(LEVEL_LAB_PROGRAM) + " " + kLabFixtures + level + " " + arguments, {});
    return readReport(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, run.lines);
}

std::string describe(const Report& report) {
    std::string text;
    for (const std::string& line : report.lines) {
        text += line + "\n";
    }
    return text;
}

class LevelLab : public board_test::ToolRunsFixture {};

// The target in the middle can be filled only by a spawned 4: blocked cells keep every slide away
// from it. With a limit of 1 the game is won exactly when the two pieces of the start cover it, since
// the last allowed move places no new piece: no choice of move matters, so every player wins the same
// games, and from the game's own start either all or none. A player judged by counting moves without
// the limit would also win where the spawn of that last move lands on the target.
//
// The spawn lands on the target in about one game of six: over 50 games a rate of 5 % or less comes
// about once in a hundred seeds, and the first 50 of seed 1 hold games that tell a player judged
// without the limit apart (it wins 10 points more).
TEST_F(LevelLab, ThePlayersGetTheGamesOwnVerdictAndBothStarts) {
    const Report report = runLab("spawn_target.plist", seeded("--games 50 --sequences 50 --max-beam 300"));
    SCOPED_TRACE(describe(report));
    ASSERT_EQ(report.rates.count("random wins"), 1u);
    const auto [own, other] = report.rates.at("random wins");
    EXPECT_TRUE(own == 0.0 || own == 100.0) << own;
    EXPECT_GT(other, 5.0);
    EXPECT_LT(other, 95.0);
    ASSERT_EQ(report.rates.count("greedy wins"), 1u);
    EXPECT_EQ(report.rates.at("greedy wins").first, own);
    EXPECT_EQ(report.rates.at("greedy wins").second, other);
    // Someone pressing two keys wins no game the others lose (a press that moves nothing ends no
    // turn, so it fills no target).
    for (const char* pair : {"L+R", "L+U", "L+D", "R+U", "R+D", "U+D"}) {
        SCOPED_TRACE(pair);
        const std::string player = std::string("two keys at random, ") + pair;
        ASSERT_EQ(report.rates.count(player), 1u);
        EXPECT_LE(report.rates.at(player).first, own);
        EXPECT_LE(report.rates.at(player).second, other);
    }
    // The same 100 spawn sequences: a search finds a win in exactly those the players won.
    EXPECT_EQ(report.winnableSequences, other);
    // The report's status says whether a winning list exists from the game's own start.
    EXPECT_EQ(report.status, own == 100.0 ? 0 : 1);
}

// With moves to spare the same target rewards knowing where the next piece lands. The greedy player
// cannot know it and judges the board its move leaves before the spawn; the variant that judges
// after the spawn wins far more often.
//
// The variant's lead is about 22 points and the greedy player's lead over random about -1; over 60
// games of twelve seeds apart the leads ranged from 16.7 to 28.3 and from -11.7 to 8.4, inside both
// margins.
TEST_F(LevelLab, TheGreedyPlayerJudgesAMoveBeforeTheSpawn) {
    const Report report =
        runLab("spawn_target.plist", seeded("--games 60 --sequences 0 --beam 1 --max-beam 1 --limit 6 "
                                            "--players random,greedy --variants"));
    SCOPED_TRACE(describe(report));
    ASSERT_EQ(report.rates.count("greedy wins"), 1u);
    ASSERT_EQ(report.rates.count("greedy that sees the spawn before it moves (variant)"), 1u);
    const double fair = report.rates.at("greedy wins").second;
    const double seeing = report.rates.at("greedy that sees the spawn before it moves (variant)").second;
    EXPECT_GT(seeing, fair + 15.0);
    // Blind to the spawn, it does no better than a player who moves at random.
    EXPECT_LT(fair, report.rates.at("random wins").second + 10.0);
}

bool says(const Report& report, const std::string& text) {
    return std::any_of(report.lines.begin(), report.lines.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A beam of one position (the search's guess alone) finds a win of 5 swipes on this crates level;
// 4 swipes win it, as a beam of 81 (every list of up to 3 swipes and more) finds. Started narrow, the
// search widens and shortens; a width that drops no position sees every shorter list, so it proves
// the length, and only then does the search say so.
TEST_F(LevelLab, TheShortestWinIsSearchedWiderUntilAWidthProvesIt) {
    const Report exhaustive = runLab("crates.plist", "--games 1 --sequences 0 --beam 81 --max-beam 81");
    ASSERT_EQ(exhaustive.shortest, 4) << describe(exhaustive);
    EXPECT_TRUE(says(exhaustive, "shortest win found: 4 (proved")) << describe(exhaustive);
    const Report narrow = runLab("crates.plist", "--games 1 --sequences 0 --beam 1 --max-beam 1");
    ASSERT_EQ(narrow.shortest, 5) << describe(narrow);
    EXPECT_FALSE(says(narrow, "proved")) << describe(narrow);

    const Report widened = runLab("crates.plist", "--games 1 --sequences 0 --beam 1 --max-beam 729");
    EXPECT_EQ(widened.shortest, 4) << describe(widened);
    EXPECT_TRUE(says(widened, "(proved")) << describe(widened);
    EXPECT_EQ(widened.status, 0);
}

// With one move to spare, a beam of one position misses the win of many spawn sequences of the
// crates level. Each sequence is searched wider until it is won, so every one of them counts; a
// sequence the widest search still misses makes the share a lower bound, and the report says so.
TEST_F(LevelLab, ASpawnSequenceIsSearchedWiderUntilItIsWon) {
    const std::string level = "--games 1 --limit 5 --sequences 30 --sequence-beam 1 --beam 1";
    const Report narrow = runLab("crates.plist", level + " --max-beam 1");
    EXPECT_LT(narrow.winnableSequences, 90.0) << describe(narrow);
    EXPECT_TRUE(says(narrow, "% (at least) of 30")) << describe(narrow);

    const Report widened = runLab("crates.plist", level + " --max-beam 729");
    EXPECT_EQ(widened.winnableSequences, 100.0) << describe(widened);
    EXPECT_FALSE(says(widened, "(at least)")) << describe(widened);
}

// No spawn brings a yin or a yang back on this level, but the board's hammer spares both while the
// goal still needs them, so no strike can leave the goal out of reach. The laboratory runs as the
// program here, its report alone on its standard output.
TEST_F(LevelLab, TheHammerCheckKnowsTheBoardSparesANeededYinAndYang) {
    const Report report = runLabProgram("yinyang.plist", "--games 1 --sequences 0 --beam 30 --max-beam 30");
    EXPECT_NE(
        std::find(report.lines.begin(), report.lines.end(), "one hammer strike can make it unwinnable: no"),
        report.lines.end())
        << describe(report);
}

// "make levels-report" runs the laboratory on every shipped level, several at once. A stand-in that
// fails one level's row shows that the target prints every row in order and then fails, whatever
// the sorting of the rows says.
TEST(LevelsReport, PrintsEveryRowAndFailsWhenARowFailed) {
    tarn_test::TempFolder release;
    std::filesystem::create_directories(release.file("game"));
    tarn_test::writeBytes(release.file("game/level_lab"), "#!/bin/sh\n"
                                                          "for last in \"$@\"; do :; done\n"
                                                          "name=$(basename \"$last\" .plist)\n"
                                                          "echo \"| $name |\"\n"
                                                          "[ \"$name\" != 013 ]\n");
    std::filesystem::permissions(release.file("game/level_lab"), std::filesystem::perms::owner_all);
    // The recipe runs the program by a path relative to the repository root.
    const std::string relative =
        std::filesystem::relative(release.path, std::filesystem::current_path()).string();
    const tarn_test::ProgramRun run = tarn_test::runProgram(
        "make -s --no-print-directory -o build-release levels-report RELEASE_DIR=" + relative + " LAB_JOBS=4",
        {});
    std::vector<std::string> rows;
    for (const std::string& line : run.lines) {
        if (line.size() > 2 && line[2] != '-' && line.rfind("| 0", 0) == 0) {
            rows.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator("data/levels")) {
        if (entry.path().extension() == ".plist") {
            expected.push_back("| " + entry.path().stem().string() + " |");
        }
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), 13u);
    EXPECT_EQ(rows, expected) << run.log;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_NE(WEXITSTATUS(run.status), 0) << run.log;
    EXPECT_NE(run.log.find("a level failed"), std::string::npos) << run.log;
}

} // namespace
