/*
 * Runs the 总成绩参数设置 dialog for one project. It edits the six pass counts or six pass scores, saves
 * them and has the file generated, and works out lines for chosen schools. On start the connection
 * asks for the stored settings with `GetShangxianlv`, and `settingsReply` puts them in the edits.
 * Replies are routed by which bind ran last: `bindSettings` sends them to `settingsReply`, and
 * `bindSchools` sends them to `schoolReply`. `schoolReply` hands anything it does not recognise on
 * to `settingsReply`. A successful save triggers a second request, `CreateShangxianlvFile`, whose
 * success is then reported.
 */
#include "scores/tfrmsxlsetting.h"

#include "net/serverconnection.h"
#include "scores/passlinerules.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace moheng::scores;

namespace {

// The three tiers, in row order. They label the edits and the empty-count message in `askLines`.
const QStringList Tiers{QStringLiteral("一本"), QStringLiteral("二本"), QStringLiteral("三本")};

} // namespace

TFrmSxlSetting::TFrmSxlSetting(AppContext &context, const QString &project, QWidget *parent)
    : QDialog(parent), xm(project), m_context(context), m_pages(new QTabWidget(this)),
      m_countButton(new QPushButton(QStringLiteral("生成"), this)),
      m_scoreButton(new QPushButton(QStringLiteral("生成"), this)),
      m_schoolListButton(new QPushButton(QStringLiteral("获取学校列表"), this)),
      m_linesButton(new QPushButton(QStringLiteral("计算分数线"), this)), m_stream(new QComboBox(this)),
      m_schools(new QTreeWidget(this)), m_memo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TFrmSxlSetting"));
    setWindowTitle(QStringLiteral("总成绩参数设置:"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { settingsReply(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest(
                {QStringLiteral("GetShangxianlv"), QStringLiteral("a"), xm, QString()});
        });

    // `edits` refers to `m_counts` or `m_scores`, which are empty at this point. Each call appends
    // six edits, three per stream.
    const auto page = [this](const QString &what, QList<QLineEdit *> &edits, QPushButton *button) {
        auto *widget = new QWidget(m_pages);
        auto *row = new QHBoxLayout;
        for (const QString &stream : {QStringLiteral("文科"), QStringLiteral("理科")}) {
            auto *box = new QGroupBox(stream, widget);
            auto *form = new QFormLayout(box);
            for (const QString &tier : Tiers) {
                QLineEdit *edit = integerEdit();
                form->addRow(tier + what, edit);
                edits << edit;
            }
            row->addWidget(box);
        }
        // Kept in the order the requests send them: science first.
        edits = edits.mid(3, 3) + edits.mid(0, 3);
        auto *layout = new QVBoxLayout(widget);
        layout->addLayout(row);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(button);
        layout->addLayout(buttons);
        layout->addStretch();
        return widget;
    };
    m_pages->addTab(page(QStringLiteral("上线人数"), m_counts, m_countButton),
        QStringLiteral("按照人数生成上线率表                "));
    m_pages->addTab(
        page(QStringLiteral("分数线"), m_scores, m_scoreButton), QStringLiteral("按照分数线生成上线率表"));

    auto *schoolsPage = new QWidget(m_pages);
    m_stream->addItems({QStringLiteral("理科"), QStringLiteral("文科")});
    m_schools->setHeaderHidden(true);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("文理：   "), schoolsPage));
    top->addWidget(m_stream);
    top->addWidget(m_schoolListButton);
    top->addStretch();
    auto *schoolBox = new QGroupBox(QStringLiteral("    学校列表      "), schoolsPage);
    (new QVBoxLayout(schoolBox))->addWidget(m_schools);
    auto *countBox = new QGroupBox(QStringLiteral("上线人数设定"), schoolsPage);
    auto *countForm = new QFormLayout(countBox);
    for (const QString &tier : Tiers) {
        QLineEdit *edit = integerEdit();
        countForm->addRow(tier + QStringLiteral("上线人数"), edit);
        m_schoolCounts << edit;
    }
    countForm->addRow(m_linesButton);
    countForm->addRow(new QLabel(QStringLiteral("    分数线计算结果   "), countBox));
    countForm->addRow(m_memo);
    m_memo->setReadOnly(true);
    auto *middle = new QHBoxLayout;
    middle->addWidget(schoolBox, 1);
    middle->addWidget(countBox, 1);
    auto *schoolsLayout = new QVBoxLayout(schoolsPage);
    schoolsLayout->addLayout(top);
    schoolsLayout->addLayout(middle, 1);
    m_pages->addTab(schoolsPage, QStringLiteral("部分学校计算分数线"));

    (new QVBoxLayout(this))->addWidget(m_pages);
    resize(640, 460);

    connect(m_countButton, &QPushButton::clicked, this, [this] { save(false); });
    connect(m_scoreButton, &QPushButton::clicked, this, [this] { save(true); });
    connect(m_schoolListButton, &QPushButton::clicked, this, [this] {
        bindSchools();
        m_context.connection.sendRequest(
            {QStringLiteral("setting"), QStringLiteral("getXmSchoolList"), xm, QStringLiteral("renshu")});
    });
    connect(m_linesButton, &QPushButton::clicked, this, &TFrmSxlSetting::askLines);
    // Any stream change clears the school list and the results, so lines are never shown for a
    // stream other than the one chosen.
    connect(m_stream, &QComboBox::currentTextChanged, this, [this] {
        m_memo->clear();
        m_schools->clear();
    });
}

QLineEdit *TFrmSxlSetting::integerEdit()
{
    auto *edit = new QLineEdit(this);
    // Any text that `integerOnly` changes is written back with the cursor at the end. The
    // `setText` fires this slot again, but the text is then already kept unchanged, so the loop
    // stops after one pass.
    connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        const QString kept = integerOnly(text);
        if (kept != text) {
            edit->setText(kept);
            edit->setCursorPosition(int(kept.size()));
        }
    });
    return edit;
}

void TFrmSxlSetting::message(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

// Routes later replies to `settingsReply`. `save` and the delayed file request call it before
// sending.
void TFrmSxlSetting::bindSettings()
{
    m_connection->buffer()->setOnReceived(
        [this](TCiaBuffer *buffer) { settingsReply(buffer->ReceiveText()); });
    m_connection->bind();
}

// Routes later replies to `schoolReply`. Both the school list request and `askLines` call it
// before sending.
void TFrmSxlSetting::bindSchools()
{
    m_connection->bind();
    m_connection->buffer()->setOnReceived([this](TCiaBuffer *buffer) { schoolReply(buffer->ReceiveText()); });
}

// The six values are read in the science-first order of the list. If `sixValues` reports something
// missing, that text is shown and nothing is sent.
void TFrmSxlSetting::save(bool byScore)
{
    QStringList values;
    for (QLineEdit *edit : byScore ? m_scores : m_counts)
        values << edit->text();
    const SixValues six = sixValues(values);
    if (!six.missing.isEmpty()) {
        message(six.missing);
        return;
    }
    bindSettings();
    m_context.connection.sendRequest(
        {byScore ? QStringLiteral("SaveShangxianlvScore") : QStringLiteral("SaveShangxianlv"),
            QStringLiteral("a"), xm, six.text});
}

// Each checked school adds its name and a ';'. For example, A and B checked give "A;B;", and with
// none checked nothing happens.
void TFrmSxlSetting::askLines()
{
    QString schools;
    for (int i = 0; i < m_schools->topLevelItemCount(); ++i) {
        if (m_schools->topLevelItem(i)->checkState(0) == Qt::Checked)
            schools += m_schools->topLevelItem(i)->text(0) + QLatin1Char(';');
    }
    if (schools.isEmpty())
        return;
    QStringList counts;
    // All three counts are needed, each trimmed. They are joined with '$', so 50, 120 and 300
    // become "50$120$300".
    for (int t = 0; t < 3; ++t) {
        if (m_schoolCounts[t]->text().trimmed().isEmpty()) {
            // The texts name 理科 whichever stream is chosen.
            message(QStringLiteral("理科") + Tiers[t] + QStringLiteral("不能为空!"));
            return;
        }
        counts << m_schoolCounts[t]->text().trimmed();
    }
    bindSchools();
    m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getXmFsxBySchool"), xm,
        schools, counts.join(QLatin1Char('$')),
        m_stream->currentText() == QStringLiteral("理科") ? QStringLiteral("li") : QStringLiteral("wen")});
}

void TFrmSxlSetting::settingsReply(const QString &reply)
{
    if (reply == QLatin1String("createShangxianlvSuccess")) {
        message(QStringLiteral("生成上线率成功!"));
        return;
    }
    if (reply == QLatin1String("SaveShangxianlvSuccess")) {
        // The tab is read when the save reply arrives, not when the button was clicked. Tab 0 asks
        // for a `renshu` file, tab 1 for a `score` file, and the school tab starts nothing.
        const int page = m_pages->currentIndex();
        if (page > 1)
            return;
        // After 100 ms, `bindSettings` runs again so that the `createShangxianlvSuccess` reply to
        // this request comes back here.
        QTimer::singleShot(100, this, [this, page] {
            bindSettings();
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("CreateShangxianlvFile"), xm,
                    page == 0 ? QStringLiteral("renshu") : QStringLiteral("score")});
        });
        return;
    }
    // A failure is said, not read as settings.
    if (const QString why = failureReason(reply); !why.isEmpty()) {
        message(QStringLiteral("操作失败: ") + why);
        return;
    }
    // Either list may be absent, and then its edits are left as they are. `value(i)` gives an
    // empty text for any index past the end of a shorter list.
    const StoredSettings stored = storedSettings(reply);
    for (int i = 0; i < 6; ++i) {
        if (stored.counts)
            m_counts[i]->setText(stored.counts->value(i));
        if (stored.scores)
            m_scores[i]->setText(stored.scores->value(i));
    }
}

void TFrmSxlSetting::schoolReply(const QString &reply)
{
    // A school list reply rebuilds the tree with every school unchecked. A lines reply replaces
    // the results text, one line per entry.
    if (const auto schools = schoolList(reply)) {
        m_schools->clear();
        for (const QString &school : *schools) {
            auto *item = new QTreeWidgetItem(m_schools, {school});
            item->setCheckState(0, Qt::Unchecked);
        }
        return;
    }
    if (const auto lines = schoolLines(reply)) {
        m_memo->clear();
        for (const QString &line : *lines)
            m_memo->appendPlainText(line);
        return;
    }
    // Replies that are neither a school list nor lines, such as failures, are handled as settings
    // replies.
    settingsReply(reply);
}
