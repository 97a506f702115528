#pragma once
// What the link settings dialog makes of the relay's list replies and of the
// kernel's receive counters: the product list merged with the user's choice,
// the reminder table's rows, and which network ports received data.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The product combo's items after a product-list reply: the current choice
// (when the combo holds items) first and once, then the relay's names in
// reply order; the first item is the one to select. No value: the reply is
// ignored (not JSON, no "result", or a product without "product_name").
std::optional<QStringList> MergedProducts(const QString& body, bool hasItems, const QString& current);

// The reminder table's rows of a reminder-list reply: operator, created,
// reminder time (local, "yy-MM-dd hh:mm:ss"), minutes, name. The first
// object lacking a key ends the rows; its row keeps the cells before the gap.
// No value: not JSON or no "result".
std::optional<QList<QStringList>> ReminderRows(const QString& body);

// Received bytes per interface from the text of "/proc/net/dev" ("lo" left out).
QMap<QString, qint64> ReadRxBytes(const QString& text);

// One port check: an interface known from the last check is active when it
// received at least one byte since; a new one is only remembered. `stored`
// becomes the new counts.
QMap<QString, bool> PortActivity(QMap<QString, qint64>& stored, const QMap<QString, qint64>& now);
