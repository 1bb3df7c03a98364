#pragma once

// The tests of one folder are linked into one executable (tests/CMakeLists.txt). Each test keeps
// its own main as written, by hand or by QTEST_MAIN: this header, seen first by every test unit,
// turns that main into a file-local function registered under the name of its source file, and
// the executable's real main (TestEntry.cpp) runs the test its link tst_<name> was called by.
namespace qovii::test {
using Entry = int (*)(int, char **);
bool registerEntry(const char *sourceFile, Entry entry);
} // namespace qovii::test

// "int main(int argc, char **argv) {...}" reads, after expansion:
//   int qovii_test_unused_(); static int qovii_test_main(int, char **);
//   static const bool qovii_test_registered = registerEntry(__FILE__, &qovii_test_main);
//   static int qovii_test_main(int argc, char **argv) {...}
#define main                                                                                   \
    qovii_test_unused_();                                                                      \
    static int qovii_test_main(int, char **);                                                  \
    [[maybe_unused]] static const bool qovii_test_registered =                                 \
        ::qovii::test::registerEntry(__FILE__, &qovii_test_main);                              \
    static int qovii_test_main
