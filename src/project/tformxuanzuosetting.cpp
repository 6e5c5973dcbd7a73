/*
 * Edits which question numbers stand for which scanned optional marks. The first show fills the
 * grid from tizu_xuanzuo_details, or gives it tizu_num empty rows. A server reply supplies the
 * marks offered in the second column. save checks the rows through optionalQuestions and, on
 * success, writes tizu_details and tizu_xuanzuo_details and accepts.
 */
#include "project/tformxuanzuosetting.h"

#include "core/taggedtext.h"
#include "net/serverconnection.h"
#include "project/gridcells.h"
#include "project/griddialoglayout.h"
#include "project/tizusettings.h"
#include "session/appcontext.h"
#include "ui/celleditors.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/windowconnection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr int QuestionColumn = 0;
constexpr int MarkColumn = 1;
} // namespace

TFormXuanZuoSetting::TFormXuanZuoSetting(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_grid(new EditGrid({QStringLiteral("题号"), QStringLiteral("对应扫描选做题号")}, this)),
      m_count(new QSpinBox(this)), m_save(new QPushButton(QStringLiteral("保存"), this))
{
    setWindowTitle(QStringLiteral("选做题设定"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            // The request uses xz_xm_name and xz_xm_subject as they are when it is sent.
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("getXuanzuoList"), xz_xm_name, xz_xm_subject});
        });
    m_count->setRange(1, 10);
    m_count->setValue(1);
    // Question cells accept only text with no '.' or '_'.
    m_grid->setItemDelegateForColumn(
        QuestionColumn, new FilteredCellDelegate(QRegularExpression(QStringLiteral("[^._]*")), m_grid));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("本试题共"), this));
    top->addWidget(m_count);
    top->addWidget(new QLabel(QStringLiteral("个选做题"), this));
    top->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    layOutGridDialog(this, top, m_grid, {m_save, close});
    resize(420, 340);

    // The spinner sets the row count, so lowering it drops the last rows along with their text.
    connect(m_count, &QSpinBox::valueChanged, this, [this](int rows) { m_grid->setRowCount(rows); });
    connect(m_save, &QPushButton::clicked, this, &TFormXuanZuoSetting::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormXuanZuoSetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so only the first show fills the grid.
    if (std::exchange(m_shown, true))
        return;
    const auto pairs = moheng::tizurules::optionalPairs(tizu_xuanzuo_details);
    if (pairs.isEmpty()) {
        // Without saved pairs, the row count is tizu_num held to 1..10; for example, 0 gives 1 row
        // and 12 gives 10.
        m_grid->setRowCount(qBound(1, tizu_num, 10));
        return;
    }
    m_grid->setRowCount(int(pairs.size()));
    for (int row = 0; row < pairs.size(); ++row) {
        m_grid->setCellText(row, QuestionColumn, pairs.at(row).first);
        m_grid->setCellText(row, MarkColumn, pairs.at(row).second);
    }
    if (pairs.size() > 1) {
        // The blocker keeps valueChanged from resizing the grid again; a single pair already
        // matches the spinner's starting value of 1.
        const QSignalBlocker quiet(m_count);
        m_count->setValue(int(pairs.size()));
    }
}

void TFormXuanZuoSetting::ProcessCommand(const QString &reply)
{
    // The marks become the only choices of their column.
    m_marks.clear();
    // Marks are trimmed and upper-cased, and blanks are dropped: " a ", "" and "b" give A and B.
    // The delegate reads m_marks each time, so a later reply's marks replace these.
    for (const QString &mark : moheng::itemRun(reply))
        if (!mark.trimmed().isEmpty())
            m_marks.append(mark.trimmed().toUpper());
    if (!m_marks.isEmpty())
        m_grid->setItemDelegateForColumn(MarkColumn, new ChoiceDelegate([this] { return m_marks; }, m_grid));
}

void TFormXuanZuoSetting::save()
{
    QList<QPair<QString, QString>> rows;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        rows.append({m_grid->cellText(row, QuestionColumn), m_grid->cellText(row, MarkColumn)});
    const moheng::tizurules::OptionalResult result = moheng::tizurules::optionalQuestions(rows);
    // On a rule failure the message is shown and the dialog stays open with nothing written.
    if (!result.message.isEmpty()) {
        m_context.dialogs.message(this, result.message, workingCaption());
        return;
    }
    tizu_details = result.name;
    tizu_xuanzuo_details = result.mapping;
    accept();
}
