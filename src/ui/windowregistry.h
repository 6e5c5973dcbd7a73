#pragma once
// Working windows by class name. The menu of the main window opens windows
// through here; a window not built yet opens as an empty modal window with
// the item's caption, so navigation is complete. Which windows the program
// registers, and which are not built yet, is said in one place:
// src/windows/workingwindows.*.

#include <QHash>
#include <QString>

#include <functional>

struct AppContext;
class QDialog;
class QWidget;
class TImageV;

// What a working window opened by another one is handed: the project and
// subject chosen there and, for a window that edits a page, its view.
struct WindowArgs
{
    QString project;
    QString subject;
    TImageV *view = nullptr;
};

class WindowRegistry
{
public:
    using Factory = std::function<QDialog *(QWidget *parent, AppContext &context)>;
    using ArgsFactory
        = std::function<QDialog *(QWidget *parent, AppContext &context, const WindowArgs &args)>;

    void add(const QString &className, Factory factory);
    void addWithArgs(const QString &className, ArgsFactory factory);
    bool contains(const QString &className) const { return m_factories.contains(className); }
    // Creates the window, or the empty placeholder with the caption.
    QDialog *create(const QString &className, const QString &caption, QWidget *parent, AppContext &context,
        const WindowArgs &args = {}) const;

private:
    QHash<QString, ArgsFactory> m_factories;
};
