// Feeds arbitrary bytes to the saved-game path of a start of the game: the bytes are read as the
// player's "save" value, the loading screen finds what to resume from it, and a board restores it and
// plays on. Nothing in a damaged save may throw, crash or reach undefined behaviour.
#include "FuzzBoard.h"

#include "board/Level.h"
#include "core/Value.h"
#include "screens/LoadScene.h"
#include "services/User.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_board::stage();
    tarn::User* player = tarn::UserManager::instance()->getSelectedUser();
    player->setValue(tarn::Value::fromPlistText(tarn::ByteBuffer(data, size)), "save");
    const tarn::Value& save = player->getValue("save");
    const LoadScene::Resumption resumption = LoadScene::findResumption(save);
    std::shared_ptr<Board> board;
    if (resumption.level) {
        board = std::make_shared<Board>(resumption.level);
    } else {
        // A save the menu would not resume is still restored on a board, as a game screen would.
        const unsigned side = resumption.side != 0 ? resumption.side : 4u;
        board = std::make_shared<Board>(side);
    }
    // The save may have been dropped by the resumption: the board then reads the shared NIL.
    fuzz_board::playOn(board, [&](Board& played) { played.loadFromValue(player->getValue("save")); });
    player->removeValue("save");
    return 0;
}
