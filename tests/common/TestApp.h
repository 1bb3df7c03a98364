#pragma once

#include "app/QtApplicationManager.h"

// The application object of a test's main. At the end the test does what the program's main
// does before it returns: the windows and the QML engine go, then the worker threads stop. The
// engine's script objects, and the texts only they hold, are freed before the leak check at exit;
// the object itself stays, as the program's does.
class TestApp
{
public:
    TestApp(int &argc, char **argv) : m_app(new managers::QtApplicationManager(argc, argv)) {}
    ~TestApp()
    {
        m_app->closeWindows();
        m_app->stopWorkerThreads();
    }
    TestApp(const TestApp &) = delete;
    TestApp &operator=(const TestApp &) = delete;

private:
    managers::QtApplicationManager *m_app;
};
