/*
 * Puts each record line in the log and in memory, and answers both login checks from the one level
 * that UiHost::userLevel() reports.
 */
#include "cycle/mojuwizard.h"

#include <glog/logging.h>

MoJuWizard* gpWin = nullptr;

MoJuWizard::MoJuWizard(QWidget* parent) : QWidget(parent)
{
    RecordHost::install(this);
    UiHost::install(this);
}

MoJuWizard::~MoJuWizard()
{
    // Each host is cleared only if it is still this window, so one installed later stays.
    if (&RecordHost::instance() == this)
        RecordHost::install(nullptr);
    if (&UiHost::instance() == this)
        UiHost::install(nullptr);
}

void MoJuWizard::InsertRecord(const QString& text)
{
    LOG(INFO) << "record: " << text.toStdString();
    recordLines << text;
}

int MoJuWizard::CheckPassword()
{
    return UiHost::userLevel();
}

bool MoJuWizard::CheckRoot()
{
    return UiHost::userLevel() == 2;
}
