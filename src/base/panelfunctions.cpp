/*
 * Pauses, then flushes the exit line to the log before ending.
 */
#include "base/panelfunctions.h"

#include <QThread>
#include <glog/logging.h>

#include <cstdlib>

void Exit(int status)
{
    QThread::sleep(1);
    LOG(INFO) << "exit " << status;
    google::FlushLogFiles(google::GLOG_INFO);
    std::exit(status);
}
