/*
 * Drives the marking windows through their widgets, found by object name, the way a marker would.
 * The constructor registers how the TFormYjSelect window is created, with its progress button
 * hidden. inSelection arms a handler for the next modal TFormYjSelect before clicking the menu
 * item, and mark arms a second handler for TFormYueJuan inside the first. Each handler has to be
 * armed before the click that opens its window. The boolean results tell whether a handler
 * actually ran.
 */
#include "markerclient.h"

#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "session/groupbar.h"
#include "support/referenceserver.h"
#include "uisupport/nextmodal.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

bool pick(QComboBox *box, const QString &text)
{
    // Text that is not in the list gives false and leaves the selection as it was.
    const int index = box->findText(text);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    // The returned value checks the selection that is held after the change.
    return box->currentText() == text;
}

MarkerClient::MarkerClient(const ReferenceServer &server) : client(server.webBaseUrl(), server.tcpPort())
{
    client.windows.add(QStringLiteral("TFormYjSelect"), [](QWidget *parent, AppContext &context) {
        auto *window = new TFormYjSelect(context, parent);
        window->hideProgressButton();
        return window;
    });
}

bool MarkerClient::inSelection(const std::function<void(TFormYjSelect *)> &inSelection)
{
    bool ran = false;
    onNextModal<TFormYjSelect>([&](TFormYjSelect *select) {
        ran = true;
        auto *groups = select->findChild<QComboBox *>(QStringLiteral("TIZU_CMB"));
        // If no group appears within 10 s, the checks are skipped, but the window is still
        // rejected and ran is still true.
        if (QTest::qWaitFor([&] { return groups->count() > 0; }, 10000))
            inSelection(select);
        select->reject();
    });
    QToolButton *item
        = client.window->groupBar()->itemButton(QStringLiteral("阅卷"), QStringLiteral("阅卷选择"));
    // Without the menu item nothing is clicked and false is returned.
    if (!item)
        return false;
    QTest::mouseClick(item, Qt::LeftButton);
    return ran;
}

bool MarkerClient::mark(const QString &project, const QString &subject, const QString &group,
    const std::function<void(TFormYueJuan *)> &scenario)
{
    bool ran = false;
    const bool opened = inSelection([&](TFormYjSelect *select) {
        // A name that cannot be picked returns before 阅卷 is pressed, so ran stays false and mark
        // fails.
        if (!pick(select->findChild<QComboBox *>(QStringLiteral("xm_cmb")), project)
            || !pick(select->findChild<QComboBox *>(QStringLiteral("SUBJECT_CMB")), subject)
            || !pick(select->findChild<QComboBox *>(QStringLiteral("TIZU_CMB")), group))
            return;
        onNextModal<TFormYueJuan>([&](TFormYueJuan *ws) {
            ran = true;
            scenario(ws);
            // 退出 is clicked after the scenario returns, even if a check inside it returned early.
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("btn_exit")), Qt::LeftButton);
        });
        QTest::mouseClick(select->findChild<QPushButton *>(QStringLiteral("btn_yuejuan")), Qt::LeftButton);
    });
    return opened && ran;
}
