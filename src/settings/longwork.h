#pragma once
// Runs long file work (export, backup, restore, update copy) on a worker
// thread while a progress box is shown, so the GUI thread - and with it the
// inspection cycle's timers - keeps running. The caller gets the result
// when the work is done; the box cannot be closed meanwhile.
//
//   const auto r = LongWork::run(this, [](const LongWork::Progress& p) { return ParaGroups::backup(name, gDNum, p); });

#include <QDialog>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QProgressBar;

class LongWork : public QDialog
{
    Q_OBJECT
public:
    // Reports (done, total); may be called from the worker thread.
    using Progress = std::function<void(int done, int total)>;

    template <typename Work>
    static auto run(QWidget* parent, Work work) -> decltype(work(Progress{}))
    {
        using R = decltype(work(Progress{}));
        auto result = std::make_shared<R>();
        LongWork box(parent);
        QThread* worker = QThread::create([&box, work, result] {
            *result = work([&box](int done, int total) { box.report(done, total); });
        });
        box.runWorker(worker);
        return *result;
    }

    // A fixed pause of the work, on the thread that does it (the worker).
    static void pause(int ms);
    // Tests: `hook` takes the pauses instead of sleeping (null: sleep again).
    static void setPauseHook(std::function<void(int ms)> hook);

    // The box alone (run() makes its own).
    explicit LongWork(QWidget* parent);
    void report(int done, int total);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void runWorker(QThread* worker);

    QProgressBar* m_bar;
    std::atomic<int> m_percent{0};
    bool m_done = false;
};
