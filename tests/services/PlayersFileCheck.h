#pragma once

// What becomes of the players in a players' file when the game reads it, a new player is added and the
// file is saved: the check the property test and the players' file fuzz target share. No test
// framework here (the fuzz target has none).
#include "core/ByteBuffer.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "services/UserManager.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// Rounds of reading, adding and saving, one after another in one data folder, with their storage kept
// from one round to the next: a property test runs hundreds of them, and under the sanitizer every
// fresh allocation (a directory's read buffer, a file stream's, a file's bytes) lands on fresh pages.
//
// The players' file lies in the folder (the data folder, which XDG_DATA_HOME names; without an
// application it is the folder itself). Each round removes everything the game keeps there, writes
// `bytes` as the file, has a manager read it, adds `newcomer` and saves the players.
class PlayersFileRounds {
public:
    explicit PlayersFileRounds(const std::string& folder) : folder(folder), file(folder + "/users.xml") {}
    ~PlayersFileRounds() {
        if (directory) {
            ::closedir(directory);
        }
    }
    PlayersFileRounds(const PlayersFileRounds&) = delete;
    PlayersFileRounds& operator=(const PlayersFileRounds&) = delete;

    // The round's outcome, valid until the next round.
    const PlayersFileRound& run(const std::string& bytes, const std::string& newcomer) {
        forEachPlayersFile([](const std::string& path, const char*) { ::unlink(path.c_str()); });
        write(bytes);
        round.saved.clear();
        round.savedPlayers.clear();
        round.savedSelection.clear();
        round.bytesKept = false;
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
        forEachPlayersFile([&](const std::string& path, const char* name) {
            if (std::strncmp(name, "users.xml.bad", 13) == 0 && read(path, copy) && copy == bytes) {
                round.bytesKept = true;
            }
        });
        read(file, round.saved);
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

private:
    // Calls visit(path, name) for each entry of the folder whose name begins with "users.xml"; the
    // folder is opened once and read again from its start each time.
    template <typename Visit> void forEachPlayersFile(Visit visit) {
        if (!directory) {
            directory = ::opendir(folder.c_str());
            if (!directory) {
                return;
            }
        } else {
            ::rewinddir(directory);
        }
        while (const dirent* entry = ::readdir(directory)) {
            if (std::strncmp(entry->d_name, "users.xml", 9) == 0) {
                path.assign(folder).append("/").append(entry->d_name);
                visit(path, entry->d_name);
            }
        }
    }

    // The file's bytes into `into` (its storage kept); false, and nothing, when it cannot be read.
    static bool read(const std::string& name, std::string& into) {
        into.clear();
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_size > 0) {
            into.resize(static_cast<size_t>(status.st_size));
        }
        size_t got = 0;
        for (ssize_t n = 1; n > 0;) {
            if (got == into.size()) {
                into.resize(into.size() + 4096);
            }
            n = ::read(fd, &into[got], into.size() - got);
            got += n > 0 ? static_cast<size_t>(n) : 0;
        }
        into.resize(got);
        ::close(fd);
        return true;
    }

    void write(const std::string& bytes) const {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }

    const std::string folder;
    const std::string file;
    DIR* directory = nullptr;
    std::string path;
    std::string copy;
    PlayersFileRound round;
};

// One round on its own (see PlayersFileRounds).
inline PlayersFileRound readAddAndSave(const std::string& folder, const std::string& bytes,
                                       const std::string& newcomer) {
    PlayersFileRounds rounds(folder);
    return rounds.run(bytes, newcomer);
}

// The game told the player that the file's players were not all read, naming the copy of its bytes.
inline bool toldAndKept(const PlayersFileRound& round) {
    return round.bytesKept && !round.trouble.keptAs.empty() &&
           (round.trouble.noPlayersRead || round.trouble.playersLeftOut);
}

} // namespace tarn_test
