#pragma once

// A scene of 400×300 to try widgets in through the real routing: pointer calls go through the scene,
// keys and typed text too, and events reach their listeners only when deliver() runs the queue, as
// in a frame.

#include "actions/ActionManager.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class WidgetScene : public testing::Test {
protected:
    void SetUp() override {
        scene = std::make_shared<tarn::Scene>(nullptr);
        scene->setSize({400, 300});
    }

    void TearDown() override {
        scene->exitStage();
        tarn::ActionManager::instance()->removeTarget(scene.get());
        // Nothing queued by one test may reach the next.
        deliver();
    }

    // Adds the widget at the point, lets the scene enter the stage and computes the matrices that
    // the hit tests use.
    void place(const std::shared_ptr<tarn::Node>& widget, glm::vec2 point) {
        widget->setPosition(point);
        scene->addChild(widget);
        start();
    }

    void start() {
        if (!scene->isOnStage()) {
            scene->enterStage();
        }
        scene->render();
    }

    void deliver() { tarn::EventManager::instance().dispatch(); }

    void press(glm::vec2 point) { scene->pointerDown(point); }
    void release(glm::vec2 point) { scene->pointerUp(point); }
    void move(glm::vec2 point) { scene->pointerMove(point); }
    // Press and release at one point, then a frame's delivery.
    void click(glm::vec2 point) {
        press(point);
        release(point);
        deliver();
    }

    // Loads the element's attributes and children into the widget.
    template <typename Widget> static std::shared_ptr<Widget> load(const std::string& xml) {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        auto widget = std::make_shared<Widget>();
        widget->load(document.RootElement());
        return widget;
    }

    // The names of the widget's visible direct children, in order, joined by spaces.
    static std::string shown(const tarn::Node& widget) {
        std::string names;
        for (const auto& child : widget.getChildren()) {
            if (child->isVisible()) {
                names += (names.empty() ? "" : " ") + child->getName();
            }
        }
        return names;
    }

    // Counts the events of that type the source posts from now on.
    std::shared_ptr<int> countEvents(tarn::EventSource* source, const std::type_info& type) {
        auto count = std::make_shared<int>(0);
        tarn::EventManager::instance().addCallback(source, type, [count](tarn::Event*) { ++*count; });
        return count;
    }

    std::shared_ptr<tarn::Scene> scene;
};

// A registry source of a name no other test uses, set to the value without anyone hearing it.
inline tarn::DataSource* freshSource(const std::string& name, const tarn::Value& value = tarn::Value()) {
    tarn::DataSource* source = tarn::getDataSource(name);
    source->value = value;
    return source;
}
