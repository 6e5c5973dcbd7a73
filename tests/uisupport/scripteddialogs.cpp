/*
 * A test double for Dialogs. Messages and questions are appended to public lists, and answers,
 * file names and colours are taken from queues the test fills beforehand.
 */
#include "uisupport/scripteddialogs.h"

void ScriptedDialogs::message(QWidget *, const QString &text, const QString &caption, Icon)
{
    messages.append({text, caption});
}

bool ScriptedDialogs::question(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, text, caption, Answers::YesNo, Preselect::Accept);
}

bool ScriptedDialogs::ask(
    QWidget *, const QString &text, const QString &caption, Answers buttons, Preselect preselect)
{
    questions << text;
    asked.append({text, caption, buttons, preselect});
    return answers.isEmpty() ? false : answers.dequeue();
}

// The open, save and folder dialogs all draw from the one fileNames queue, so a test queues names
// in the order these dialogs will open.
QString ScriptedDialogs::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedDialogs::existingDirectory(QWidget *, const QString &, const QString &)
{
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QColor ScriptedDialogs::colour(QWidget *, const QColor &initial)
{
    offeredColours << initial;
    return colours.isEmpty() ? QColor() : colours.dequeue();
}

bool ScriptedDialogs::openUrl(const QUrl &url)
{
    openedUrls << url;
    return true;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList all;
    for (const Shown &shown : messages)
        all << shown.text;
    return all;
}

// The answer, file-name and colour queues and offeredColours are left as they are, so answers
// scripted earlier survive a clear.
void ScriptedDialogs::clear()
{
    messages.clear();
    questions.clear();
    asked.clear();
    openedUrls.clear();
}
