#pragma once
// Where the screenshot tests write their pictures for a person to look at:
// "screenshots" in the build folder ($MM_BUILD_DIR, else the temporary folder).

#include <QString>

// The folder's path, made when missing; empty when it could not be made.
QString screenshotFolder();
