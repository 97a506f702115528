#pragma once
// The program's log lines, captured from glog while the object lives (from
// any thread).

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <glog/logging.h>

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
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The lines that hold `part`.
    QStringList matching(const QString& part) const { return lines().filter(part); }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};
