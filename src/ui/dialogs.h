#pragma once
// Message boxes, questions, file and colour dialogs and the system browser,
// behind one interface: windows never call QMessageBox, QFileDialog or
// QColorDialog directly, so tests can answer them and check the exact texts
// shown.

#include <QColor>
#include <QString>
#include <QUrl>

class QMessageBox;
class QWidget;

class Dialogs
{
public:
    enum class Icon { Information, Warning, Critical };
    // The buttons of a question box, and the one Enter presses.
    enum class Answers { YesNo, OkCancel };
    enum class Preselect { Accept, Reject };

    virtual ~Dialogs() = default;

    virtual void message(
        QWidget *parent, const QString &text, const QString &caption, Icon icon = Icon::Information)
        = 0;
    // Yes/No question; true for yes.
    virtual bool question(QWidget *parent, const QString &text, const QString &caption) = 0;
    // A question with the buttons and the preselected button given; true
    // for Yes or OK. A question that guards against a reflex Enter
    // preselects Reject.
    virtual bool ask(
        QWidget *parent, const QString &text, const QString &caption, Answers answers, Preselect preselect)
    {
        Q_UNUSED(answers);
        Q_UNUSED(preselect);
        return question(parent, text, caption);
    }
    // Empty text when the user cancels.
    virtual QString openFileName(
        QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
        = 0;
    virtual QString saveFileName(
        QWidget *parent, const QString &caption, const QString &suggestedPath, const QString &filter)
        = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) = 0;
    // An invalid colour when the user cancels.
    virtual QColor colour(QWidget *parent, const QColor &initial) = 0;
    // Opens a web address with the system's default handler.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The real dialogs of the desktop.
class QtDialogs : public Dialogs
{
public:
    void message(QWidget *parent, const QString &text, const QString &caption, Icon icon) override;
    bool question(QWidget *parent, const QString &text, const QString &caption) override;
    bool ask(QWidget *parent, const QString &text, const QString &caption, Answers answers,
        Preselect preselect) override;
    QString openFileName(
        QWidget *parent, const QString &caption, const QString &directory, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
        const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) override;
    QColor colour(QWidget *parent, const QColor &initial) override;
    bool openUrl(const QUrl &url) override;

    // The question box ask shows, not yet run (for tests to look at its
    // buttons); wide enough that its caption is not cut.
    static QMessageBox *questionBox(
        QWidget *parent, const QString &text, const QString &caption, Answers answers, Preselect preselect);
};

// Caption of the message boxes of working windows.
inline QString workingCaption()
{
    return QStringLiteral("网上阅卷客户端");
}
