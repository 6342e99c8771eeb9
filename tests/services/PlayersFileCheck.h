#pragma once

// What becomes of the players in a players' file when the game reads it, a new player is added and the
// file is saved: the check the property test and the players' file fuzz target share. No test
// framework here (the fuzz target has none).
#include "core/ByteBuffer.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "services/UserManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tarn_test {

struct PlayersFileRound {
    // The file after the save, and the players its list holds (none when it is not a players' file).
    std::string saved;
    std::vector<tarn::Value> savedPlayers;
    // The file's "selected_user_name" after the save.
    std::string savedSelection;
    // A copy kept beside the file ("users.xml.bad", "users.xml.bad.<n>") holds the bytes it was read from.
    bool bytesKept = false;
    // What the game tells the player of the reading.
    tarn::UserManager::ReadTrouble trouble;
    // The number of players the manager read from the file.
    size_t playersRead = 0;
};

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The players' file lies in `folder` (the data folder, which XDG_DATA_HOME names; without an
// application it is the folder itself). Everything the game keeps there is removed first; `bytes` are
// written as the file, a manager reads it, `newcomer` is added and the players are saved.
inline PlayersFileRound readAddAndSave(const std::string& folder, const std::string& bytes,
                                       const std::string& newcomer) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().rfind("users.xml", 0) == 0) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "users.xml";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    PlayersFileRound round;
    {
        tarn::UserManager players;
        round.trouble = players.readTrouble();
        round.playersRead = players.getUsers().size();
        players.addUser(newcomer);
        tarn::EventManager::instance().dispatch();
        players.save();
        players.waitForWrites();
    }
    tarn::EventManager::instance().dispatch();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().rfind("users.xml.bad", 0) == 0 &&
            fileBytes(entry.path()) == bytes) {
            round.bytesKept = true;
        }
    }
    round.saved = fileBytes(file);
    const tarn::Value document =
        tarn::Value::fromPlistText(tarn::ByteBuffer(round.saved.data(), round.saved.size()));
    if (document.getKind() == tarn::Value::DICT) {
        const tarn::Value& list = document.get("users");
        for (size_t i = 0; list.getKind() == tarn::Value::ARRAY && i < list.size(); ++i) {
            round.savedPlayers.push_back(list.at(i));
        }
        if (document.get("selected_user_name").getKind() == tarn::Value::STRING) {
            round.savedSelection = document.get("selected_user_name").toString();
        }
    }
    return round;
}

// The game told the player that the file's players were not all read, naming the copy of its bytes.
inline bool toldAndKept(const PlayersFileRound& round) {
    return round.bytesKept && !round.trouble.keptAs.empty() &&
           (round.trouble.noPlayersRead || round.trouble.playersLeftOut);
}

} // namespace tarn_test
