// relay: a stand-in for the relay client. Connects to the device's link port
// on 127.0.0.1, acknowledges every frame, sends heartbeats, answers the list
// requests and prints every frame with its time.
//
//   relay [--port N] [--ack ontime|late:MS|twice|never] [--heartbeat MS]
//         [--log FILE] [--products JSON] [--reminds JSON] [--quit-after MS]

#include "relay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"port", "link port of the device", "N", "8890"});
    p.addOption({"ack", "ontime, late:MS, twice or never", "MODE", "ontime"});
    p.addOption({"heartbeat", "heartbeat period in ms (0 none)", "MS", "30000"});
    p.addOption({"log", "append a line per frame to FILE", "FILE"});
    p.addOption({"products", "body of the product-list reply", "JSON", "[]"});
    p.addOption({"reminds", "body of the remind-list reply", "JSON", "[]"});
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
    relay.setHeartbeat(p.value("heartbeat").toInt());
    relay.setListAnswers(p.value("products").toUtf8(), p.value("reminds").toUtf8());
    if (p.isSet("log"))
        relay.setLogFile(p.value("log"));
    relay.setEcho(true);
    relay.setReconnect(1000);
    QObject::connect(&relay, &TestRelay::connectedToDevice, [] { std::printf("relay: connected\n"), std::fflush(stdout); });
    QObject::connect(&relay, &TestRelay::disconnectedFromDevice, [] { std::printf("relay: disconnected\n"), std::fflush(stdout); });
    relay.connectTo(static_cast<quint16>(p.value("port").toInt()));
    if (const int ms = p.value("quit-after").toInt(); ms > 0)
        QTimer::singleShot(ms, &app, &QCoreApplication::quit);
    return app.exec();
}
