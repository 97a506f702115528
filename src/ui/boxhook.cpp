/*
 * Keeps one answer function and one message list for the whole process. Both answer() and note()
 * go through active(), which first gives the environment variable its chance to supply the answer.
 */
#include "ui/boxhook.h"

#include <glog/logging.h>

namespace {
BoxHook::Answer gAnswer;
QStringList gMessages;

bool fromEnvironment()
{
    // Read once per process, at the first active(); an answer set by code before that wins, and
    // after clear() the environment's answer does not come back.
    static const bool set = [] {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue("MM_BOX_ANSWER", &ok);
        if (ok && !gAnswer)
            gAnswer = [v](QDialog*, const QString&) { return v; };
        return ok;
    }();
    return set;
}
} // namespace

void BoxHook::setAnswer(Answer answer)
{
    gAnswer = std::move(answer);
}

void BoxHook::setAnswer(int result)
{
    gAnswer = [result](QDialog*, const QString&) { return result; };
}

void BoxHook::clear()
{
    gAnswer = nullptr;
    gMessages.clear();
}

bool BoxHook::active()
{
    fromEnvironment();
    return static_cast<bool>(gAnswer);
}

QStringList BoxHook::messages()
{
    return gMessages;
}

bool BoxHook::answer(QDialog* box, const QString& message, int* result)
{
    if (!active())
        return false;
    gMessages << message;
    LOG(INFO) << "box answered without a person: " << message.toStdString();
    const Answer a = gAnswer; // the answer may replace itself
    *result = a(box, message);
    return true;
}

void BoxHook::note(const QString& message)
{
    if (active())
        gMessages << message;
}
