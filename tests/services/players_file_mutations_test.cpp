// A real players' file, damaged as a disk, an editor or a careless hand would damage it (cut short, a
// byte changed, a key renamed, a value of another kind): once the game has read it, added a player and
// saved, every player it held is in the new file, or else its bytes are kept beside it and the player
// is told. The file (tests/fixtures/services/players.xml) was written by the game for three players
// (tests/fixtures/services/players.steps): Ann, who played an endless game and left it, Bo, who never
// played, and Cy, whose endless game is stored in it.
#include "services/PlayersFileCheck.h"
#include "services/ProfileFixture.h"
#include "support/TestSeed.h"

#include "core/Value.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::Value;
using tarn_test::PlayersFileRound;

const char* const kRealFile = "tests/fixtures/services/players.xml";
const char* const kNewcomer = "Newcomer";

// One damaged form of the file and what was done to make it.
struct Damage {
    std::string bytes;
    std::string what;
};

struct Tag {
    size_t at;  // the '<'
    size_t end; // one past the '>'
    std::string name;
    bool closing;
    bool empty; // "<true/>"
};

std::vector<Tag> tagsOf(const std::string& text) {
    std::vector<Tag> tags;
    const std::regex tag("<(/?)([a-z_]+)(/?)>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        tags.push_back({static_cast<size_t>(m.position(0)), static_cast<size_t>(m.position(0) + m.length(0)),
                        m[2].str(), m[1].length() != 0, m[3].length() != 0});
    }
    return tags;
}

// The index of the tag that closes the one opened at tags[open].
size_t closingTag(const std::vector<Tag>& tags, size_t open) {
    int depth = 0;
    for (size_t i = open; i < tags.size(); ++i) {
        if (tags[i].empty) {
            continue;
        }
        depth += tags[i].closing ? -1 : 1;
        if (depth == 0) {
            return i;
        }
    }
    return tags.size();
}

class Damages {
public:
    Damages(std::string original, unsigned seed)
        : original(std::move(original)), random(seed), tags(tagsOf(this->original)) {
        for (size_t i = 0; i < tags.size(); ++i) {
            if (tags[i].name == "key" && !tags[i].closing && i + 1 < tags.size()) {
                keys.push_back({tags[i].end, tags[i + 1].at});
            }
            if (!tags[i].closing && tags[i].name != "key" && tags[i].name != "plist") {
                values.push_back(i);
            }
        }
    }

    Damage cutShort() {
        const size_t length = pick(1, original.size() - 1);
        return {original.substr(0, length), "cut to " + std::to_string(length) + " bytes"};
    }

    Damage byteChanged() {
        std::string bytes = original;
        const size_t at = pick(0, original.size() - 1);
        const auto mask = static_cast<char>(pick(1, 255));
        bytes[at] = static_cast<char>(bytes[at] ^ mask);
        return {bytes, "byte " + std::to_string(at) + " ('" + original.substr(at, 1) + "' in \"" +
                           context(at) + "\") xor " + std::to_string(static_cast<unsigned char>(mask))};
    }

    size_t keyCount() const { return keys.size(); }
    size_t valueCount() const { return values.size(); }

    // The key of that index, renamed in one of the ways a hand or a damaged byte renames it.
    Damage keyRenamed(size_t index) {
        const auto [start, end] = keys[index];
        const std::string key = original.substr(start, end - start);
        std::string renamed = key;
        switch (pick(0, 3)) {
        case 0:
            renamed[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(renamed[0]))
                                               ? std::tolower(static_cast<unsigned char>(renamed[0]))
                                               : std::toupper(static_cast<unsigned char>(renamed[0])));
            break;
        case 1:
            renamed[pick(0, renamed.size() - 1)] = static_cast<char>(pick('a', 'z'));
            break;
        case 2:
            renamed += "s";
            break;
        default:
            renamed.erase(pick(0, renamed.size() - 1), 1);
            break;
        }
        if (renamed == key) {
            // A first character without case, or a letter replaced by itself.
            renamed += "_";
        }
        std::string bytes = original;
        bytes.replace(start, end - start, renamed);
        return {bytes, "key \"" + key + "\" at " + std::to_string(start) + " renamed \"" + renamed + "\""};
    }

    // The value element of that index made one of another kind.
    Damage kindChanged(size_t index) {
        static const char* const kKinds[] = {"string", "integer", "real",  "true",
                                             "false",  "dict",    "array", "date"};
        const size_t open = values[index];
        const Tag& tag = tags[open];
        std::string kind;
        do {
            kind = kKinds[pick(0, std::size(kKinds) - 1)];
        } while (kind == tag.name);
        std::string bytes = original;
        if (tag.empty) {
            bytes.replace(tag.at, tag.end - tag.at, "<" + kind + "/>");
        } else {
            // The closing tag first: replacing the opening one moves everything after it.
            const Tag& close = tags[closingTag(tags, open)];
            bytes.replace(close.at, close.end - close.at, "</" + kind + ">");
            bytes.replace(tag.at, tag.end - tag.at, "<" + kind + ">");
        }
        return {bytes, "<" + tag.name + "> at " + std::to_string(tag.at) + " (\"" + context(tag.at) +
                           "\") made <" + kind + ">"};
    }

private:
    size_t pick(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(random); }

    std::string context(size_t at) const {
        const size_t from = at < 30 ? 0 : at - 30;
        std::string text = original.substr(from, 60);
        for (char& c : text) {
            c = c == '\n' ? ' ' : c;
        }
        return text;
    }

    std::string original;
    std::mt19937 random;
    std::vector<Tag> tags;
    std::vector<std::pair<size_t, size_t>> keys;
    std::vector<size_t> values;
};

// The top-level entries of a player, each as its written text.
std::map<std::string, std::string> entriesOf(const Value& player) {
    std::map<std::string, std::string> entries;
    for (const std::string& key : player.keys()) {
        entries[key] = player.get(key).toPlist();
    }
    return entries;
}

// The original players that are not in the saved file. A saved player stands for an original one when
// it has its name, or else differs from it in one entry at most (the damage was in its name, or in
// the key of its name); each saved player stands for one original player at most, and the newcomer
// for none.
std::vector<std::string> playersNotSaved(const std::vector<Value>& original, const PlayersFileRound& round) {
    std::vector<const Value*> saved;
    for (const Value& player : round.savedPlayers) {
        if (player.get("name").toString() != round.savedSelection) {
            saved.push_back(&player);
        }
    }
    std::vector<bool> found(original.size(), false);
    for (size_t i = 0; i < original.size(); ++i) {
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            if ((*it)->get("name").toString() == original[i].get("name").toString()) {
                found[i] = true;
                saved.erase(it);
                break;
            }
        }
    }
    for (size_t i = 0; i < original.size(); ++i) {
        const std::map<std::string, std::string> wanted = entriesOf(original[i]);
        for (auto it = saved.begin(); !found[i] && it != saved.end(); ++it) {
            const std::map<std::string, std::string> have = entriesOf(**it);
            int differing = 0;
            for (const auto& [key, text] : wanted) {
                auto other = have.find(key);
                differing += other == have.end() || other->second != text ? 1 : 0;
            }
            if (differing <= 1) {
                found[i] = true;
                saved.erase(it);
                break;
            }
        }
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < original.size(); ++i) {
        if (!found[i]) {
            missing.push_back(original[i].get("name").toString());
        }
    }
    return missing;
}

class PlayersFileMutationTest : public tarn_test::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        original = tarn_test::readBytes(kRealFile);
        ASSERT_FALSE(original.empty()) << kRealFile;
        const Value document = Value::fromPlistText(tarn::ByteBuffer(original.data(), original.size()));
        for (size_t i = 0; i < document.get("users").size(); ++i) {
            players.push_back(document.get("users").at(i));
        }
        ASSERT_EQ(players.size(), 3u);
    }

    // Reads the damaged file, adds a player and saves; checks that nothing was lost without a copy
    // of the bytes and a word to the player.
    void expectNothingLostUntold(const Damage& damage) {
        SCOPED_TRACE(damage.what);
        testing::internal::CaptureStdout();
        const PlayersFileRound round = tarn_test::readAddAndSave(folder.path, damage.bytes, kNewcomer);
        const std::string log = testing::internal::GetCapturedStdout();
        const std::vector<std::string> missing = playersNotSaved(players, round);
        if (!missing.empty()) {
            std::ostringstream names;
            for (const std::string& name : missing) {
                names << " \"" << name << "\"";
            }
            EXPECT_TRUE(tarn_test::toldAndKept(round))
                << "lost without a copy or a word:" << names.str() << "\nkept: " << round.bytesKept
                << ", told: " << round.trouble.keptAs << "\nlog:\n"
                << log;
        }
        EXPECT_FALSE(round.savedPlayers.empty()) << "the new player was not saved\n" << log;
    }

    std::string original;
    std::vector<Value> players;
};

// Every key of the file renamed and every value made another kind, once each, and cuts and changed
// bytes at random.
TEST_F(PlayersFileMutationTest, EveryPlayerIsSavedAgainOrTheBytesAreKeptAndTold) {
    Damages damages(original, tarn_test::testSeed());
    for (size_t key = 0; key < damages.keyCount() && !HasFailure(); ++key) {
        expectNothingLostUntold(damages.keyRenamed(key));
    }
    for (size_t value = 0; value < damages.valueCount() && !HasFailure(); ++value) {
        expectNothingLostUntold(damages.kindChanged(value));
    }
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        expectNothingLostUntold(damages.cutShort());
        expectNothingLostUntold(damages.byteChanged());
    }
}

// The undamaged file is read whole: every player is saved again, and nothing is set aside or told.
TEST_F(PlayersFileMutationTest, TheRealFileIsReadWholeAndNothingIsTold) {
    testing::internal::CaptureStdout();
    const PlayersFileRound round = tarn_test::readAddAndSave(folder.path, original, kNewcomer);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(playersNotSaved(players, round).empty());
    EXPECT_EQ(round.savedPlayers.size(), 4u);
    EXPECT_EQ(round.playersRead, 3u);
    EXPECT_FALSE(round.bytesKept);
    EXPECT_FALSE(round.trouble.noPlayersRead || round.trouble.playersLeftOut);
}

} // namespace
