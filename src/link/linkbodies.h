#pragma once
// Bodies of the link's event messages: forms of key=value pairs joined by "&"
// (values inserted as they are) and JSON objects printed by cJSON's formatted
// printer. Every text goes out as UTF-8.

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct cJSON;
struct CNT_Path_ManualStop;

// One member of a JSON body: a number, or a text as a UTF-8 string.
void ccJSON_AddItemToObject(cJSON* object, const char* name, long value);
void ccJSON_AddItemToObject(cJSON* object, const char* name, const QString& value);
// Prints `root` with cJSON's formatted printer and frees the tree.
QByteArray CNT_PrintJson(cJSON* root);

QByteArray RecordBody(const QString& deviceId, const QDateTime& time, const QString& operater,
                      const QString& description);
QByteArray DelTempPicBody(const QString& deviceId, int camera, int detect, const QString& name,
                          qint64 nowMs, const QByteArray& operatorId);
QByteArray SaveNgVideoBody(const QString& deviceId, int camera, const QByteArray& product, int isng);
QByteArray TelInfoBody(const QString& deviceId, int check, int count, const QByteArray& workerName,
                       const QByteArray& mobile);
QByteArray ManualStopBody(const QString& deviceId, int state, const CNT_Path_ManualStop& stop);
QByteArray CancelBody(const QString& deviceId, qint64 bindUtc, qint64 nowMs, int liftCode,
                      const QByteArray& productOperator);

// The text that names how an alarm was lifted, by the lift code of the
// result-image state (4 to 8); empty for any other code.
QString LiftMethod(int liftCode);
