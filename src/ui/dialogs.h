#pragma once
// Message boxes, questions, file and colour dialogs and the system browser,
// behind one interface: windows never call QMessageBox, QFileDialog or
// QColorDialog directly, so tests can answer them and check the exact texts
// shown.

#include <QColor>
#include <QString>
#include <QUrl>

class QWidget;

class Dialogs
{
public:
    enum class Icon { Information, Warning, Critical };

    virtual ~Dialogs() = default;

    virtual void message(
        QWidget *parent, const QString &text, const QString &caption, Icon icon = Icon::Information)
        = 0;
    // Yes/No question; true for yes.
    virtual bool question(QWidget *parent, const QString &text, const QString &caption) = 0;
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
    QString openFileName(
        QWidget *parent, const QString &caption, const QString &directory, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
        const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) override;
    QColor colour(QWidget *parent, const QColor &initial) override;
    bool openUrl(const QUrl &url) override;
};

// Caption of the message boxes of working windows.
inline QString workingCaption()
{
    return QStringLiteral("网上阅卷客户端");
}
