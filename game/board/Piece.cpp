/*
 * Implements the board's pieces: what they show, what state they carry and which of them may move
 * or merge. Numbered pieces take their sprite from the current theme and merge on equal values,
 * while the bad, lock, key, yin and yang pieces bring fixed sprites and their own rules. The
 * locked, crated and iced flags go through setOverlay, which keeps each flag in step with its
 * overlay child, and getState and applyState carry them to and from a PieceState.
 */
#include "board/Piece.h"

#include "board/Cell.h"
#include "board/SceneEffects.h"
#include "board/Theme.h"
#include "scene/ResourceCache.h"

namespace {

const char* const kBadSprite = "data/pieces/bad.sprite.xml";
const char* const kLockSprite = "data/themes/flat/pieces/lock.sprite.xml";
const char* const kKeySprite = "data/themes/flat/pieces/key.sprite.xml";
const char* const kYinSprite = "data/themes/flat/pieces/in.sprite.xml";
const char* const kYangSprite = "data/themes/flat/pieces/yan.sprite.xml";

// The cast of an empty pointer gives nullptr, so no piece at all is of no kind.
template <typename Kind> bool isKind(const std::shared_ptr<Piece>& piece) {
    return dynamic_cast<const Kind*>(piece.get()) != nullptr;
}

} // namespace

// Accepts the special values from kYang to kBad, which relies on their numeric order, and the
// powers of two from 2 to 8192. A power of two shares no bit with its predecessor: 8 & 7 is 0, but
// 6 & 5 is 4, so 6 is refused.
bool Piece::isKnownValue(long long value) {
    if (value >= kYang && value <= kBad) {
        return true;
    }
    return value >= 2 && value <= 8192 && (value & (value - 1)) == 0;
}

Piece::Piece(int value) : value(value) {
    loadSprite(themePieceSpritePath(currentThemeName(), value));
}

Piece::Piece() : Piece(2) {}

Piece::Piece(const PieceState& state) : Piece(state.value) {
    applyState(state);
}

Piece::Piece(int value, const std::string& spritePath) : value(value) {
    loadSprite(spritePath);
}

void Piece::loadSprite(const std::string& path) {
    // A missing file is logged by the cache and leaves the piece without content; the rules go on.
    load(tarn::ResourceCache::instance().getXml(path));
}

PieceState Piece::getState() {
    PieceState state;
    // A piece that is not in a cell, or has no parent, leaves x and y at PieceState's defaults.
    if (Cell* cell = dynamic_cast<Cell*>(getParent().get())) {
        state.x = static_cast<int>(cell->x);
        state.y = static_cast<int>(cell->y);
    }
    state.value = value;
    state.locked = locked;
    state.crated = crated;
    state.iced = iced;
    return state;
}

void Piece::setValue(int newValue) {
    value = newValue;
    clear();
    loadSprite(themePieceSpritePath(currentThemeName(), newValue));
    if (std::shared_ptr<tarn::Node> cell = getParent()) {
        setSize(glm::vec2(cell->getSize()));
    }
}

void Piece::setOverlay(bool& flag, bool wanted, const std::string& childName, const std::string& spritePath,
                       const std::string& removeEffect) {
    // Setting a flag to the value it already has must do nothing, or a second overlay would be
    // added, or a removal effect played for an overlay that was not there.
    if (flag == wanted) {
        return;
    }
    flag = wanted;
    if (wanted) {
        auto overlay = std::make_shared<tarn::Sprite>(spritePath);
        overlay->setFillParent(true);
        overlay->setName(childName);
        addChild(overlay);
        return;
    }
    if (std::shared_ptr<tarn::Node> overlay = findChild(childName, false)) {
        removeChild(overlay);
    }
    playSceneEffect(removeEffect, glm::vec2(getWorldCenter()));
}

void Piece::setLocked(bool flag) {
    setOverlay(locked, flag, "lock", themeLockSpritePath(currentThemeName()), "data/effects/unlock.xml");
}

void Piece::setCrated(bool flag) {
    setOverlay(crated, flag, "crate", themeCrateSpritePath(currentThemeName()),
               "data/effects/remove_crate_w.xml");
}

void Piece::setIced(bool flag) {
    setOverlay(iced, flag, "ice", themeIceSpritePath(currentThemeName()), "data/effects/remove_ice.xml");
}

// Takes over the flags only; value and position in the state are ignored. A flag that goes from
// set to clear plays its removal effect.
void Piece::applyState(const PieceState& state) {
    setLocked(state.locked);
    setIced(state.iced);
    setCrated(state.crated);
}

// Differs from mayMove in one flag each way: an iced piece moves but does not merge, a locked one
// merges but does not move, and a crated one does neither.
bool Piece::mayMerge() const {
    return !crated && !iced;
}

bool Piece::mayMove() const {
    return !locked && !crated;
}

bool Piece::canMergeWith(const std::shared_ptr<Piece>& other) const {
    return other && mayMerge() && other->mayMerge() && value == other->value;
}

BadPiece::BadPiece() : Piece(kBad, kBadSprite) {}

BadPiece::BadPiece(const PieceState& state) : BadPiece() {
    applyState(state);
}

// Two bad pieces have equal values, so the value test in Piece::canMergeWith would not keep them
// apart.
bool BadPiece::mayMerge() const {
    return false;
}

LockPiece::LockPiece() : Piece(kLock, kLockSprite) {}

LockPiece::LockPiece(const PieceState& state) : LockPiece() {
    applyState(state);
}

bool LockPiece::mayMove() const {
    return false;
}

// The class of the other piece decides, since lock and key have different values and the
// equal-value rule would not join them. KeyPiece answers the mirror question, so the pair matches
// whichever side is asked; yin and yang work alike.
bool LockPiece::canMergeWith(const std::shared_ptr<Piece>& other) const {
    return isKind<KeyPiece>(other);
}

KeyPiece::KeyPiece() : Piece(kKey, kKeySprite) {}

KeyPiece::KeyPiece(const PieceState& state) : KeyPiece() {
    applyState(state);
}

bool KeyPiece::canMergeWith(const std::shared_ptr<Piece>& other) const {
    return isKind<LockPiece>(other);
}

YinPiece::YinPiece() : Piece(kYin, kYinSprite) {}

YinPiece::YinPiece(const PieceState& state) : YinPiece() {
    applyState(state);
}

bool YinPiece::canMergeWith(const std::shared_ptr<Piece>& other) const {
    return isKind<YangPiece>(other);
}

YangPiece::YangPiece() : Piece(kYang, kYangSprite) {}

YangPiece::YangPiece(const PieceState& state) : YangPiece() {
    applyState(state);
}

bool YangPiece::canMergeWith(const std::shared_ptr<Piece>& other) const {
    return isKind<YinPiece>(other);
}
