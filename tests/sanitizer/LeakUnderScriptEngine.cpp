// Built and run in the AddressSanitizer build only: a leak of ours made under a script engine
// must be reported through the suppressions of scripts/lsan-settings.supp. A suppressed
// allocation counts as in use, and the engine's own tables point back to the engine and to the
// objects handed to it: a suppression that names a frame of the engine's construction or of a
// property's insertion would hide such a leak. The test passes when LeakSanitizer names this
// file's function in its report.
#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>

namespace {

// Not inlined: the report must show this frame.
__attribute__((noinline)) void leakAnEngineOfOurs()
{
    auto *engine = new QJSEngine;
    auto *ours = new QObject;
    ours->setObjectName(QStringLiteral("ours"));
    engine->globalObject().setProperty(QStringLiteral("ours"), engine->newQObject(ours));
    engine->evaluate(QStringLiteral("ours.objectName + ' is here'"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    leakAnEngineOfOurs();
    return 0;
}
