#pragma once
// The main window made as the application makes it, for the tests that look at it or drive it.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

#include "glent_app/application.hpp"
#include "glent_app/main_window.hpp"

namespace korvane::test {

// Members in this order: the window goes before the state it binds to, and both before the engine.
struct MainWindowFixture : ::testing::Test {
    QQmlApplicationEngine engine;
    glent_app::MainWindow state;
    std::unique_ptr<QQuickWindow> window;

    // A test's own SetUp calls this first and returns when it failed (HasFatalFailure()).
    void SetUp() override {
        glent_app::prepare_qml_engine(engine);
        auto made = glent_app::create_main_window(engine, state);
        ASSERT_TRUE(made) << made.error().text;
        window = std::move(*made);
    }
};

}  // namespace korvane::test
