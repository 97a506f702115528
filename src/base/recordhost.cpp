/*
 * Sends a record line to the calling thread's capture list if one is set, else to the installed
 * host, else to the log.
 */
#include "base/recordhost.h"

#include <glog/logging.h>

#include <atomic>

namespace {
RecordHost gLogOnly;
std::atomic<RecordHost*> gHost{nullptr};
} // namespace

void RecordHost::insertRecord(const QString& text)
{
    LOG(INFO) << "record: " << text.toStdString();
}

RecordHost& RecordHost::instance()
{
    RecordHost* h = gHost.load();
    return h ? *h : gLogOnly;
}

void RecordHost::install(RecordHost* host)
{
    gHost = host;
}

namespace {
thread_local QStringList* t_records = nullptr;
} // namespace

void setRecordCapture(QStringList* into)
{
    // Affects this thread alone; the list is not owned and must outlive its use here.
    t_records = into;
}

void InsertRecordLine(const QString& text)
{
    if (t_records) {
        t_records->append(text);
        return;
    }
    RecordHost::instance().insertRecord(text);
}
