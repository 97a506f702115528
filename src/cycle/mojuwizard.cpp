#include "cycle/mojuwizard.h"

#include <glog/logging.h>

MoJuWizard* gpWin = nullptr;

MoJuWizard::MoJuWizard(QWidget* parent) : QWidget(parent) {}

void MoJuWizard::InsertRecord(const QString& text)
{
    LOG(INFO) << "record: " << text.toStdString();
    recordLines << text;
}

int MoJuWizard::CheckPassword()
{
    return userLevel;
}

bool MoJuWizard::CheckRoot()
{
    return userLevel == 2;
}

void InsertRecordLine(const QString& text)
{
    if (gpWin)
        gpWin->InsertRecord(text);
    else
        LOG(INFO) << "record: " << text.toStdString();
}
