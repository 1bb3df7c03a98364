#include "TestEntry.h"

#undef main

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, qovii::test::Entry> &entries()
{
    static std::map<std::string, qovii::test::Entry> registered;
    return registered;
}

std::string baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

bool qovii::test::registerEntry(const char *sourceFile, Entry entry)
{
    std::string name = baseName(sourceFile);
    name.erase(name.rfind('.'));
    entries()[name] = entry;
    return true;
}

int main(int argc, char *argv[])
{
    // Without TZ, glibc's tzset (Qt calls it at every local time conversion) frees and copies
    // the zone's name each time, under a lock of glibc's own that the thread sanitizer does not
    // see: two threads converting at once (the QML thread and a folder model's) read as a race.
    // The zone of an unset TZ, named: read once, before any thread starts.
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 1);
    // Called through its link build/tests/tst_<name>: the test runs as if it were the program
    // (its application name and temporary folders keep the test's name).
    auto found = entries().find(baseName(argv[0]));
    if (found != entries().end())
        return found->second(argc, argv);
    // Called by its own name: the first argument names the test.
    if (argc > 1 && (found = entries().find(argv[1])) != entries().end()) {
        argv[1] = argv[0];
        return found->second(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "usage: %s TEST [test arguments]\ntests:", argv[0]);
    for (const auto &entry : entries())
        std::fprintf(stderr, " %s", entry.first.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}
