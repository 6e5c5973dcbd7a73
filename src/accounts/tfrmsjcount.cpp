/*
 * Shows and edits how many papers each marker of one question group may take, for the project
 * xm_name and subject xm_subject. When WindowConnection calls its second callback, the title is
 * set and the list is requested with getSingleSubjectCount; the reply replaces the grid's rows.
 * Only the last column can be edited. Spreading evenly copies the proposed per-marker figure into
 * it. Saving checks the quantities and sends UpdateSjTzCountList; on the login-success reply the
 * grid is sent as a GBK-encoded block, and a later success or failure reply is shown as a message.
 */
#include "accounts/tfrmsjcount.h"

#include "accounts/quantityrules.h"
#include "core/gbk.h"
#include "core/splitfields.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng;

namespace {

// The values follow the header order given to the grid in the constructor.
enum Column { GroupColumn, SheetsColumn, MarkersColumn, ProposedColumn, QuantityColumn };

// The quantity cell takes digits only.
class DigitsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator accepts zero to seven digits. An empty cell gets past the editor, so
    // firstBadQuantity has to check again on save.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), editor));
        return editor;
    }
};

} // namespace

TfrmSjCount::TfrmSjCount(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      tvSjCountRenwu(
          new EditGrid({QStringLiteral("题号"), QStringLiteral("试卷总数"), QStringLiteral("阅卷人数"),
                           QStringLiteral("人均数量"), QStringLiteral("人均分配任务量")},
              this))
{
    setObjectName(QStringLiteral("TfrmSjCount"));
    setWindowTitle(QStringLiteral("阅卷数量"));
    resize(640, 480);
    // Group, sheets, markers and proposed come from the server; only the quantity can be edited.
    for (int column : {GroupColumn, SheetsColumn, MarkersColumn, ProposedColumn})
        tvSjCountRenwu->setColumnReadOnly(column);
    tvSjCountRenwu->setItemDelegateForColumn(QuantityColumn, new DigitsDelegate(tvSjCountRenwu));
    tvSjCountRenwu->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *note = new QLabel(QStringLiteral("    默认0表示数量不限制    "), this);
    note->setStyleSheet(QStringLiteral("color: red;"));
    const auto makeButton = [this](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(caption);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton *even = makeButton(QStringLiteral("平均分配"));
    QPushButton *saveButton = makeButton(QStringLiteral("保存"));
    QPushButton *close = makeButton(QStringLiteral("关闭"));
    auto *bar = new QHBoxLayout;
    bar->addWidget(note);
    bar->addStretch();
    for (QPushButton *button : {even, saveButton, close})
        bar->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tvSjCountRenwu);
    // The footer takes the grid and the caption "题组数：" (number of question groups).
    layout->addWidget(new GridFooter(tvSjCountRenwu, QStringLiteral("题组数："), this));
    layout->addLayout(bar);
    connect(even, &QPushButton::clicked, this, &TfrmSjCount::spreadEvenly);
    connect(saveButton, &QPushButton::clicked, this, &TfrmSjCount::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            setWindowTitle(QStringLiteral("阅卷数量:") + xm_name + QLatin1Char(' ') + xm_subject);
            bindAndSend(
                {QStringLiteral("setting"), QStringLiteral("getSingleSubjectCount"), xm_name, xm_subject});
        });
}

void TfrmSjCount::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TfrmSjCount::bindAndSend(const QStringList &fields)
{
    // The connection is bound before each request, so that its reply reaches ProcessCommand.
    m_connection->bind();
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this, fields, workingCaption());
}

void TfrmSjCount::spreadEvenly()
{
    // Each row's own proposed value is copied into its quantity column; no totals are computed
    // here.
    for (int row = 0; row < tvSjCountRenwu->rowCount(); ++row)
        tvSjCountRenwu->setCellText(row, QuantityColumn, tvSjCountRenwu->cellText(row, ProposedColumn));
}

static QList<quantities::QuantityRow> quantityGridRows(const EditGrid &grid)
{
    QList<quantities::QuantityRow> rows;
    for (int row = 0; row < grid.rowCount(); ++row)
        rows << quantities::QuantityRow{grid.cellText(row, GroupColumn), grid.cellText(row, SheetsColumn),
            grid.cellText(row, MarkersColumn), grid.cellText(row, ProposedColumn),
            grid.cellText(row, QuantityColumn)};
    return rows;
}

void TfrmSjCount::save()
{
    // The index returned is 0-based, and a negative value means every row passed. For example, bad
    // = 2 shows "第3行" and focuses the third row's quantity cell.
    const int bad = quantities::firstBadQuantity(quantityGridRows(*tvSjCountRenwu));
    if (bad >= 0) {
        showMessage(QStringLiteral("第%1行 人均分配任务量必须是0或正整数!").arg(bad + 1));
        tvSjCountRenwu->focusCell(bad, QuantityColumn, false);
        return;
    }
    bindAndSend({QStringLiteral("setting"), QStringLiteral("UpdateSjTzCountList"), xm_name, xm_subject,
        QStringLiteral("aa"), QStringLiteral("bb")});
}

void TfrmSjCount::ProcessCommand(const QString &reply)
{
    if (reply.isEmpty())
        return;
    const QStringList fields = SplitFields(reply, u'&');
    // value(0) gives an empty string when there are no fields, so the word checks below need no
    // size check of their own.
    const QString word = fields.value(0);
    if (fields.size() >= 2
        && word.compare(QLatin1String("UpdateSjTzCountList_login_success"), Qt::CaseInsensitive) == 0) {
        // The body is built from the grid when the reply arrives, with the subject added, and sent
        // 10 ms later on the dialog's timer.
        const QByteArray body
            = toGbk(quantities::quantityBody(quantityGridRows(*tvSjCountRenwu), xm_subject));
        QTimer::singleShot(10, this, [this, body] {
            m_context.connection.sendBlock(QStringLiteral("setting&UpdateSjTzCount"), body);
        });
        return;
    }
    if (fields.size() >= 2
        && word.compare(QLatin1String("UpdateSjTzCountlistsuccess"), Qt::CaseInsensitive) == 0) {
        showMessage(QStringLiteral("保存成功!"));
        return;
    }
    // A failure is said as one, never read as an empty list.
    if (fields.size() >= 2 && fields.at(1) == QLatin1String("failure")) {
        const QString reason = fields.mid(2).join(QLatin1Char('&'));
        // A failure whose word starts with "Update" came from a save; any other failure came from
        // reading the list. For example, "Update…&failure&busy" shows "保存失败!\rbusy". The reason
        // follows '\r' only when it is not empty.
        showMessage((word.startsWith(QLatin1String("Update"), Qt::CaseInsensitive)
                            ? QStringLiteral("保存失败!")
                            : QStringLiteral("读取阅卷数量失败!"))
            + (reason.isEmpty() ? QString() : QLatin1Char('\r') + reason));
        return;
    }
    // Any other reply is parsed as the whole list. When it cannot be parsed, the grid is left as
    // it was and an error message is shown.
    const auto rows = quantities::parseQuantities(reply);
    if (!rows) {
        showMessage(QStringLiteral("阅卷数量数据有误!"));
        return;
    }
    // The list replaces the rows: a reply that comes twice does not show
    // every group twice.
    tvSjCountRenwu->setRowCount(0);
    for (const quantities::QuantityRow &quantity : *rows) {
        const int row = tvSjCountRenwu->appendRow();
        tvSjCountRenwu->setCellText(row, GroupColumn, quantity.group);
        tvSjCountRenwu->setCellText(row, SheetsColumn, quantity.sheets);
        tvSjCountRenwu->setCellText(row, MarkersColumn, quantity.markers);
        tvSjCountRenwu->setCellText(row, ProposedColumn, quantity.proposed);
        tvSjCountRenwu->setCellText(row, QuantityColumn, quantity.quantity);
    }
}
