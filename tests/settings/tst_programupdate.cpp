// Program update: an archive signed with a key pair made by the test is
// staged; an unsigned, a wrongly signed, a cut and a broken one are
// refused and nothing is staged; start-up runs only the verified script,
// through the system-action seam. Needs gpg (for the test keys) and gpgv.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "settings/filecopy.h"
#include "cycle/files/updatescript.h"
#include "settings/longwork.h"
#include "settings/maintenance.h"
#include "settings/programupdate.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Reports success only for a normal exit with code 0 inside 60 seconds; a tool that can't start,
// crashes or runs over counts as failed, and its error output goes to the test log.
bool runTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        // Closing the channel gives the tool its end of input; one that reads to the end would
        // otherwise wait until the timeout.
        p.closeWriteChannel();
    }
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning() << program << args << p.readAllStandardError();
    return ok;
}

// Makes the missing parent folders and replaces an existing file completely, which the tests rely
// on to cut an archive or swap a script in place. The bytes are on disk when it returns, because
// QFile closes as it leaves scope. A failed open marks the test failed but returns only from this
// helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The same bytes go into the archive, into the expected hash of the record and into the pending
// script, so a change here keeps all three in step.
const QByteArray kScript("#!/bin/sh\ncp -r ./new/* .\n");

} // namespace

class TestProgramUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stage_data();
    void stage();
    void startupRunsOnlyTheVerifiedScript();
    void updateFromTheScreen();
    void readsTarMembers();

private:
    bool makeKey(const QString& home);
    bool sign(const QString& home, const QString& file);
    QString m_gpg, m_tar;
    QTemporaryDir m_keys;          // key homes, key files, archives
    QString m_good, m_other;       // key homes
};

// Makes a signing key without expiry in its own home, so the user's keyring is not touched.
// Loopback pinentry with an empty passphrase keeps gpg from asking for one, and the owner-only
// permissions are what gpg expects of a home.
bool TestProgramUpdate::makeKey(const QString& home)
{
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runTool(m_gpg, {"--batch", "--homedir", home, "--pinentry-mode", "loopback", "--passphrase", "",
                           "--quick-gen-key", "mouldmon update test <update@test.invalid>", "ed25519", "sign", "never"});
}

// Leaves a detached signature beside the file, "app.tar.gz.sig" for "app.tar.gz", replacing an
// earlier one. It covers the bytes as they are at this call; later changes to the file make it
// invalid.
bool TestProgramUpdate::sign(const QString& home, const QString& file)
{
    return runTool(m_gpg, {"--batch", "--yes", "--homedir", home, "--pinentry-mode", "loopback", "--passphrase", "",
                           "--detach-sign", "-o", file + ".sig", file});
}

void TestProgramUpdate::initTestCase()
{
    m_gpg = QStandardPaths::findExecutable("gpg");
    m_tar = QStandardPaths::findExecutable("tar");
    // A skip here skips every test of the class. The key homes are still unnamed at this point,
    // which is why cleanupTestCase checks for empty ones.
    if (m_gpg.isEmpty() || m_tar.isEmpty() || QStandardPaths::findExecutable("gpgv").isEmpty())
        QSKIP("needs gpg, gpgv and tar");
    m_good = m_keys.filePath("g");
    m_other = m_keys.filePath("o");
    QVERIFY(makeKey(m_good));
    QVERIFY(makeKey(m_other));
    QProcess exp;
    // Only the first home's public key is exported, so a signature from the second is well formed
    // but made by a key the program doesn't know. Without --armor the export is a binary keyring.
    exp.start(m_gpg, {"--homedir", m_good, "--export"});
    QVERIFY(exp.waitForFinished(30000));
    writeFile(m_keys.filePath("update-key.gpg"), exp.readAllStandardOutput());

    // The archives: one with its script, one without.
    writeFile(m_keys.filePath("src/update.sh"), kScript);
    writeFile(m_keys.filePath("src/new/mouldmon"), QByteArray(200000, 'x'));
    // The script is stored as "./update.sh" but looked up later as "update.sh", so the lookup has
    // to accept the leading "./".
    QVERIFY(runTool(m_tar, {"-czf", m_keys.filePath("app.tar.gz"), "-C", m_keys.filePath("src"), "./update.sh", "new"}));
    QVERIFY(runTool(m_tar, {"-czf", m_keys.filePath("noscript.tar.gz"), "-C", m_keys.filePath("src"), "new"}));
}

// gpg starts an agent for each home, and it outlives the gpg call. The agents are stopped here,
// before m_keys removes the folders they work in.
void TestProgramUpdate::cleanupTestCase()
{
    const QString gpgconf = QStandardPaths::findExecutable("gpgconf");
    for (const QString& home : {m_good, m_other})
        if (!gpgconf.isEmpty() && !home.isEmpty())
            runTool(gpgconf, {"--homedir", home, "--kill", "gpg-agent"});
}

void TestProgramUpdate::stage_data()
{
    QTest::addColumn<QString>("archive");   // app, noscript
    QTest::addColumn<QString>("signer");    // good, other, none
    // The moment of the cut decides the expected result: cut before signing, the signature fits
    // and only reading the archive shows the damage (Broken); cut afterwards, the signature itself
    // fails (BadSignature).
    QTest::addColumn<QString>("cut");       // before (signed cut), after (cut after signing), none
    QTest::addColumn<bool>("keySet");
    QTest::addColumn<int>("result");
    using R = ProgramUpdate::Result;
    QTest::newRow("signed") << "app" << "good" << "none" << true << int(R::Staged);
    QTest::newRow("unsigned") << "app" << "none" << "none" << true << int(R::NoSignature);
    QTest::newRow("wrongly signed") << "app" << "other" << "none" << true << int(R::BadSignature);
    QTest::newRow("cut after signing") << "app" << "good" << "after" << true << int(R::BadSignature);
    QTest::newRow("signed, but cut") << "app" << "good" << "before" << true << int(R::Broken);
    QTest::newRow("signed, no script") << "noscript" << "good" << "none" << true << int(R::Broken);
    // Archive and signature are both good here, so the missing key alone causes the refusal.
    QTest::newRow("no key configured") << "app" << "good" << "none" << false << int(R::NoKey);
}

void TestProgramUpdate::stage()
{
    QFETCH(QString, archive);
    QFETCH(QString, signer);
    QFETCH(QString, cut);
    QFETCH(bool, keySet);
    TestFolder folder(keySet ? "[update]\npublicKey=" + m_keys.filePath("update-key.gpg") + "\n" : QString());
    // The chosen file on the stick.
    const QString stick = folder.file("root/opt/" + archive + ".tar.gz");
    QByteArray bytes = readFile(m_keys.filePath(archive + ".tar.gz"));
    // A third goes, so 900 bytes would become 600. This must come before the signing below, so
    // that the signature matches the shortened file.
    if (cut == "before")
        bytes.chop(bytes.size() / 3);
    writeFile(stick, bytes);
    if (signer != "none")
        QVERIFY(sign(signer == "good" ? m_good : m_other, stick));
    // Only the archive is rewritten; the signature of the whole file stays beside it and no longer
    // matches.
    if (cut == "after")
        writeFile(stick, bytes.left(bytes.size() - 100));

    QList<int> progress;
    const ProgramUpdate::Result r = ProgramUpdate::stage(stick, [&](int done, int) { progress << done; });
    QTEST(int(r), "result");
    // Nothing half-copied stays behind, whatever the result.
    QCOMPARE(QDir(folder.path()).entryList({"newupdate*.part*"}, QDir::Files), QStringList());
    if (r == ProgramUpdate::Result::Staged) {
        QCOMPARE(readFile(ProgramUpdate::stagedArchive()), bytes);
        // The record has two lines, "archive" and "script", each with a SHA-256 in hex. The second
        // is the hash of the script inside the archive, against which the unpacked script is later
        // judged.
        QCOMPARE(readFile(ProgramUpdate::verifiedRecord()),
                 "archive " + FileCopy::sha256(stick) + "\nscript "
                     + QCryptographicHash::hash(kScript, QCryptographicHash::Sha256).toHex() + "\n");
        // Progress counts in percent, so a finished copy must end on 100.
        QVERIFY(!progress.isEmpty() && progress.last() == 100);
    } else {
        QVERIFY(!QFile::exists(ProgramUpdate::stagedArchive()));
        QVERIFY(!QFile::exists(ProgramUpdate::verifiedRecord()));
    }
}

void TestProgramUpdate::startupRunsOnlyTheVerifiedScript()
{
    TestFolder folder("[update]\npublicKey=" + m_keys.filePath("update-key.gpg") + "\n");
    const QString stick = folder.file("root/opt/app.tar.gz");
    writeFile(stick, readFile(m_keys.filePath("app.tar.gz")));
    QVERIFY(sign(m_good, stick));
    QCOMPARE(ProgramUpdate::stage(stick), ProgramUpdate::Result::Staged);

    // The start-up runner with the check the application installs.
    UpdateScript::setVerifier(ProgramUpdate::acceptPendingScript);
    // No script yet: nothing runs.
    SystemActions::clearRecorded();
    // Staging alone leaves no pending script, so there is nothing to run although a verified
    // archive is waiting.
    QVERIFY(!UpdateScript::runPending());
    // A script that is not the verified one is removed, not run.
    writeFile(ProgramUpdate::pendingScript(), kScript + "rm -rf /\n");
    QVERIFY(!ProgramUpdate::pendingScriptVerified());
    QVERIFY(!UpdateScript::runPending());
    QVERIFY(!QFile::exists(ProgramUpdate::pendingScript()));
    QCOMPARE(SystemActions::recorded(), QStringList());

    // The verified script runs once.
    QCOMPARE(ProgramUpdate::stage(stick), ProgramUpdate::Result::Staged);
    writeFile(ProgramUpdate::pendingScript(), kScript);
    QVERIFY(ProgramUpdate::pendingScriptVerified());
    // A matching script is waiting, but the check is asked about another file name and must still
    // refuse.
    QVERIFY(!ProgramUpdate::acceptPendingScript(QStringLiteral("other.sh")));
    // Staging again renews the record and leaves the script written above in place, so the next
    // run can accept it.
    QCOMPARE(ProgramUpdate::stage(stick), ProgramUpdate::Result::Staged);
    QVERIFY(UpdateScript::runPending());
    QCOMPARE(SystemActions::recorded(), QStringList{"/bin/sh ./update.sh"});
    // The run uses up the record. The identical script written again is therefore refused, and the
    // count of recorded actions stays at 1.
    QVERIFY(!QFile::exists(ProgramUpdate::verifiedRecord()));
    writeFile(ProgramUpdate::pendingScript(), kScript);
    QVERIFY(!UpdateScript::runPending());
    QCOMPARE(SystemActions::recorded().size(), 1);
    // The verifier is shared by the whole process, so it is taken out again for the tests that
    // follow.
    UpdateScript::setVerifier({});
}

// The settings screen's update: the watchdog pause, the copy and the pause
// after it on the worker, then the databases closed and the reboot.
void TestProgramUpdate::updateFromTheScreen()
{
    TestFolder folder("[update]\npublicKey=" + m_keys.filePath("update-key.gpg") + "\n");
    // A line in the form of /proc/mounts that lists /opt as a mounted stick, matching the
    // archive's place under root/opt.
    folder.write("root/proc/mounts", "/dev/sdb1 /opt vfat rw 0 0\n");
    const QString stick = folder.file("root/opt/app.tar.gz");
    writeFile(stick, readFile(m_keys.filePath("app.tar.gz")));
    QVERIFY(sign(m_good, stick));
    FillTextTable();
    gShowW = 1024;
    gShowH = 768;
    Skin::loadSkin();
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
    // Answers the message boxes in place of a user, so updateApp can run to its end.
    BoxHook::setAnswer(1);
    SystemActions::clearRecorded();
    QStringList order;
    QMutex lock;
    // The hook is called on the worker thread, hence the lock around the list. Each entry notes
    // the thread and whether the archive is staged yet, which places the pause before or after the
    // copy.
    LongWork::setPauseHook([&](int ms) {
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        QMutexLocker l(&lock);
        order << QStringLiteral("pause %1 %2 %3")
                     .arg(ms)
                     .arg(gui ? "gui" : "worker")
                     .arg(QFile::exists(ProgramUpdate::stagedArchive()) ? "staged" : "not staged");
    });
    // The number of actions recorded so far shows the order: 0 means the databases were closed
    // before the reboot was asked for.
    Maintenance::setFlush([&] { order << QStringLiteral("flush after %1 actions").arg(SystemActions::recorded().size()); });
    QWidget host;
    Maintenance::updateApp(&host, stick);
    // Both hooks refer to local variables, so they are removed before the comparisons, any of
    // which can leave the function early.
    LongWork::setPauseHook({});
    Maintenance::setFlush({});
    BoxHook::clear();
    delete gpWarnBox;
    delete gpChooseBox;
    gpWarnBox = nullptr;
    gpChooseBox = nullptr;
    QCOMPARE(order, (QStringList{"pause 1000 worker not staged", "pause 300 worker staged", "flush after 0 actions"}));
    QCOMPARE(SystemActions::recorded(), QStringList{"reboot"});
    QCOMPARE(readFile(ProgramUpdate::stagedArchive()), readFile(stick));
}

// A missing member, a file that isn't gzip and a file that doesn't exist all have to give false.
void TestProgramUpdate::readsTarMembers()
{
    QByteArray content;
    QVERIFY(ProgramUpdate::tarMember(m_keys.filePath("app.tar.gz"), "update.sh", &content));
    QCOMPARE(content, kScript);
    QVERIFY(!ProgramUpdate::tarMember(m_keys.filePath("noscript.tar.gz"), "update.sh", &content));
    QVERIFY(!ProgramUpdate::tarMember(m_keys.filePath("src/update.sh"), "update.sh", &content));  // not gzip
    QVERIFY(!ProgramUpdate::tarMember(m_keys.filePath("missing.tar.gz"), "update.sh", &content));
}

// The screen test builds widgets, so this needs the full application object, not the one without a
// GUI.
QTEST_MAIN(TestProgramUpdate)
#include "tst_programupdate.moc"
