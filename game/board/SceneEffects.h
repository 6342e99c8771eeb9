#pragma once

#include <glm/vec2.hpp>

#include <initializer_list>
#include <string>

// The board's effects play on the screen's scene rather than inside the board, so that they draw
// above everything and outlive the pieces that started them. Without a current scene (a board
// driven by tests or by a headless tool) nothing is played.

// Plays the effect file centred on a point of the scene (world coordinates).
void playSceneEffect(const std::string& path, const glm::vec2& point);
// Plays the effect file at the scene's centre.
void playSceneEffectAtCenter(const std::string& path);
// Builds each effect file once, off the stage, so that the resource cache holds its documents,
// attributes, actions and sounds before the first play: the first move of a game then costs no more
// than the next ones. Each file is built once per process.
void prepareSceneEffects(std::initializer_list<const char*> paths);
