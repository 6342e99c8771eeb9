#include "board/Board.h"

#include "actions/FunctionAction.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "board/SceneEffects.h"
#include "core/DataSource.h"
#include "core/EventListener.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "scene/Button.h"
#include "services/Achievements.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <memory>
#include <typeinfo>
#include <vector>

namespace {

const char* const kOverlayName = "buttons";
const char* const kButtonFile = "data/scenes/game/hammer_button.xml";
// What the hint under the board says: "aim" while the mode is on, "spared" once a piece the goal
// still needs was tapped, empty once the mode is over.
const char* const kHintSource = "hammerHint";
// The button over a piece the hammer spares stays in place for its tap, which says why, but draws
// no ring.
const tarn::Color kMarked(0xFFFFFFFFu);
const tarn::Color kUnmarked(0x00FFFFFFu);

void showHint(const char* hint) {
    tarn::DataSource* source = tarn::getDataSource(kHintSource);
    if (source->value.toString() != hint) {
        source->setValue(tarn::Value(hint));
    }
}

// The selected player's hammers; null without a selected player.
tarn::User::ResourceCounter* hammers() {
    tarn::User* player = tarn::UserManager::instance()->getSelectedUser();
    return player ? &player->getResourceCounter("hammer") : nullptr;
}

} // namespace

void Board::setHammerMode(bool on) {
    if (on == hammerMode) {
        return;
    }
    if (on) {
        tarn::User::ResourceCounter* counter = hammers();
        if (!counter || counter->getAmount() <= 0) {
            return;
        }
        hammerMode = true;
        inputLocked = true;
        auto overlay = std::make_shared<tarn::Node>();
        overlay->setName(kOverlayName);
        overlay->setSize(glm::vec2(getSize()));
        addChild(overlay);
        for (Cell* cell : cells) {
            auto button = std::make_shared<tarn::Button>();
            button->loadFromFile(kButtonFile);
            button->setSize(glm::vec2(cell->getSize()));
            button->setAnchor(glm::vec2(cell->getAnchor()));
            button->setPosition(glm::vec2(cell->getPosition()));
            overlay->addChild(button);
            tarn::EventManager::instance().addListener(
                button.get(),
                new tarn::EventListener(typeid(tarn::Button::ClickEvent),
                                        [this, cell](tarn::Event*) { strike(cell); }),
                false);
        }
        showHammerTargets();
        showHint("aim");
        return;
    }
    hammerMode = false;
    if (isEmpty()) {
        spawnPiece();
        spawnPiece();
    }
    inputLocked = false;
    removeHammerOverlay();
    tarn::getDataSource("hammerMode")->setValue(tarn::Value(false));
}

void Board::showHammerTargets() {
    std::shared_ptr<tarn::Node> overlay = findChild(kOverlayName, false);
    if (!overlay) {
        return;
    }
    // One button per cell, in the cells' order.
    const std::vector<std::shared_ptr<tarn::Node>>& buttons = overlay->getChildren();
    for (size_t index = 0; index < buttons.size() && index < cells.size(); ++index) {
        const bool target = cells[index]->piece != nullptr;
        if (buttons[index]->isVisible() != target) {
            buttons[index]->setVisible(target);
        }
        const tarn::Color& look = sparedByHammer(cells[index]) ? kUnmarked : kMarked;
        if (buttons[index]->getColor().value != look.value) {
            buttons[index]->setColor(look);
        }
    }
}

bool Board::sparedByHammer(const Cell* cell) const {
    if (!level || !cell->piece) {
        return false;
    }
    const Piece& piece = *cell->piece;
    // A blow that takes off a crate, lock or ice leaves the piece itself for the goal.
    if (piece.crated || piece.locked || piece.iced) {
        return false;
    }
    if (piece.value != Piece::kYin && piece.value != Piece::kYang) {
        return false;
    }
    // Pieces of either kind can only be spawned again, and rarely: one struck may leave the goal out
    // of reach for the rest of the game.
    const int required = level->yinyangObjective();
    return required > 0 && tarn::getDataSource("yinyang")->value.asInt() < required;
}

void Board::removeHammerOverlay() {
    // Also a new game's screen: the mode the last screen left is over.
    if (tarn::getDataSource("hammerMode")->value.asBool()) {
        tarn::getDataSource("hammerMode")->setValue(tarn::Value(false));
    }
    showHint("");
    std::shared_ptr<tarn::Node> overlay = findChild(kOverlayName, false);
    if (!overlay) {
        return;
    }
    removeChild(overlay);
    // The strike leaves hammer mode from inside the click of one of these buttons. Destroyed there,
    // the button would unregister in the middle of its own click, and the click's other listeners
    // would never hear it; so the buttons live on, off the board, until the next pass of the actions.
    runAction(new tarn::FunctionAction([overlay](tarn::Node*) {}));
}

void Board::strike(Cell* cell) {
    // A second click queued in the same frame arrives after the first one has ended the mode.
    if (!hammerMode || !cell->piece) {
        return;
    }
    if (sparedByHammer(cell)) {
        showHint("spared");
        return;
    }
    const int value = cell->piece->value;
    cell->hit();
    playSceneEffect("data/effects/explode.xml", glm::vec2(cell->getWorldCenter()));
    // Reports the hammers before this use, and counts the use.
    sendLevelEvent("useHammer");
    if (tarn::User::ResourceCounter* counter = hammers()) {
        if (counter->getAmount() > 0) {
            counter->addAmount(-1);
        }
    }
    if (value > 0) {
        addScore(value);
    }
    setHammerMode(false);
    tarn::Achievements::instance()->getAchievement("explosive")->addCount(1);
}
