// Built and run in the AddressSanitizer build only: a leak of ours made under a script engine
// must be reported through the suppressions of scripts/lsan-settings.supp. A suppressed
// allocation counts as in use, and the engine's own tables point back to the engine and to the
// objects handed to it: a suppression that names a frame of the engine's construction or of a
// property's insertion would hide such a leak. The test passes when LeakSanitizer reports the
// engine and the object handed to it, each allocated in this file's functions below.
#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>

namespace {

// Not inlined: the report must show these frames, each right above its object's allocation.
__attribute__((noinline)) QJSEngine *newEngineOfOurs()
{
    return new QJSEngine;
}

__attribute__((noinline)) QObject *newObjectOfOurs()
{
    auto *ours = new QObject;
    ours->setObjectName(QStringLiteral("ours"));
    return ours;
}

__attribute__((noinline)) void leakAnEngineOfOurs()
{
    QJSEngine *engine = newEngineOfOurs();
    QObject *ours = newObjectOfOurs();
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
