// Feeds arbitrary bytes to the saved-game path of a start of the game: the bytes are read as the
// player's "save" value, the loading screen finds what to resume from it, and a board restores it and
// plays on. Nothing in a damaged save may throw, crash or reach undefined behaviour, and a game the
// board resumes is one it can play: every piece of its snapshot and of each snapshot an undo brings
// back alone on a free cell of the board with a value the board has, no count made below 0, and no
// board without a piece unless the game is over.
#include "FuzzBoard.h"

#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "core/Value.h"
#include "screens/LoadScene.h"
#include "services/User.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "A resumed saved game is not sound: %s\n", what);
    std::abort();
}

void requireSound(const Board& board, const BoardSnapshot& snapshot, bool mayBeEmpty) {
    std::set<const Cell*> taken;
    for (const PieceState& piece : snapshot.getPieces()) {
        const Cell* cell = board.cellAt(static_cast<unsigned>(piece.x), static_cast<unsigned>(piece.y));
        if (!cell) {
            fail("a piece off the board");
        }
        if (cell->blocked) {
            fail("a piece on a blocked cell");
        }
        if (!taken.insert(cell).second) {
            fail("two pieces on one cell");
        }
        if (!Piece::isKnownValue(piece.value)) {
            fail("a piece of a value the board has no piece for");
        }
    }
    for (const auto& made : snapshot.getMadePieces()) {
        if (made.second < 0) {
            fail("a count of made pieces below 0");
        }
    }
    if (snapshot.getPieces().empty() && !mayBeEmpty) {
        fail("a board without a piece");
    }
}

} // namespace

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
    fuzz_board::playOn(board, [&](Board& played) {
        // Read before the restore, which may drop the save (a board left without a piece on a level
        // without new pieces).
        const tarn::Value saved = player->getValue("save");
        if (!played.loadFromValue(saved)) {
            return;
        }
        // The restore itself may win the game, which clears filled targets.
        requireSound(played, BoardSnapshot::loadFromValue(saved.get("state")), true);
        if (played.isEmpty() && !played.isGameOver()) {
            fail("a board without a piece");
        }
        const tarn::Value& past = saved.get("history");
        for (size_t i = 0; i < past.size(); ++i) {
            requireSound(played, BoardSnapshot::loadFromValue(past.at(i)), false);
        }
    });
    player->removeValue("save");
    return 0;
}
