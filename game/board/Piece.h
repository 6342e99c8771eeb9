#pragma once

#include "board/CellPosition.h"
#include "scene/Sprite.h"

#include <memory>
#include <string>

// A piece on the board: a sprite with a value and three overlays. Values of 1 or more are numbered
// pieces; -1 to -5 are the special kinds below. Whatever else a level or a saved game holds builds a
// plain Piece of that value.
//
// | value | kind      | may merge          | may move             | merges with          |
// | >= 1  | Piece     | not crated or iced | not locked or crated | an equal Piece       |
// | -1    | BadPiece  | never              | not locked or crated | nothing              |
// | -2    | LockPiece | not crated or iced | never                | a KeyPiece           |
// | -3    | KeyPiece  | not crated or iced | not locked or crated | a LockPiece          |
// | -4    | YinPiece  | not crated or iced | not locked or crated | a YangPiece          |
// | -5    | YangPiece | not crated or iced | not locked or crated | a YinPiece           |
//
// The mover asks canMergeWith about the piece it reaches. The special kinds that merge look only at
// the other piece's kind: neither piece's overlays stop them.
class Piece : public tarn::Sprite {
public:
    static constexpr int kBad = -1;
    static constexpr int kLock = -2;
    static constexpr int kKey = -3;
    static constexpr int kYin = -4;
    static constexpr int kYang = -5;

    // Whether a board has a piece of that value: one of the five special kinds or a number from 2 to
    // 8192 that is a power of two. Level files and saved games are refused with any other, so that a
    // game played on a level can always be stored and resumed.
    static bool isKnownValue(long long value);

    // A numbered piece showing the current theme's sprite of its value.
    explicit Piece(int value);
    // A 2, the piece the endless mode spawns.
    Piece();
    // The piece of the record's value with the record's overlays.
    explicit Piece(const PieceState& state);

    // The cell that holds the piece (its parent), its value and its overlays.
    PieceState getState();
    // A new value and the sprite of that value, sized to the cell; the overlays go with the old
    // sprite, so the board only renumbers a piece without any.
    void setValue(int newValue);
    // Each shows its flag as a child sprite filling the piece ("lock", "crate", "ice"); clearing one
    // plays its breaking effect on the scene. Setting a flag to what it is does nothing.
    void setLocked(bool flag);
    void setCrated(bool flag);
    void setIced(bool flag);
    // The overlays of the record, lock first and crate last, so that the crate draws on top.
    void applyState(const PieceState& state);

    virtual bool mayMerge() const;
    virtual bool mayMove() const;
    virtual bool canMergeWith(const std::shared_ptr<Piece>& other) const;

    int value = 2;
    bool locked = false;
    bool crated = false;
    bool iced = false;

protected:
    // A special kind: the value with its own fixed sprite file instead of the theme's.
    Piece(int value, const std::string& spritePath);

private:
    void loadSprite(const std::string& path);
    // Adds or removes one overlay; the effect plays when it comes off.
    void setOverlay(bool& flag, bool wanted, const std::string& childName, const std::string& spritePath,
                    const std::string& removeEffect);
};

class BadPiece : public Piece {
public:
    BadPiece();
    explicit BadPiece(const PieceState& state);
    bool mayMerge() const override;
};

class LockPiece : public Piece {
public:
    LockPiece();
    explicit LockPiece(const PieceState& state);
    bool mayMove() const override;
    bool canMergeWith(const std::shared_ptr<Piece>& other) const override;
};

class KeyPiece : public Piece {
public:
    KeyPiece();
    explicit KeyPiece(const PieceState& state);
    bool canMergeWith(const std::shared_ptr<Piece>& other) const override;
};

class YinPiece : public Piece {
public:
    YinPiece();
    explicit YinPiece(const PieceState& state);
    bool canMergeWith(const std::shared_ptr<Piece>& other) const override;
};

class YangPiece : public Piece {
public:
    YangPiece();
    explicit YangPiece(const PieceState& state);
    bool canMergeWith(const std::shared_ptr<Piece>& other) const override;
};
