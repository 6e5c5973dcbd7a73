/*
 * Sets up a step breakdown for a question group. The caller fills tizu_details, and the first show
 * turns it into grid rows. save checks the rows with tizurules::steps and writes back the details,
 * plus the step count and total when there are steps. Changing either spin box rebuilds the grid,
 * with numbers 1 to n and the chosen score in every row.
 */
#include "project/tformfenbu.h"

#include "project/gridcells.h"
#include "project/griddialoglayout.h"
#include "project/tizusettings.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr int NumberColumn = 0;
constexpr int ScoreColumn = 1;
} // namespace

TFormFenbu::TFormFenbu(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_grid(new EditGrid({QStringLiteral("题号"), QStringLiteral("分值")}, this)),
      m_count(new QSpinBox(this)), m_score(new QDoubleSpinBox(this)),
      m_save(new QPushButton(QStringLiteral("保存"), this))
{
    setWindowTitle(QStringLiteral("分步设定"));
    m_count->setRange(1, 6); // more than 6 becomes 6
    m_count->setValue(1);
    m_score->setRange(0.5, 20);
    m_score->setSingleStep(0.5);
    m_score->setDecimals(1);
    m_score->setValue(0.5);
    m_grid->setItemDelegateForColumn(
        NumberColumn, new FilteredCellDelegate(QRegularExpression(QStringLiteral("[^._]*")), m_grid));
    m_grid->setItemDelegateForColumn(
        ScoreColumn, new FilteredCellDelegate(QRegularExpression(QStringLiteral("[0-9.]*")), m_grid));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("本试题共"), this));
    top->addWidget(m_count);
    top->addWidget(new QLabel(QStringLiteral("个小题"), this));
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("每个小题"), this));
    top->addWidget(m_score);
    top->addWidget(new QLabel(QStringLiteral("分"), this));
    top->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    layOutGridDialog(this, top, m_grid, {m_save, close});
    resize(420, 340);

    // Any change replaces the whole grid, so edits made in cells are lost: count 3 with score 1.5
    // gives rows 1, 2 and 3, each at 1.5.
    connect(m_count, &QSpinBox::valueChanged, this, [this](int rows) { fill(rows); });
    connect(m_score, &QDoubleSpinBox::valueChanged, this, [this] { fill(m_count->value()); });
    connect(m_save, &QPushButton::clicked, this, &TFormFenbu::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormFenbu::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs the setup only on the first show; std::exchange returns the previous flag.
    if (std::exchange(m_shown, true))
        return;
    const auto pairs = moheng::tizurules::stepPairs(tizu_details);
    // Without a '{' in the details or any parsed pair, the grid gets one default row, 1 at 0.5,
    // matching the spin boxes' start values.
    if (!tizu_details.contains(QLatin1Char('{')) || pairs.isEmpty()) {
        m_grid->setRowCount(1);
        m_grid->setCellText(0, NumberColumn, QStringLiteral("1"));
        m_grid->setCellText(0, ScoreColumn, QStringLiteral("0.5"));
        return;
    }
    // The number of steps of an existing breakdown cannot be changed.
    const QSignalBlocker quiet(m_count);
    // Blocking m_count keeps this setValue from calling fill, which would overwrite the loaded
    // pairs. The score spin box stays live and refills all rows when changed.
    m_count->setValue(int(pairs.size()));
    m_count->setEnabled(false);
    m_grid->setRowCount(int(pairs.size()));
    for (int row = 0; row < pairs.size(); ++row) {
        m_grid->setCellText(row, NumberColumn, pairs.at(row).first);
        m_grid->setCellText(row, ScoreColumn, pairs.at(row).second);
    }
}

void TFormFenbu::fill(int rows)
{
    m_grid->setRowCount(0);
    m_grid->setRowCount(rows);
    // 'g' with 6 digits drops trailing zeros: 2.0 gives "2" and 1.5 gives "1.5".
    const QString score = QString::number(m_score->value(), 'g', 6);
    for (int row = 0; row < rows; ++row) {
        m_grid->setCellText(row, NumberColumn, QString::number(row + 1));
        m_grid->setCellText(row, ScoreColumn, score);
    }
}

void TFormFenbu::save()
{
    QList<QPair<QString, QString>> rows;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        rows.append({m_grid->cellText(row, NumberColumn), m_grid->cellText(row, ScoreColumn)});
    const moheng::tizurules::StepResult result = moheng::tizurules::steps(rows);
    // A non-empty message means the rows failed; the dialog stays open and the outputs are
    // unchanged.
    if (!result.message.isEmpty()) {
        m_context.dialogs.message(this, result.message, workingCaption());
        return;
    }
    // The details are written even when empty, but the count and total only when there are steps.
    tizu_details = result.details;
    if (!result.details.isEmpty()) {
        tizu_fenbu_num = result.count;
        tizu_maxscore = result.total;
    }
    accept();
}
