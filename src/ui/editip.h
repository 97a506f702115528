#pragma once
// The IPv4 address field: a title and four octet fields. An octet shows a
// plain decimal number from 0 to 255 (larger values show 255, an empty or
// non-numeric text shows 0), and "." typed on a hardware keyboard moves on
// to the next octet. textchange carries the whole address after every
// octet change.

#include <QString>
#include <QWidget>

class Edit;
class QLabel;

class EditIP : public QWidget
{
    Q_OBJECT
public:
    EditIP(const QString& title, QWidget* parent);

    QLabel* titleLabel;
    Edit* octets[4];
    QString ipText;

    QString getTextIP();
    void setTextIP(const QString& text);
    void setGeometry(int x, int y, int w, int h);

    // The text an octet shows for a typed text.
    static QString octetText(const QString& typed);

signals:
    void textchange(QString text);

public slots:
    void SlotTextChg_0(const QString& t) { octetChanged(0, t); }
    void SlotTextChg_1(const QString& t) { octetChanged(1, t); }
    void SlotTextChg_2(const QString& t) { octetChanged(2, t); }
    void SlotTextChg_3(const QString& t) { octetChanged(3, t); }
    void SlotPressDot_0() { dotPressed(0); }
    void SlotPressDot_1() { dotPressed(1); }
    void SlotPressDot_2() { dotPressed(2); }

private:
    void octetChanged(int n, const QString& text);
    void dotPressed(int n);
};
