#pragma once
// The group bar of the main window as data: each group with its items, each
// item opening a working window by class name (with the caption the window
// would be given) or doing one of the main window's own actions. The main
// window builds its bar from this table, and a table test checks that every
// class named here is registered or listed as not built yet.

#include <QList>
#include <QString>

struct MainMenuItem
{
    enum class Action { OpenWindow, SheetFilePage, Logout };
    QString caption;
    Action action = Action::OpenWindow;
    QString className; // OpenWindow only
    QString windowCaption; // OpenWindow only
};

struct MainMenuGroup
{
    QString caption; // as shown; the bar names groups by the trimmed caption
    bool open = false;
    QList<MainMenuItem> items;
};

const QList<MainMenuGroup> &mainMenu();
