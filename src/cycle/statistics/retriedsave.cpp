/*
 * Tries a handed-over save at once through retry(), which keeps a failed one and lets the
 * repeating timer call it again until it succeeds.
 */
#include "cycle/statistics/retriedsave.h"

#include <glog/logging.h>

RetriedSave::RetriedSave(QObject* parent, int retryMs) : QObject(parent)
{
    m_timer.setInterval(retryMs);
    connect(&m_timer, &QTimer::timeout, this, &RetriedSave::retry);
}

bool RetriedSave::save(Attempt attempt)
{
    m_pending = std::move(attempt);
    // Were the timer left running, retry() would neither log the newly kept save nor give it a
    // full pause.
    m_timer.stop();
    retry();
    return !waiting();
}

void RetriedSave::retry()
{
    if (!m_pending)
        return;
    if (m_pending()) {
        m_pending = nullptr;
        m_timer.stop();
        return;
    }
    if (!m_timer.isActive()) {
        LOG(INFO) << "save kept, tried again every " << m_timer.interval() << " ms";
        m_timer.start();
    }
}
