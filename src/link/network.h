#pragma once
// The data-system link server (single instance gpNet).
// Placeholder: the senders exist and do nothing until the link is built.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

struct param_roi;

class CNT_Net : public QObject
{
    Q_OBJECT
public:
    explicit CNT_Net(QObject* parent = nullptr);

    bool serverOpen = false;
    bool connected = false;

    void CNT_FirstInit() {}
    static void CNT_ReStart() {}
    void CNT_AddUseMemory(int, int, int, void*) {}
    void CNT_SendMemoryInfo() {}
    void CNT_SendRecord(const QDateTime&, const QString&, const QString&) {}
    void CNT_SendParam() {}
    void CNT_SendROIParam(int, int) {}
    void CNT_SendTempPic(const QString&) {}
    void CNT_SendAlarmPic(const QString&) {}
    void CNT_SendStatistics(const QString&) {}
    void CNT_SendManualStop() {}
    void CNT_SendStatistics_Once(const QList<param_roi>&, bool, int) {}
    void CNT_SendSaveNgVideo(int, int) {}
    void CNT_SendTelInfo(int, int) {}
    void ChkandAddStaticticsItem(int, int, int) {}
    void CNT_AddNgTimes(int) {}
    void CNT_SendCancle() {}
};

extern CNT_Net* gpNet;
