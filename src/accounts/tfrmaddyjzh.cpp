/*
 * Adds a batch of marking accounts to one question group. The grid holds one row per account, and
 * the spin box sets how many rows there are. Adding first checks the rows, then takes the
 * connection and sends an InsertTeacherlist request. When the server answers
 * saving_teacher_login_success, the grid is sent as a GBK-encoded block, and a later success or
 * failure reply is shown as a message. The public u_ fields must be set before the dialog is
 * shown, because showing it reads them.
 */
#include "accounts/tfrmaddyjzh.h"

#include "accounts/addaccountrules.h"
#include "core/gbk.h"
#include "core/splitfields.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/windowconnection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng;

TFrmAddYjzh::TFrmAddYjzh(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_grid(new EditGrid({QStringLiteral("登录名"), QStringLiteral("姓名"), QStringLiteral("科目"),
                              QStringLiteral("学校"), QStringLiteral("年级")},
          this)),
      m_count(new QSpinBox(this)), m_groupLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("TFrmAddYjzh"));
    setWindowTitle(QStringLiteral("增加阅卷账号"));
    resize(640, 480);
    // The count can only range from 1 to addaccounts::MaxAccounts, so resizeGrid never asks for
    // zero rows or more rows than the rules allow.
    m_count->setRange(1, addaccounts::MaxAccounts);
    m_count->setValue(1);
    // Subject and grade come from the u_ fields and cannot be edited here; the school column stays
    // editable.
    m_grid->setColumnReadOnly(2);
    m_grid->setColumnReadOnly(4);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *add = new QPushButton(QStringLiteral("增加阅卷账号"), this);
    add->setObjectName(add->text());
    add->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("增加账号阅卷题组为："), this));
    top->addWidget(m_groupLabel);
    top->addStretch();
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("增加账号数量："), this));
    bar->addWidget(m_count);
    bar->addStretch();
    bar->addWidget(add);
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bar);
    layout->addWidget(m_grid);
    connect(m_count, &QSpinBox::valueChanged, this, &TFrmAddYjzh::resizeGrid);
    connect(add, &QPushButton::clicked, this, &TFrmAddYjzh::addAccounts);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // With Take::WhenAsked, the connection is taken only when addAccounts calls bind(), so replies
    // reach ProcessCommand only after an add has been started.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [] {}, WindowConnection::Take::WhenAsked);
}

void TFrmAddYjzh::showEvent(QShowEvent *event)
{
    // The label joins project, subject and group with underscores, for example "P_Math_3" for u_xm
    // "P", u_kemu "Math" and u_tizu "3".
    m_groupLabel->setText(u_xm + QLatin1Char('_') + u_kemu + QLatin1Char('_') + u_tizu);
    resizeGrid();
    QDialog::showEvent(event);
}

void TFrmAddYjzh::resizeGrid()
{
    // Only login and name are read back from the grid, so anything typed in them survives a change
    // of count. The other three columns are filled again from the u_ fields.
    QList<addaccounts::AccountRow> rows;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        rows << addaccounts::AccountRow{m_grid->cellText(row, 0), m_grid->cellText(row, 1), {}, {}, {}};
    rows = addaccounts::resized(rows, m_count->value(), {u_kemu, u_school, u_grade});
    // The grid is cleared and rebuilt from the resized list, so shrinking the count drops the rows
    // at the end.
    m_grid->setRowCount(0);
    for (const addaccounts::AccountRow &account : rows) {
        const int row = m_grid->appendRow();
        // A null login or name is left unset rather than written as empty text.
        if (!account.login.isNull())
            m_grid->setCellText(row, 0, account.login);
        if (!account.name.isNull())
            m_grid->setCellText(row, 1, account.name);
        m_grid->setCellText(row, 2, account.subject);
        m_grid->setCellText(row, 3, account.school);
        m_grid->setCellText(row, 4, account.grade);
    }
}

void TFrmAddYjzh::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

static QList<addaccounts::AccountRow> accountGridRows(const EditGrid &grid)
{
    QList<addaccounts::AccountRow> rows;
    // All five columns are read as the grid shows them at the moment of the call.
    for (int row = 0; row < grid.rowCount(); ++row)
        rows << addaccounts::AccountRow{grid.cellText(row, 0), grid.cellText(row, 1), grid.cellText(row, 2),
            grid.cellText(row, 3), grid.cellText(row, 4)};
    return rows;
}

void TFrmAddYjzh::addAccounts()
{
    if (const auto problem = addaccounts::check(accountGridRows(*m_grid))) {
        showMessage(problem->message);
        // The cursor moves to the login cell of the first row the rules reject, and nothing is
        // sent.
        m_grid->focusCell(problem->row, 0, false);
        return;
    }
    m_connection->bind();
    m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("InsertTeacherlist"),
        QStringLiteral("aaa"), QStringLiteral("bbb"), QStringLiteral("ccc")});
}

void TFrmAddYjzh::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    const QString word = fields.at(0);
    if (word.compare(QLatin1String("saving_teacher_login_success"), Qt::CaseInsensitive) == 0) {
        // The body is built from the grid when this reply arrives, not when the request was sent.
        // It is GBK-encoded and sent 200 ms later on the dialog's timer.
        const QByteArray body = toGbk(addaccounts::body(accountGridRows(*m_grid), u_xm, u_kemu, u_tizu));
        QTimer::singleShot(200, this,
            [this, body] { m_context.connection.sendBlock(QStringLiteral("setting&saving_teacher"), body); });
    } else if (word.compare(QLatin1String("InsertTeacherlistsuccess"), Qt::CaseInsensitive) == 0) {
        showMessage(QStringLiteral("导入成功,用户默认密码为907718"));
    } else if (word.compare(QLatin1String("InsertTeacherlistfailure"), Qt::CaseInsensitive) == 0
        || (word.compare(QLatin1String("InsertTeacherlist"), Qt::CaseInsensitive) == 0
            && fields.at(1) == QLatin1String("failure"))) {
        // Nothing was added: the reason names the login.
        const QStringList reason = fields.mid(word.endsWith(QLatin1String("failure")) ? 1 : 2);
        // The server gives a failure in two forms. In "InsertTeacherlistfailure&x" the reason
        // starts at field 1. In "InsertTeacherlist&failure&x" it starts at field 2. The fields are
        // joined again with '&', so a reason that contains '&' is shown whole.
        showMessage(QStringLiteral("增加账号失败!\r") + reason.join(QLatin1Char('&')));
    }
}
