/*
 * Runs an uncommitted transaction on a second thread and tells the test's thread how far it is
 * through m_state, guarded by m_mutex and signalled by m_cv. run() sets Held or Failed, waitHeld()
 * waits for either, and release() turns Held into Released, which ends the hold early. The static
 * readers do not touch the writer's state: they open a connection under a fresh name and return
 * errors as text among the rows.
 */
#include "common/heldcommit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <cstdio>

namespace {

QByteArray contentHash(const QString& file)
{
    QFile f(file);
    QCryptographicHash h(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

} // namespace

// m_thread is declared last, so the mutex, the condition and the state exist before run() uses
// them. The lambda copies the strings, which may not outlive this call.
HeldCommit::HeldCommit(const QString& file, const QString& table, const QString& column, int holdMs)
    : m_thread([=] { run(file, table, column, holdMs); })
{}

HeldCommit::~HeldCommit()
{
    release();
    m_thread.join();
}

bool HeldCommit::waitHeld()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_state != State::Starting; });
    return m_state == State::Held;
}

// Counts only once the lines are held, so call waitHeld() first.
void HeldCommit::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Held)
        m_state = State::Released;
    m_cv.notify_all();
}

void HeldCommit::run(const QString& file, const QString& table, const QString& column, int holdMs)
{
    const QString name = QStringLiteral("heldcommit-%1").arg(quintptr(this));
    {
        // The inner block ends the connection's objects before removeDatabase(), which needs the
        // name out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        const QByteArray before = contentHash(file);
        bool ok = db.open();
        QSqlQuery q(db);
        // A cache of a few pages: the transaction's pages go to the file
        // before the commit.
        ok = ok && q.exec(QStringLiteral("pragma cache_size = 2")) && q.exec(QStringLiteral("begin immediate"));
        const QString pad = QString(200, QChar('x'));
        ok = ok && q.exec(QStringLiteral("update %1 set %2 = 'held ' || %2").arg(table, column));
        // Read before q is prepared anew. With 3 rows the loop adds "held 4" to "held 6", making 6
        // rows; an empty table gives 0 and fails below.
        const int rows = q.numRowsAffected();
        ok = ok && q.prepare(QStringLiteral("insert into %1 (%2) values (?)").arg(table, column));
        for (int n = 0; ok && n < rows; ++n) {
            q.addBindValue(QStringLiteral("held %1 %2").arg(rows + n + 1).arg(pad));
            ok = q.exec();
        }
        // Spilled: the file itself has changed.
        ok = ok && rows > 0 && contentHash(file) != before;
        if (!ok)
            std::fprintf(stderr, "HeldCommit: %s: no transaction in the file: %s\n", qPrintable(file),
                         qPrintable(q.lastError().text()));
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_state = ok ? State::Held : State::Failed;
            m_cv.notify_all();
            // Waiting gives up the mutex, so release() can take it.
            m_cv.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_state == State::Released; });
        }
        q.exec(QStringLiteral("rollback"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

QStringList query(const QString& file, const QString& select)
{
    static int connections = 0;
    const QString name = QStringLiteral("heldcommit-read-%1").arg(++connections);
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Read-only, so a missing file is an error here and is not created empty.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            out << QStringLiteral("<cannot open: %1>").arg(db.lastError().text());
        QSqlQuery q(db);
        if (db.isOpen() && !q.exec(select))
            out << QStringLiteral("<%1>").arg(q.lastError().text());
        // After a failed open or query next() returns false, and the error text stands alone.
        while (q.next())
            out << q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

} // namespace

QString HeldCommit::integrity(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("<missing>");
    // A damaged file can give several rows, hence the join.
    return query(file, QStringLiteral("pragma integrity_check")).join('\n');
}

QStringList HeldCommit::values(const QString& file, const QString& select)
{
    return query(file, select);
}
