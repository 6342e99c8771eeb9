#pragma once

#include "scene/Scene.h"

class Level;

// The level editor (developer mode): edits a level's board and settings and saves its file.
class EditorScene : public tarn::Scene {
public:
    EditorScene(tarn::Application* application, Level* level);
};
