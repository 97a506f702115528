// dblock: holds SQLite databases locked, as another process writing them
// would. Opens every FILE, takes an exclusive lock on each, prints "locked",
// keeps the locks for MS milliseconds and lets go without a change.
//
//   dblock --ms MS FILE...

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"ms", "how long the locks are held", "MS", "5000"});
    p.addPositionalArgument("files", "databases to lock");
    p.process(app);
    const QStringList files = p.positionalArguments();
    int n = 0;
    for (const QString& file : files) {
        const QString name = QStringLiteral("lock%1").arg(n++);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QSqlQuery q(db);
        if (!db.open() || !q.exec(QStringLiteral("begin exclusive"))) {
            std::fprintf(stderr, "dblock: cannot lock %s: %s\n", qPrintable(file), qPrintable(q.lastError().text()));
            return 1;
        }
    }
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(p.value("ms").toInt()));
    for (int i = 0; i < n; ++i) {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("lock%1").arg(i));
        QSqlQuery(db).exec(QStringLiteral("rollback"));
        db.close();
    }
    return 0;
}
