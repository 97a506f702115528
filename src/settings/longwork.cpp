/*
 * Runs a piece of work on a second thread and keeps a modal box with a percentage bar on screen
 * until it ends. runWorker() holds its caller in a local event loop, so painting and timers are
 * still served, while report() leaves the percentage in an atomic that a timer copies to the bar.
 * The box ignores keys throughout, and close requests until the worker has finished.
 */
#include "settings/longwork.h"

#include "base/globals.h"
#include "settings/maintenancetexts.h"
#include "ui/skin.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

namespace {
std::function<void(int)> gPauseHook;
}

void LongWork::pause(int ms)
{
    if (gPauseHook)
        gPauseHook(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

void LongWork::setPauseHook(std::function<void(int ms)> hook)
{
    gPauseHook = std::move(hook);
}

LongWork::LongWork(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setWindowModality(Qt::ApplicationModal);
    const bool large = Skin::isLarge();
    resize(large ? 700 : 420, large ? 220 : 140);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setGeometry(large ? 40 : 24, large ? 120 : 76, width() - (large ? 80 : 48), large ? 50 : 32);
    m_bar->setFont(Skin::uiFont(large ? 28 : 16));
    QPalette pal = m_bar->palette();
    // Dark figures on the bar's light groove, light ones over its filled part.
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    m_bar->setPalette(pal);
    if (parent) {
        const QPoint c = parent->mapToGlobal(parent->rect().center());
        move(c.x() - width() / 2, c.y() - height() / 2);
    }
}

// Widgets may be touched only on the GUI thread, so a call from the worker just stores the value,
// and a call on the box's own thread sets the bar at once. The division truncates: 3 of 7 gives
// 42. A total of zero or less gives 0.
void LongWork::report(int done, int total)
{
    m_percent = total > 0 ? qBound(0, done * 100 / total, 100) : 0;
    if (QThread::currentThread() == thread())
        m_bar->setValue(m_percent);
}

void LongWork::runWorker(QThread* worker)
{
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this] { m_bar->setValue(m_percent.load()); });
    // The loop lives in the calling thread, so this signal from the worker is queued: a worker
    // that ends before exec() starts still ends the loop.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    poll.start(100);
    show();
    worker->start();
    loop.exec();
    // finished() is emitted just before the thread really ends, and deleting a QThread that still
    // runs aborts the program.
    worker->wait();
    delete worker;
    m_done = true;
    hide();
}

void LongWork::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
    p.setPen(Qt::yellow);
    p.setFont(Skin::uiFont(Skin::isLarge() ? 32 : 18));
    p.drawText(QRect(0, 0, width(), m_bar->y()), Qt::AlignCenter, MaintenanceTexts::text(MaintenanceTexts::Working));
}

void LongWork::keyPressEvent(QKeyEvent* event)
{
    event->ignore();  // no Escape while the work runs
}

void LongWork::closeEvent(QCloseEvent* event)
{
    if (!m_done)
        event->ignore();
}
