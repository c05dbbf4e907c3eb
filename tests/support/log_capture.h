/*
 * Takes over Qt's process-wide message handler and gives it back on destruction. Matching messages
 * go to lines and no further; others go to the handler installed before. Use one capture at a
 * time, since handle finds its object through a single static pointer.
 */
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Collects the messages of one logging category (of every category when none is named) while it
// exists.
class LogCapture
{
public:
    explicit LogCapture(const char *category = nullptr) : wanted(category)
    {
        // Set before installing, because the handler may be called from then on.
        current = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (current && (!current->wanted || (context.category && qstrcmp(context.category, current->wanted) == 0)))
            current->lines.append(message);
        else if (current && current->previous)
            current->previous(type, context, message);
    }
    const char *wanted;
    QtMessageHandler previous = nullptr;
    static inline LogCapture *current = nullptr;
};
