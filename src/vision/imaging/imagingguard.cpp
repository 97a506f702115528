/*
 * Reports a failure caught by the guard as one glog error line.
 */
#include "vision/imaging/imagingguard.h"

#include <glog/logging.h>

void imaging::logGuardFailure(const char* label, const char* what) noexcept
{
    LOG(ERROR) << label << " failed: " << what;
}
