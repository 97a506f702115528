#pragma once
// Collects the text of every log line written while it exists (from any
// thread), so that a test can show the line a refusal writes.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <glog/logging.h>

#include <utility>

class LogCapture : public google::LogSink
{
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
              size_t length) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines << QString::fromUtf8(message, int(length));
    }
    // The lines so far, and none from then on.
    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_lines, {});
    }
    // The lines so far that contain `part`.
    QStringList matching(const QString& part)
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.filter(part);
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
};
