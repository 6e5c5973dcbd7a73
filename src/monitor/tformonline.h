#pragma once
// 在线统计: who is logged in to the marking server now, what each is doing
// (空闲, 阅卷, 回评), how much each has marked and re-marked, from where, and
// in which project and subject; a user can be forced off (踢下线), which
// removes his row at once.

#include "session/appcontext.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class WindowConnection;

class TFormOnline : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        AccountColumn = 0,
        LoginColumn,
        StateColumn,
        MarkedColumn,
        RemarkedColumn,
        KickColumn,
        AddressColumn,
        ProjectColumn,
        SubjectColumn,
        SchoolColumn
    };

    TFormOnline(AppContext &context, QWidget *parent = nullptr);

    QTreeWidget *grid() const { return tvCustomers; }
    QLabel *countLabel() const { return cxlbl_online_count; }
    QPushButton *refreshButton() const { return btn_refresh; }
    // "ACCOUNT|STATE|MARKED|REMARKED|PROJECT" of each row.
    QStringList rowTexts() const;
    void kick(int row);
    void ProcessCommand(const QString &reply);

private:
    void refresh();

    AppContext &m_context;
    WindowConnection *m_connection;
    QTreeWidget *tvCustomers;
    QLabel *cxlbl_online_count;
    QPushButton *btn_refresh;
};
