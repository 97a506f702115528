#include "base/logging.h"

#include "base/devicesettings.h"

#include <QDir>
#include <glog/logging.h>

// glog's failure writer: the crash text as one log line.
static void SignalHandle(const char* data, size_t size)
{
    LOG(INFO) << std::string(data, size);
}

void InitLogging(const char* argv0)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QDir().mkpath(QStringLiteral("./cnt_net/cnt_log_app/"));
    FLAGS_log_dir = "./cnt_net/cnt_log_app/";
    FLAGS_max_log_size = 100;
    FLAGS_logbufsecs = 0;
    FLAGS_stop_logging_if_full_disk = true;
    FLAGS_alsologtostderr = qEnvironmentVariableIsSet("MM_LOG_STDERR");
    google::InitGoogleLogging(argv0);
    google::SetLogDestination(google::GLOG_INFO, "./cnt_net/cnt_log_app/INFO_");
    google::SetLogFilenameExtension("log");
    google::InstallFailureSignalHandler();
    google::InstallFailureWriter(&SignalHandle);
    // The device settings are read before the log opens (the lamp device).
    DeviceSettings::logEarlyWarnings();
}
