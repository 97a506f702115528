// The maintenance flows as the settings screen runs them: questions, the
// system actions they end with (through the seam, after the databases are
// closed) and what a refusal leaves behind.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/recordlines.h"
#include "common/screenshotfolder.h"
#include "common/testfolder.h"
#include "cycle/statistics/countfile.h"
#include "settings/longwork.h"
#include "settings/maintenance.h"
#include "settings/maintenancetexts.h"
#include "settings/paragroups.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/choosecalinumwidget.h"
#include "ui/combobox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QFile>
#include <QtTest>
#include <memory>

namespace {
// Runs of the same entry written once with their count: "pause 100 worker x16".
QStringList runs(const QStringList& entries)
{
    // Only neighbours are joined: a, a, b, a becomes "a x2", "b", "a", so the order of events can
    // still be read. The index moves on by the length of the run, which is at least 1.
    QStringList out;
    for (int i = 0; i < entries.size();) {
        int n = 1;
        while (i + n < entries.size() && entries[i + n] == entries[i])
            ++n;
        out << (n > 1 ? QStringLiteral("%1 x%2").arg(entries[i]).arg(n) : entries[i]);
        i += n;
    }
    return out;
}
} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void calibration_data();
    void calibration();
    void restoreWritesItsRecordAfterTheCopy();
    void groupPausesOnTheWorker_data();
    void groupPausesOnTheWorker();
    void refusals_data();
    void refusals();
    void unsignedUpdateDoesNotReboot();
    void countReset();
    void passwordChange_data();
    void passwordChange();
    void textsFitTheWarningBox_data();
    void textsFitTheWarningBox();

private:
    // Relative names such as PARAM.db and cammer12, in the tests and in the flows they start,
    // refer to files in this folder.
    std::unique_ptr<TestFolder> folder;
    QStringList order;   // flushes, pauses (and the thread they took) and record lines, in the order they came
    QMutex orderLock;    // the pauses come from the worker
};

// Runs before each case and hooks the database flush and the worker's pauses, so that both write
// into order. A case can then compare the whole sequence of a flow in one list.
void TestMaintenance::init()
{
    folder = std::make_unique<TestFolder>();
    FillTextTable();
    gLan = 1;
    gShowW = 1024;
    gShowH = 768;
    gDNum = 2;
    Skin::loadSkin();
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
    SystemActions::clearRecorded();
    order.clear();
    // The number is how many system actions had been recorded when the flush came. "flush:1" after
    // a calibration means that the tool had already run and the reboot had not; "flush:0" means
    // that nothing had run yet.
    Maintenance::setFlush([this] { order << "flush:" + QString::number(SystemActions::recorded().size()); });
    LongWork::setPauseHook([this](int ms) {
        // The hook runs on the thread that takes the pause, so comparing the current thread with
        // the application's shows whether the GUI would have been held up.
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        QMutexLocker lock(&orderLock);
        order << QStringLiteral("pause %1 %2").arg(ms).arg(gui ? "gui" : "worker");
    });
}

void TestMaintenance::cleanup()
{
    // Both hooks hold a pointer to this object and write into its list; empty functions take them
    // out again.
    Maintenance::setFlush({});
    LongWork::setPauseHook({});
    BoxHook::clear();
    delete gpWarnBox;
    delete gpChooseBox;
    folder.reset();
}

// The index is the entry picked in the point list, and the answer is 1 for yes and 0 for no. Index
// 1 with yes runs the tool with 9 points and then reboots; no leaves the action list empty.
void TestMaintenance::calibration_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("first entry: 4 points") << 0 << 1 << QStringList{"./tsc 4", "reboot"};
    QTest::newRow("9 points") << 1 << 1 << QStringList{"./tsc 9", "reboot"};
    QTest::newRow("25 points") << 2 << 1 << QStringList{"./tsc 25", "reboot"};
    QTest::newRow("no") << 1 << 0 << QStringList();
}

void TestMaintenance::calibration()
{
    QFETCH(int, index);
    QFETCH(int, answer);
    ChooseCaliNumWidget box(nullptr);
    // The answer is a function here, because the entry has to be picked while the question is
    // open, as a user does it. calibrate() therefore has to read the combo after the answer, not
    // before asking.
    BoxHook::setAnswer([&](QDialog*, const QString&) {
        box.pointCombo->setCurrentIndex(index);
        return answer;
    });
    Maintenance::calibrate(&box);
    QTEST(SystemActions::recorded(), "actions");
    // The question is expected once in each row, also in the one answered with no.
    QCOMPARE(BoxHook::messages(), QStringList{gaLanStr[459][1]});
    // The tool's pause on the worker; the databases closed right before the reboot.
    QCOMPARE(order, answer ? (QStringList{"pause 500 worker", "flush:1"}) : QStringList());
}

// Restore: the databases closed, every entry of the group copied in (the
// camera folders' removal and the copy with their pauses, on the worker),
// then the record line, then closed again for the reboot.
void TestMaintenance::restoreWritesItsRecordAfterTheCopy()
{
    // Live and stored contents differ so that the result shows which was used: PARAM.db exists on
    // both sides, cammer12 only live and cammer15 only in the group. After the copy cammer12 has
    // to be gone, since the restore replaces the camera folders instead of adding to them.
    folder->write("PARAM.db", "live");
    folder->write("cammer12/template0.bmp", "live-12");
    folder->write("paraGroup/g1/PARAM.db", "g1");
    folder->write("paraGroup/g1/cammer15/template0.bmp", "g1-15");   // beyond the two detections in use
    // Stands in for the receiver of record lines and looks at the files at the moment a line
    // arrives. The state it appends shows whether the copy was finished by then, which a check
    // after the flow could not tell.
    struct Host : RecordHost {
        QStringList* order;
        void insertRecord(const QString& text) override
        {
            QFile param("PARAM.db");
            // An unreadable PARAM.db gives an empty text here, so the comparison below fails with
            // a visible gap.
            const QByteArray p = param.open(QIODevice::ReadOnly) ? param.readAll() : QByteArray();
            *order << QStringLiteral("%1 (PARAM.db %2, cammer12 %3, cammer15 %4)")
                          .arg(text, QString::fromLatin1(p), QFile::exists("cammer12") ? "kept" : "gone",
                               QFile::exists("cammer15/template0.bmp") ? "restored" : "missing");
        }
    } host;
    // A local struct cannot reach the members of the test object, so it is handed a pointer to the
    // list. This must be set before the first record line arrives.
    host.order = &order;
    RecordHost::install(&host);
    BoxHook::setAnswer(1);
    QWidget parent;
    Maintenance::restoreGroup(&parent, "g1");
    // The host is a local variable, so it is taken out before the function ends; otherwise later
    // record lines would go to a destroyed object.
    RecordHost::install(nullptr);
    // Both flushes show 0 recorded actions, so the reboot checked below came after the second one.
    // The record line stands between them, behind the last pause of the copy.
    QCOMPARE(runs(order),
             (QStringList{"flush:0", "pause 100 worker x16", "pause 300 worker",
                          "Restore the parameter group to g1 (PARAM.db g1, cammer12 gone, cammer15 restored)",
                          "flush:0"}));
    QCOMPARE(SystemActions::recorded(), QStringList{"reboot"});
}

// Backup and delete keep their fixed pauses, on the worker: the GUI thread
// (and the inspection cycle on it) never sleeps in them.
void TestMaintenance::groupPausesOnTheWorker_data()
{
    // The lists hold pauses only. They are compared with everything in order, so a flush during a
    // backup or a delete would fail the row too.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pauses");
    QTest::newRow("backup new") << "backup"
                                << "g2" << QStringList{"pause 100 worker x16", "pause 300 worker"};
    // One pause of 100 more than for a new name, the same single pause that the delete row shows.
    QTest::newRow("backup over g1") << "backup"
                                    << "g1" << QStringList{"pause 100 worker x17", "pause 300 worker"};
    QTest::newRow("delete") << "delete"
                            << "g1" << QStringList{"pause 100 worker"};
}

void TestMaintenance::groupPausesOnTheWorker()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    folder->write("PARAM.db", "live");
    folder->write("cammer11/template0.bmp", "live-11");
    folder->write("paraGroup/g1/PARAM.db", "g1");
    BoxHook::setAnswer(1);
    QWidget host;
    if (action == "backup")
        Maintenance::backupGroup(&host, name, ParaGroups::list());
    else
        QVERIFY(Maintenance::deleteGroup(&host, name));
    QTEST(runs(order), "pauses");
    // After a backup the name is in the list, whether it was new or already there; after a delete
    // it is gone.
    QCOMPARE(ParaGroups::list().contains(name), action == "backup");
}

void TestMaintenance::refusals_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");
    QTest::newRow("backup empty name") << "backup" << "" << gaLanStr[282][1];
    // As a folder name this would point to the parent of the groups' folder, so it is refused as a
    // name.
    QTest::newRow("backup dot dot") << "backup" << ".." << MaintenanceTexts::text(MaintenanceTexts::GroupBadName);
    QTest::newRow("restore vanished") << "restore" << "gone" << MaintenanceTexts::text(MaintenanceTexts::GroupMissing);
    // The folder "nopar" exists and is listed as a group, but it has no PARAM.db. A restore treats
    // it like a group that is not there.
    QTest::newRow("restore without PARAM.db") << "restore" << "nopar"
                                              << MaintenanceTexts::text(MaintenanceTexts::GroupMissing);
    QTest::newRow("delete default") << "delete" << "default" << MaintenanceTexts::text(MaintenanceTexts::GroupDefault);
}

void TestMaintenance::refusals()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QString, warning);
    gLan = 1;
    folder->write("paraGroup/default/PARAM.db", "default");
    folder->write("paraGroup/nopar/cammer11/t.bmp", "x");
    RecordLines records;
    // Every question is answered with 1, so nothing can stop here merely because the user
    // declined; what stops the action has to be the refusal.
    BoxHook::setAnswer(1);
    QWidget host;
    // Starts as true so that the backup and delete branches have to return false. A restore gives
    // no result to look at, so its branch sets false itself and the checks below decide the case.
    bool changed = true;
    if (action == "backup")
        changed = Maintenance::backupGroup(&host, name, ParaGroups::list());
    else if (action == "restore")
        Maintenance::restoreGroup(&host, name), changed = false;
    else
        changed = Maintenance::deleteGroup(&host, name);
    QVERIFY(!changed);
    // Only the last message is compared, which leaves room for a question before the warning.
    QCOMPARE(BoxHook::messages().last(), warning);
    QCOMPARE(SystemActions::recorded(), QStringList());
    // An empty list means no pause on the worker and no flush: the refusal comes before any work
    // on the files begins.
    QVERIFY(order.isEmpty());
    QVERIFY(records.lines.isEmpty());
    // The two groups written above are still there and no new one has appeared.
    QCOMPARE(ParaGroups::list(), (QStringList{"default", "nopar"}));
}

void TestMaintenance::unsignedUpdateDoesNotReboot()
{
    // A line in the form of /proc/mounts: a vfat device mounted on /opt, the folder the update
    // package is written to below.
    folder->write("root/proc/mounts", "/dev/sdb1 /opt vfat rw 0 0\n");
    folder->write("root/opt/app.tar.gz", "not signed");
    BoxHook::setAnswer(1);
    QWidget host;
    Maintenance::updateApp(&host, folder->file("root/opt/app.tar.gz"));
    // Two messages in this order: first the question, answered with yes, then the refusal. The
    // signature is thus judged only after the user has agreed.
    QCOMPARE(BoxHook::messages(), (QStringList{gaLanStr[323][1], MaintenanceTexts::text(MaintenanceTexts::UpdateNotSigned)}));
    QCOMPARE(SystemActions::recorded(), QStringList());
    // The watchdog pause comes first, on the worker; nothing is flushed.
    QCOMPARE(order, QStringList{"pause 1000 worker"});
    // The refused package must not be left in the working folder under the name of an update.
    QVERIFY(!QFile::exists("newupdate.tar.gz"));
}

void TestMaintenance::countReset()
{
    RecordLines records;
    // The totals start at 100 to 107, so each of them has to change to reach 0. The failures start
    // at 0 to 7, which makes camera 0 the one whose failure count is already zero.
    for (int c = 0; c < 8; ++c) {
        gAllNum[c] = 100 + c;
        gFailNum[c] = c;
    }
    gLost = 3;
    Maintenance::resetCount();
    QCOMPARE(records.lines, QStringList{gaLanStr[255][1]});
    // Read back from the file as well, because a reset of the globals alone would bring the old
    // counts back when the file is next read.
    int all[8], fail[8];
    CountFile::read(all, fail);
    for (int c = 0; c < 8; ++c)
        QVERIFY(all[c] == 0 && fail[c] == 0 && gAllNum[c] == 0 && gFailNum[c] == 0);
    QCOMPARE(gLost, 0);
}

// The entry is the number of the text that the change returns. Equal boxes give 279, an empty box
// 278 and different ones 280.
void TestMaintenance::passwordChange_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("accepted");   // a password the stored hash takes; empty: unchanged
    const QString p40 = "1234567890123456789012345678901234567890";
    QTest::newRow("equal") << "8642" << "8642" << 279 << "8642";
    // Of 40 equal characters only the first 32 are kept, so the stored hash takes the shortened
    // password.
    QTest::newRow("40 characters keep 32") << p40 << p40 << 279 << p40.left(32);
    // The two boxes also differ here, yet the result is 278 and not 280: an empty box is looked
    // for before the two are compared.
    QTest::newRow("one box empty") << "" << "8642" << 278 << "";
    QTest::newRow("other box empty") << "8642" << "" << 278 << "";
    QTest::newRow("different") << "8642" << "8643" << 280 << "";
}

void TestMaintenance::passwordChange()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, accepted);
    WizardPara edit;
    // A copy from before the call. A refused change must leave the whole object equal to it, not
    // just the password.
    const WizardPara before = edit;
    QTEST(Maintenance::changePassword(a, b, edit), "entry");
    if (accepted.isEmpty())
        QVERIFY(edit == before);
    else
        QVERIFY(edit.CheckUserPassword(accepted));
}

void TestMaintenance::textsFitTheWarningBox_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("lan");
    QTest::newRow("1024 zh") << 1024 << 768 << 0;
    QTest::newRow("1024 en") << 1024 << 768 << 1;
    QTest::newRow("1920 zh") << 1920 << 1080 << 0;
    QTest::newRow("1920 en") << 1920 << 1080 << 1;
}

// Every message of the screen's maintenance stands whole in the warning box,
// its arguments as long as they come: a network value refused, a picture
// deep in its folders and the longest reason it fails for.
void TestMaintenance::textsFitTheWarningBox()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, lan);
    QVERIFY(Skin::writeSkinImages(folder->file("images")));
    gShowW = w;
    gShowH = h;
    gLan = lan;
    Skin::loadSkin();
    // Built after the size and the skin are set, as its width and height give the area measured
    // below. The text gets the upper half of the box less a fortieth of the width on either side:
    // a box 400 wide would leave 380.
    WarnBox box;
    // Where the box writes its text, less a margin on either side.
    const QRect area = QRect(0, 5, box.width(), box.height() / 2).adjusted(box.width() / 40, 0, -box.width() / 40, 0);
    // The font size depends on the screen, 40 for the large skin and 20 otherwise, so the same
    // text has to be measured again in each row.
    const QFontMetrics metrics(Skin::uiFont(Skin::isLarge() ? 40 : 20));
    using T = MaintenanceTexts::Id;
    // Runs over the ids up to Count, so a text added before Count is measured without a change
    // here. Texts with placeholders are filled in first, because "%1" is shorter than what the
    // user sees.
    for (int id = 0; id < T::Count; ++id) {
        QString text = MaintenanceTexts::text(T(id));
        if (id == T::NetworkInvalid)
            text = text.arg(QStringLiteral("255.255.255.255"));
        else if (id == T::ExportFailedAt)
            text = text.arg(QStringLiteral(".../template199.bmp"), MaintenanceTexts::text(T::ExportDiffers));
        // The text is wrapped at the width of the area, but the result may be larger than the
        // area. Being centred, a text that is too tall sticks out at the top and at the bottom,
        // and contains() then fails.
        const QRect need = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
        QVERIFY2(area.contains(need), qPrintable(QString("%1: %2 x %3 of %4 x %5: %6")
                                                     .arg(id)
                                                     .arg(need.width())
                                                     .arg(need.height())
                                                     .arg(area.width())
                                                     .arg(area.height())
                                                     .arg(text)));
        // One message is also painted and saved, one picture per screen size and language, to be
        // looked at by a person.
        if (id == T::HostNameInvalid) {
            box.setText(text);
            QVERIFY(box.grab().save(
                QDir(screenshotFolder()).filePath(QString("hostname_%1x%2_%3.png").arg(w).arg(h).arg(lan ? "en" : "zh"))));
        }
    }
    gShowW = 1024;
    gShowH = 768;
    gLan = 1;
    Skin::loadSkin();
}

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
