// Feeds arbitrary bytes to the user manager as the players' file, then adds a player and saves, as the
// first start on a damaged file does. Beyond not crashing, nothing may be lost untold: every entry of
// the file's player list that can be a player is saved again beside the new one, and a file that is
// not empty but yields no player, or yields fewer players than its list holds entries, has its bytes
// kept beside it and the player told.
#include "FuzzFolder.h"
#include "services/PlayersFileCheck.h"

#include "core/ByteBuffer.h"
#include "core/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The data folder of the run (fuzz_support::runFolder), where XDG_DATA_HOME points.
const std::string& dataFolder() {
    static const std::string& folder = []() -> const std::string& {
        ::setenv("XDG_DATA_HOME", fuzz_support::runFolder().c_str(), 1);
        return fuzz_support::runFolder();
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // What the file holds, as the property-list reader reads it (the reader has a fuzz target of its own).
    const tarn::Value document = tarn::Value::fromPlistText(tarn::ByteBuffer(data, size));
    size_t entries = 0;
    size_t players = 0;
    if (document.getKind() == tarn::Value::DICT && document.get("users").getKind() == tarn::Value::ARRAY) {
        const tarn::Value& list = document.get("users");
        entries = list.size();
        for (size_t i = 0; i < entries; ++i) {
            players += list.at(i).getKind() == tarn::Value::DICT ? 1 : 0;
        }
    }

    const tarn_test::PlayersFileRound round = tarn_test::readAddAndSave(dataFolder(), bytes, "Newcomer");
    // Every player read is saved again, with the new one.
    if (round.playersRead != players || round.savedPlayers.size() != players + 1) {
        __builtin_trap();
    }
    // A file that yields no player, or not every entry, is kept and told.
    if (size != 0 && (players == 0 || players < entries) && !tarn_test::toldAndKept(round)) {
        __builtin_trap();
    }
    return 0;
}
