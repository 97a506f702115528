#pragma once
// The warning box (single instance gpWarnBox): a message and one Confirm button.
// Placeholder until the toolkit is built: it logs the text and returns at once.

#include <QDialog>
#include <QString>

class WarnBox : public QDialog
{
    Q_OBJECT
public:
    explicit WarnBox(QWidget* parent = nullptr) : QDialog(parent) {}
    void setText(const QString& text);
    int exec() override;
    QString text() const { return m_text; }

private:
    QString m_text;
};

extern WarnBox* gpWarnBox;
