// relay: a stand-in for the relay client. Connects to the device's link port
// on 127.0.0.1, acknowledges every frame, sends heartbeats, answers the list
// requests and prints every frame with its time. As the real relay does, it
// keeps its server settings in its own SQLite file (--sysconf: laid out with
// default servers when missing; the device's link settings dialog edits it).
//
//   relay [--port N] [--ack ontime|late:MS|twice|never] [--heartbeat MS]
//         [--log FILE] [--products JSON] [--reminds JSON] [--sysconf FILE]
//         [--quit-after MS]

#include "relay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>

namespace {
// The relay's server settings: table "info_sysconf" (entry name, value).
bool layOutSysconf(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).path());
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sysconf"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("create table info_sysconf (信息名称 text, 值 text)"));
            const QList<QPair<QString, QString>> rows = {{"serverip_info", "192.168.1.100"},
                                                         {"serverip_file", "192.168.1.100"},
                                                         {"serverport_info", "9000"},
                                                         {"serverport_file", "9001"}};
            for (const auto& r : rows) {
                q.prepare(QStringLiteral("insert into info_sysconf values (?, ?)"));
                q.addBindValue(r.first);
                q.addBindValue(r.second);
                ok = ok && q.exec();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sysconf"));
    return ok;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"port", "link port of the device", "N", "8890"});
    p.addOption({"ack", "ontime, late:MS, twice or never", "MODE", "ontime"});
    p.addOption({"heartbeat", "heartbeat period in ms (0 none)", "MS", "30000"});
    p.addOption({"log", "append a line per frame to FILE", "FILE"});
    p.addOption({"products", "body of the product-list reply", "JSON", R"({"result":[]})"});
    p.addOption({"reminds", "body of the remind-list reply", "JSON", R"({"result":[]})"});
    p.addOption({"sysconf", "the relay's server settings, laid out when missing", "FILE"});
    p.addOption({"quit-after", "end after MS", "MS", "0"});
    p.process(app);

    TestRelay relay;
    const QString ack = p.value("ack");
    if (ack == "never")
        relay.setAck(TestRelay::Ack::Never);
    else if (ack == "twice")
        relay.setAck(TestRelay::Ack::Twice);
    else if (ack.startsWith("late:"))
        relay.setAck(TestRelay::Ack::Late, ack.mid(5).toInt());
    else if (ack != "ontime") {
        std::fprintf(stderr, "relay: unknown --ack %s\n", qPrintable(ack));
        return 2;
    }
    if (p.isSet("sysconf") && !layOutSysconf(p.value("sysconf"))) {
        std::fprintf(stderr, "relay: cannot lay out %s\n", qPrintable(p.value("sysconf")));
        return 2;
    }
    relay.setHeartbeat(p.value("heartbeat").toInt());
    relay.setListAnswers(p.value("products").toUtf8(), p.value("reminds").toUtf8());
    if (p.isSet("log"))
        relay.setLogFile(p.value("log"));
    relay.setEcho(true);
    relay.setReconnect(1000);
    QObject::connect(&relay, &TestRelay::connectedToDevice,
                     [] { std::printf("relay: connected\n"), std::fflush(stdout); });
    QObject::connect(&relay, &TestRelay::disconnectedFromDevice,
                     [] { std::printf("relay: disconnected\n"), std::fflush(stdout); });
    relay.connectTo(static_cast<quint16>(p.value("port").toInt()));
    if (const int ms = p.value("quit-after").toInt(); ms > 0)
        QTimer::singleShot(ms, &app, &QCoreApplication::quit);
    return app.exec();
}
