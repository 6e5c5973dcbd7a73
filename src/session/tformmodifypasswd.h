/*
 * Declares the password-change dialog: accessors expose its edits and buttons, confirm() validates
 * and sends the request, and ProcessCommand() takes the server's reply text.
 */
#pragma once
// 修改密码: the logged-in user changes his own password on the server.

#include "session/appcontext.h"
#include "ui/replyrouter.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class WindowConnection;

class TFormModifyPassWd : public QDialog
{
    Q_OBJECT

public:
    TFormModifyPassWd(AppContext &context, QWidget *parent = nullptr);

    QLineEdit *oldPasswordEdit() const { return m_old; }
    QLineEdit *newPasswordEdit() const { return m_new; }
    QLineEdit *repeatEdit() const { return m_repeat; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *resetButton() const { return m_reset; }

    // Connected to the OK button, which is the dialog's default button, so Enter runs it as well.
    void confirm();
    void ProcessCommand(const QString &reply);

private:
    AppContext &m_context;
    WindowConnection *m_connection;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
    QPushButton *m_ok;
    QPushButton *m_reset;
    ReplyRouter m_replies;
};
