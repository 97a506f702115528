// Templates added from the set-up panel while the program is killed at a
// random moment: the template file is always one whole picture, the one
// before or the one being written, never a part of one.

#include "common/buildprogram.h"
#include "common/testfolder.h"

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {

// The value every pixel of the template holds, or -1 when it is no whole
// 1024 x 1024 gray picture of one value.
int wholeValue(const QString& file)
{
    const QImage img(file);
    if (img.isNull() || img.size() != QSize(1024, 1024) || img.format() != QImage::Format_Indexed8)
        return -1;
    const uchar v = img.constScanLine(0)[0];
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (row[x] != v)
                return -1;
    }
    return v;
}

} // namespace

class TestTemplateKill : public QObject
{
    Q_OBJECT
private slots:
    void killsLeaveWholeTemplates();
};

void TestTemplateKill::killsLeaveWholeTemplates()
{
    const QString driver = buildProgram(QStringLiteral("tests/setup/templatedriver"));
    QVERIFY2(missingProgram(driver).isEmpty(), qPrintable(missingProgram(driver)));
    TestFolder folder;
    QRandomGenerator rng(20261219);
    int last = -1, advanced = 0;
    for (int kill = 0; kill < 40; ++kill) {
        QProcess p;
        p.start(driver, {folder.path()});
        QVERIFY(p.waitForStarted(30000));
        QVERIFY2(p.waitForReadyRead(60000), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QThread::usleep(rng.bounded(100000u));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        const int v = wholeValue(folder.file(QStringLiteral("cammer11/template1.bmp")));
        QVERIFY2(v > 0, qPrintable(QStringLiteral("kill %1: the template is not one whole picture").arg(kill)));
        if (v != last)
            ++advanced;
        last = v;
    }
    // The kills came at many moments, not always right after the first template.
    QVERIFY2(advanced > 10, qPrintable(QString::number(advanced)));
}

QTEST_GUILESS_MAIN(TestTemplateKill)
#include "tst_templatekill.moc"
