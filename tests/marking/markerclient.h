#pragma once
// A marker's client for end-to-end tests: logged in through the login page,
// with 阅卷选择 on the main menu wired as the program wires it, picking a
// group by its project, subject and group names as the marker does.

#include "session/sessionfixture.h"

#include <QString>

#include <functional>

class QComboBox;
class ReferenceServer;
class TFormYjSelect;
class TFormYueJuan;

// Picks an entry of a drop-down list by its text, as the user does.
bool pick(QComboBox *box, const QString &text);

struct MarkerClient
{
    explicit MarkerClient(const ReferenceServer &server);

    // Opens 阅卷选择 from the menu and runs inSelection in it once its group
    // list is filled; the window is closed afterwards whatever the checks
    // found.
    bool inSelection(const std::function<void(TFormYjSelect *)> &inSelection);

    // Picks project, subject and group by name in 阅卷选择, presses 阅卷 and
    // runs scenario in the workstation, which is then closed with 退出.
    bool mark(const QString &project, const QString &subject, const QString &group,
        const std::function<void(TFormYueJuan *)> &scenario);

    ClientFixture client;
};
