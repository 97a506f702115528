// The template library in a working folder: slot flags, slot files and what
// a full library gives up.
#include "base/globals.h"
#include "common/testfolder.h"
#include "setup/templatefiles.h"
#include "setup/templatelibrary.h"
#include "store/wizardpara.h"
#include "vision/viewbuffers.h"

#include <QImage>
#include <QtTest>
#include <vector>

namespace {

// A small gray camera view with its own folder, built anew by each test. Building it overwrites
// the global picture size and slot count, so only one should be in use at a time.
struct Library
{
    // slotCount includes the base: with 3, two more templates fit before the library is full.
    explicit Library(int slotCount)
    {
        gImageW = 64;
        gImageH = 48;
        gisColor = false;
        gImageLen = gImageW * gImageH;
        gColorLen = gImageLen;
        gTempNum = slotCount;
        gDNum = 2;
        // Made once and kept for the whole run; later libraries find the pointer set and share the
        // same parameters.
        if (!gpWPara)
            gpWPara = new WizardPara;
        view.cameraIndex = 1;
        QVERIFY(view.AllocateEngineBuffers());
        // The base templates are there, as the view's start-up leaves them.
        for (int d : {0, 1}) {
            // Slot 0 is marked valid and counted, so the first Add is expected to take slot 1. The
            // tests write the base file themselves through WriteSlot.
            QVERIFY(view.TemplateForWrite(d, 0));
            view.templateValid[d][0] = 1;
            view.validTemplates[d] = 1;
        }
    }
    std::vector<unsigned char> frame(unsigned char value) const
    {
        return std::vector<unsigned char>(size_t(gColorLen), value);
    }
    // File of slot s of detection d with its modification time `minute`.
    void touch(int d, int s, int minute)
    {
        QFile f(TemplateFiles::FilePath(view.cameraIndex, d, s));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(8, minute)), QFileDevice::FileModificationTime));
    }
    // Frames are filled with a single value, so one pixel tells which frame a file holds; -1 means
    // the file is missing or unreadable. Camera 1 is fixed here and must match cameraIndex in the
    // constructor.
    static int pixel(int d, int s)
    {
        const QImage img(TemplateFiles::FilePath(1, d, s));
        return img.isNull() ? -1 : qGray(img.pixel(3, 3));
    }
    // Declared before the view, so the folder exists before the view is built and is removed only
    // after the view is gone.
    TestFolder folder;
    ViewBuffers view;
};

} // namespace

class TestTemplateLibrary : public QObject
{
    Q_OBJECT
private slots:
    void addUntilFullThenReplaceOldest();
    void lowerCountDeletesLeftOver();
    void deleteSlotAndAll();
};

// Fills a library of three, then adds twice more. File times decide which slot is given up, so
// they are set by hand before each replacement.
void TestTemplateLibrary::addUntilFullThenReplaceOldest()
{
    Library lib(3);
    QVERIFY(TemplateLibrary::WriteSlot(lib.view, 0, 0));
    QCOMPARE(TemplateLibrary::Add(lib.view, 0, lib.frame(10).data()), 1);
    QCOMPARE(TemplateLibrary::Add(lib.view, 0, lib.frame(20).data()), 2);
    QCOMPARE(lib.view.validTemplates[0], 3);
    QCOMPARE(Library::pixel(0, 2), 20);
    const QImage written(TemplateFiles::FilePath(1, 0, 2));
    QCOMPARE(written.format(), QImage::Format_Indexed8);
    QCOMPARE(written.size(), QSize(64, 48));

    // Full: the base file is the oldest, slot 2 the next oldest.
    lib.touch(0, 0, 1);
    // Slot 2 is made older than slot 1, so the choice must follow the file time and not the slot
    // number.
    lib.touch(0, 2, 2);
    lib.touch(0, 1, 3);
    QCOMPARE(TemplateLibrary::Add(lib.view, 0, lib.frame(30).data()), 2);
    QCOMPARE(lib.view.validTemplates[0], 3);
    QCOMPARE(Library::pixel(0, 2), 30);
    // The replaced slot must change in memory as well as on disk, or matching would differ from
    // what the next start loads.
    QCOMPARE(int(lib.view.pTemplate[0][2][0]), 30);

    // A stray copy of the base never counts.
    QVERIFY(QFile::copy(TemplateFiles::FilePath(1, 0, 0), "./cammer21/template1 (copy).bmp"));
    QFile stray("./cammer21/template1 (copy).bmp");
    QVERIFY(stray.open(QIODevice::ReadWrite));
    QVERIFY(stray.setFileTime(QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    // The stray is now the oldest file of the folder by a year and is closed before Add looks at
    // the times.
    stray.close();
    // The last Add stamped slot 2 with the current clock. Setting it to minute 9 leaves slot 1, at
    // minute 3, as the oldest replaceable file whatever the date of the run.
    lib.touch(0, 2, 9);
    QCOMPARE(TemplateLibrary::Add(lib.view, 0, lib.frame(40).data()), 1);
    QVERIFY(QFile::exists(TemplateFiles::FilePath(1, 0, 0)));
}

void TestTemplateLibrary::lowerCountDeletesLeftOver()
{
    Library lib(2);
    QVERIFY(TemplateLibrary::WriteSlot(lib.view, 1, 0));
    QCOMPARE(TemplateLibrary::Add(lib.view, 1, lib.frame(10).data()), 1);
    // Slot 7 cannot exist with a count of 2; the copy imitates a file from a time when more slots
    // were allowed.
    QVERIFY(QFile::copy(TemplateFiles::FilePath(1, 1, 1), TemplateFiles::FilePath(1, 1, 7)));
    lib.touch(1, 7, 1);
    lib.touch(1, 0, 2);
    lib.touch(1, 1, 3);
    // The oldest file is slot 7, so it is deleted and the picture goes to the last allowed slot, 2
    // - 1 = 1, overwriting value 10 with 50.
    QCOMPARE(TemplateLibrary::Add(lib.view, 1, lib.frame(50).data()), 1);
    QVERIFY(!QFile::exists(TemplateFiles::FilePath(1, 1, 7)));
    QCOMPARE(Library::pixel(1, 1), 50);
}

void TestTemplateLibrary::deleteSlotAndAll()
{
    Library lib(4);
    QVERIFY(TemplateLibrary::WriteSlot(lib.view, 0, 0));
    // Fills slots 1 to 3 with values 0, 10 and 20; an all-black frame counts as a template like
    // the others.
    for (int k = 0; k < 3; ++k)
        QCOMPARE(TemplateLibrary::Add(lib.view, 0, lib.frame(uchar(10 * k)).data()), k + 1);
    // The base cannot be deleted, and deleting a slot that is already free reports false without
    // lowering the count again.
    QVERIFY(!TemplateLibrary::DeleteSlot(lib.view, 0, 0));
    QVERIFY(TemplateLibrary::DeleteSlot(lib.view, 0, 2));
    QVERIFY(!TemplateLibrary::DeleteSlot(lib.view, 0, 2));
    QCOMPARE(lib.view.validTemplates[0], 3);
    QVERIFY(!QFile::exists(TemplateFiles::FilePath(1, 0, 2)));
    // The freed slot is the next one filled.
    QCOMPARE(TemplateLibrary::Add(lib.view, 0, lib.frame(99).data()), 2);

    // template.bmp sorts before template0.bmp, so this fails if the first name is kept instead of
    // the base.
    QVERIFY(QFile::copy(TemplateFiles::FilePath(1, 0, 0), "./cammer21/template.bmp"));
    // Slot 3 is on show when it is deleted, so the shown index has to fall back to the base.
    lib.view.shownTemplate = 3;
    TemplateLibrary::DeleteAll(lib.view, 2);
    QCOMPARE(lib.view.validTemplates[0], 1);
    QCOMPARE(lib.view.shownTemplate, 0);
    QCOMPARE(lib.view.templateValid[0][0], 1);
    QCOMPARE(lib.view.templateValid[0][3], 0);
    QCOMPARE(QDir("./cammer21").entryList({"template*"}, QDir::Files), QStringList{"template0.bmp"});
}

QTEST_GUILESS_MAIN(TestTemplateLibrary)
#include "tst_templatelibrary.moc"
