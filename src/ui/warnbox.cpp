#include "ui/warnbox.h"

#include <glog/logging.h>

WarnBox* gpWarnBox = nullptr;

void WarnBox::setText(const QString& text)
{
    m_text = text;
}

int WarnBox::exec()
{
    LOG(WARNING) << "warning box: " << m_text.toStdString();
    return QDialog::Accepted;
}
