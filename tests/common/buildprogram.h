#pragma once
// The programs this build makes for the tests to start (the peers in
// tests/peers, the drivers beside some tests): found under $MM_BUILD_DIR when
// that is set (ctest sets it), else in the build folder the test itself was
// built in. A test that needs one fails when it is missing, never skips.

#include <QString>

// The path of a program given relative to the build folder
// ("tests/peers/dblock").
QString buildProgram(const QString& relative);
// Empty when `path` is a program that can be run, else a text saying it is
// missing (for QVERIFY2).
QString missingProgram(const QString& path);
