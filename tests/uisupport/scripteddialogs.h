#pragma once
// Dialogs for tests: records every message with its caption, answers
// questions and file dialogs from queues set up by the test.

#include "ui/dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QUrl>

class ScriptedDialogs : public Dialogs
{
public:
    struct Shown
    {
        QString text;
        QString caption;
    };

    void message(QWidget *parent, const QString &text, const QString &caption, Icon icon) override;
    bool question(QWidget *parent, const QString &text, const QString &caption) override;
    // Recorded with its buttons, also in questions; answered from answers.
    bool ask(QWidget *parent, const QString &text, const QString &caption, Answers answers,
        Preselect preselect) override;
    QString openFileName(
        QWidget *parent, const QString &caption, const QString &directory, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
        const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) override;
    QColor colour(QWidget *parent, const QColor &initial) override;
    bool openUrl(const QUrl &url) override;

    struct Asked
    {
        QString text;
        QString caption;
        Answers answers = Answers::YesNo;
        Preselect preselect = Preselect::Accept;
    };

    QList<Shown> messages;
    QList<Asked> asked; // questions with their buttons (question() records YesNo, Accept)
    QStringList questions;
    QQueue<bool> answers; // questions answered "no" when empty
    QQueue<QString> fileNames; // file dialogs cancelled when empty
    QList<QUrl> openedUrls;
    QQueue<QColor> colours; // colour dialogs cancelled when empty
    QList<QColor> offeredColours; // the colour each colour dialog opened with

    QStringList texts() const;
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear();
};
