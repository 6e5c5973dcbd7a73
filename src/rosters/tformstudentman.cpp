/*
 * A dialog that lists the grades on the left and the examinees of the selected grade on the right,
 * one page at a time. Each action builds a field list starting with "setting" and passes it to
 * send. The grid changes only when the reply arrives at CiaBuffer1ReceivedStudentGuanli, which
 * picks a branch from the reply word in the frame's first HeadWidth bytes. Add and delete replies
 * ask for the first page again, so the grid always shows the server's current state. m_exportPath
 * holds the chosen file from exportAll until the reply to getAllStudentXls arrives.
 */
#include "rosters/tformstudentman.h"

#include "core/gbk.h"
#include "core/request.h"
#include "core/rosterstream.h"
#include "core/taggedtext.h"
#include "core/trackcode.h"
#include "net/serverconnection.h"
#include "rosters/rosterexport.h"
#include "rosters/rostermodel.h"
#include "rosters/tformmingdan.h"
#include "ui/dialogs.h"
#include "ui/paging.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Caption for every confirmation question (delete student, delete school, empty grade).
const QString Prompt = QStringLiteral("提示");
// Each reply frame starts with its reply word, padded to this many bytes; the body follows.
constexpr int HeadWidth = 40;
// A page reply keeps its paging part in the first 100 bytes, head included, and GBK row text from
// here on.
constexpr int RowsStart = 100;

} // namespace

TFormStudentMan::TFormStudentMan(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setWindowTitle(QStringLiteral("考生管理"));
    // The first callback receives each reply frame; the second asks the server for the grade list.
    m_connection = new WindowConnection(
        context.connection, this,
        [this](TCiaBuffer *buffer) { CiaBuffer1ReceivedStudentGuanli(buffer->ReceiveStr()); },
        [this] {
            send({QStringLiteral("setting"), QStringLiteral("GetGradeList")});
        });
    resize(960, 600);

    m_grades = new QTreeWidget(this);
    m_grades->setHeaderLabels({QStringLiteral("年级")});
    m_grades->setRootIsDecorated(false);
    m_grades->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grades->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grades->setMaximumWidth(180);

    // The caption order must match the Column enum: NumberColumn 0 (考号), NameColumn, SchoolColumn,
    // ClassColumn, TrackColumn. rowClicked, deleteStudent and deleteSchool read cells by these
    // indices.
    m_model = new RosterModel({QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("学校"),
                                  QStringLiteral("班级"), QStringLiteral("文理")},
        {}, this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(SchoolColumn, 200);
    m_footer = new QLabel(this);
    // Because setRows replaces the model with the current page, the count is that page's row
    // count. It is refreshed on each model reset.
    const auto refreshFooter
        = [this] { m_footer->setText(QStringLiteral(" 人数: ") + QString::number(m_model->rowCount())); };
    connect(m_model, &QAbstractItemModel::modelReset, this, refreshFooter);
    refreshFooter();
    m_paging = new PagingBar(this);

    // Each button made here goes into m_buttons, so button(caption) can find it. handler is a
    // member-function pointer of this class.
    const auto makeButton = [this](const QString &caption, auto handler) {
        auto *button = new QPushButton(caption, this);
        m_buttons.append(button);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };

    m_search = new QLineEdit(this);
    m_bySchool = new QCheckBox(QStringLiteral("学校"), this);
    m_addOne = new QCheckBox(QStringLiteral("增加单个考生"), this);
    m_import = makeButton(QStringLiteral("导入"), &TFormStudentMan::openImport);
    m_empty = makeButton(QStringLiteral("清空"), &TFormStudentMan::emptyGrade);
    m_export = makeButton(QStringLiteral("导出全体考生名单"), &TFormStudentMan::exportAll);
    // Export stays off until a page reply reports a total of at least 1.
    m_export->setEnabled(false);
    // Import and empty need a selected grade; gradeChanged turns them on.
    setGradeButtons(false);

    m_addGroup = new QGroupBox(QStringLiteral("增加单个用户"), this);
    m_number = new QLineEdit(m_addGroup);
    m_number->setMaxLength(20);
    m_name = new QLineEdit(m_addGroup);
    m_name->setMaxLength(12);
    m_class = new QLineEdit(m_addGroup);
    m_class->setMaxLength(40);
    m_school = new QLineEdit(m_addGroup);
    m_school->setMaxLength(40);
    m_track = new QComboBox(m_addGroup);
    m_track->addItems({QStringLiteral("理科"), QStringLiteral("文科")});
    // Editable, so a three-subject combination ("物化生") can be typed too.
    m_track->setEditable(true);
    // This button's parent is the group box, not the dialog, so it is added to m_buttons by hand
    // rather than through makeButton.
    auto *add = new QPushButton(QStringLiteral("增加"), m_addGroup);
    m_buttons.append(add);
    connect(add, &QPushButton::clicked, this, &TFormStudentMan::addOne);
    auto *addRow = new QHBoxLayout(m_addGroup);
    const QList<QPair<QString, QWidget *>> entries = {{QStringLiteral("考号"), m_number},
        {QStringLiteral("姓名"), m_name}, {QStringLiteral("班级"), m_class},
        {QStringLiteral("学校"), m_school}, {QStringLiteral("文理"), m_track}};
    for (const auto &[caption, edit] : entries) {
        addRow->addWidget(new QLabel(caption, m_addGroup));
        addRow->addWidget(edit);
    }
    addRow->addWidget(add);
    // Stays hidden until 增加单个考生 is checked; toggleAddGroup also grows the window to make room.
    m_addGroup->setVisible(false);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("姓名或考号"), this));
    top->addWidget(m_search);
    top->addWidget(m_bySchool);
    top->addWidget(makeButton(QStringLiteral("查找"), &TFormStudentMan::search));
    top->addStretch();
    top->addWidget(m_addOne);
    top->addWidget(m_import);
    top->addWidget(m_empty);

    auto *actions = new QHBoxLayout;
    actions->addWidget(makeButton(QStringLiteral("删除选中学生"), &TFormStudentMan::deleteStudent));
    actions->addWidget(makeButton(QStringLiteral("删除选中学校"), &TFormStudentMan::deleteSchool));
    actions->addStretch();
    actions->addWidget(m_export);

    auto *right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(m_addGroup);
    right->addWidget(m_grid, 1);
    right->addWidget(m_footer);
    right->addWidget(m_paging);
    right->addLayout(actions);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grades);
    layout->addLayout(right, 1);

    // pager returns a closure that sends one fixed request word. The first-page button goes
    // through requestFirstPage, which sends "GetStudentList".
    const auto pager = [this](const QString &word) { return [this, word] { page(word); }; };
    connect(m_paging->firstButton(), &QPushButton::clicked, this, &TFormStudentMan::requestFirstPage);
    connect(
        m_paging->previousButton(), &QPushButton::clicked, this, pager(QStringLiteral("GetStudentListPre")));
    connect(m_paging->nextButton(), &QPushButton::clicked, this, pager(QStringLiteral("GetStudentListNext")));
    connect(m_paging->lastButton(), &QPushButton::clicked, this, pager(QStringLiteral("GetStudentListLast")));
    // The paging buttons stay disabled until the first page arrives.
    for (QPushButton *b :
        {m_paging->firstButton(), m_paging->previousButton(), m_paging->nextButton(), m_paging->lastButton()})
        b->setEnabled(false);
    connect(m_grades, &QTreeWidget::itemSelectionChanged, this, &TFormStudentMan::gradeChanged);
    connect(
        m_grid, &QTableView::clicked, this, [this](const QModelIndex &index) { rowClicked(index.row()); });
    connect(m_addOne, &QCheckBox::toggled, this, &TFormStudentMan::toggleAddGroup);
}

// Linear search by caption that returns the first match, or nullptr. It only sees buttons in
// m_buttons, so the paging bar's buttons are never found here.
QPushButton *TFormStudentMan::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

// Returns the first selected item's text, or an empty string when nothing is selected. Every
// caller treats an empty string as "no grade".
QString TFormStudentMan::grade() const
{
    const QList<QTreeWidgetItem *> selected = m_grades->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void TFormStudentMan::message(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TFormStudentMan::warn(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption(), Dialogs::Icon::Warning);
}

// Returns whether the request went out. No caller here checks the result.
bool TFormStudentMan::send(const QStringList &fields)
{
    return sendRequestOrWarn(m_context.connection, m_context.dialogs, this, fields, workingCaption());
}

void TFormStudentMan::setGradeButtons(bool enabled)
{
    m_import->setEnabled(enabled);
    m_empty->setEnabled(enabled);
}

// If no grade matches, the selection is left as it was. Selecting an item fires
// itemSelectionChanged, which runs gradeChanged and loads that grade's first page.
void TFormStudentMan::selectGrade(const QString &grade)
{
    for (int i = 0; i < m_grades->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_grades->topLevelItem(i);
        if (item->text(0) == grade) {
            m_grades->setCurrentItem(item);
            item->setSelected(true);
            return;
        }
    }
}

// The grid is cleared before the request, so rows from the previous grade never sit under the new
// title.
void TFormStudentMan::gradeChanged()
{
    const QString g = grade();
    if (g.isEmpty()) {
        setGradeButtons(false);
        return;
    }
    setWindowTitle(QStringLiteral("考生管理   ") + g);
    m_model->clear();
    requestFirstPage();
    setGradeButtons(true);
}

void TFormStudentMan::requestFirstPage()
{
    page(QStringLiteral("GetStudentList"));
}

// Only the word and the grade are sent; the server tracks the page position. With no grade, the
// grade buttons are turned off and nothing is sent.
void TFormStudentMan::page(const QString &word)
{
    const QString g = grade();
    if (g.isEmpty()) {
        setGradeButtons(false);
        return;
    }
    send({QStringLiteral("setting"), word, g});
}

// An empty query or no grade returns silently. When 学校 is checked, "school" is added as a fifth
// field.
void TFormStudentMan::search()
{
    const QString g = grade();
    const QString query = m_search->text().trimmed();
    if (g.isEmpty() || query.isEmpty())
        return;
    QStringList fields = {QStringLiteral("setting"), QStringLiteral("GetStudentListSearch"), g, query};
    if (m_bySchool->isChecked())
        fields.append(QStringLiteral("school"));
    send(fields);
}

// The values are sent as number, name, school, class, track. This order differs from the on-screen
// order of the edits, where class comes before school. If any of the five is blank, nothing is
// sent and no message is shown.
void TFormStudentMan::addOne()
{
    const QString g = grade();
    const QStringList values = {m_number->text().trimmed(), m_name->text().trimmed(),
        m_school->text().trimmed(), m_class->text().trimmed(), m_track->currentText().trimmed()};
    if (g.isEmpty())
        return;
    for (const QString &value : values) {
        if (value.isEmpty())
            return;
    }
    send(QStringList{QStringLiteral("setting"), QStringLiteral("InsertOneStudent"), g} + values);
}

void TFormStudentMan::deleteStudent()
{
    // The row is -1 when the grid has no current index, and then nothing happens.
    const int row = m_grid->currentIndex().row();
    const QString g = grade();
    const QString number = row < 0 ? QString() : m_model->text(row, NumberColumn);
    if (row < 0 || g.isEmpty() || number.isEmpty())
        return;
    if (!m_context.dialogs.question(
            this, QStringLiteral("确定要删除") + number + QStringLiteral("么?"), Prompt))
        return;
    // The grid is emptied before the delete is sent. The success reply then asks for the first
    // page again.
    m_model->clear();
    send({QStringLiteral("setting"), QStringLiteral("DelOneStudent"), g, number});
}

void TFormStudentMan::deleteSchool()
{
    const int row = m_grid->currentIndex().row();
    const QString g = grade();
    const QString school = row < 0 ? QString() : m_model->text(row, SchoolColumn);
    if (row < 0 || g.isEmpty() || school.isEmpty())
        return;
    if (!m_context.dialogs.question(
            this, QStringLiteral("确定要删除 ") + school + QStringLiteral("  整个学校的名单么?"), Prompt))
        return;
    m_model->clear();
    send({QStringLiteral("setting"), QStringLiteral("DelOneSchoolStudent"), g, school});
}

void TFormStudentMan::emptyGrade()
{
    const QString g = grade();
    if (g.isEmpty())
        return;
    // Emptying cannot be undone, so it is asked first like the deletes.
    if (!m_context.dialogs.question(
            this, QStringLiteral("确定要清空 ") + g + QStringLiteral(" 的全部考生名单么?"), Prompt))
        return;
    // The grid is cleared only when EmptyStudentListSuccess arrives, so a refused request leaves
    // the rows visible.
    send({QStringLiteral("setting"), QStringLiteral("EmptyStudentList"), g});
}

void TFormStudentMan::exportAll()
{
    const QString g = grade();
    // The check uses the rows of the current page, so export needs at least one row on screen.
    if (m_model->rowCount() == 0 || g.isEmpty())
        return;
    const QString path = m_context.dialogs.saveFileName(this, QStringLiteral("导出全体考生名单"),
        g + QStringLiteral("考生名单"),
        QStringLiteral("Excel files(2007以上) (*.xlsx);;Excel files(2003) (*.xls)"));
    if (path.isEmpty())
        return;
    // Kept until the reply, because exportRoster writes to this path.
    m_exportPath = path;
    send({QStringLiteral("setting"), QStringLiteral("getAllStudentXls"), g, QString()});
}

void TFormStudentMan::openImport()
{
    const QString g = grade();
    if (g.isEmpty())
        return;
    // The import window lives on the stack. execChild returns only after it closes, and the grid
    // is then reloaded whatever the import did.
    TFormMingDan import(m_context, g, this);
    import.setWindowTitle(QStringLiteral("导入到:") + g);
    m_connection->execChild(import);
    // What the import stored shows at once.
    requestFirstPage();
}

void TFormStudentMan::toggleAddGroup(bool shown)
{
    // Checking the box with no grade selected unchecks it at once. That re-enters this method with
    // false, and the visibility test below makes it return without resizing.
    if (shown && grade().isEmpty()) {
        m_addOne->setChecked(false);
        return;
    }
    if (m_addGroup->isVisible() == shown)
        return;
    // The window grows and shrinks by the same amount, the group's hint height plus 10. The test
    // above prevents a second resize in the same direction.
    const int change = m_addGroup->sizeHint().height() + 10;
    m_addGroup->setVisible(shown);
    resize(width(), height() + (shown ? change : -change));
}

void TFormStudentMan::rowClicked(int row)
{
    // The edits are filled from the clicked row only while the add box is checked, so the row can
    // be edited and added again.
    if (!m_addOne->isChecked() || row < 0)
        return;
    m_number->setText(m_model->text(row, NumberColumn));
    m_name->setText(m_model->text(row, NameColumn));
    m_school->setText(m_model->text(row, SchoolColumn));
    m_class->setText(m_model->text(row, ClassColumn));
    // The grid shows 理 or 文, but the combo items are 理科 and 文科. Any other text, such as a subject
    // combination, is set as typed text in the editable combo.
    QString track = m_model->text(row, TrackColumn);
    if (track == QStringLiteral("理"))
        track = QStringLiteral("理科");
    else if (track == QStringLiteral("文"))
        track = QStringLiteral("文科");
    m_track->setCurrentText(track);
}

void TFormStudentMan::CiaBuffer1ReceivedStudentGuanli(const QByteArray &frame)
{
    // Every reply first takes the paging controls down; a page puts them back.
    m_paging->totalLabel()->hide();
    m_paging->positionLabel()->hide();
    for (QPushButton *b :
        {m_paging->firstButton(), m_paging->previousButton(), m_paging->nextButton(), m_paging->lastButton()})
        b->setEnabled(false);

    // The reply word is read as Latin-1 and trimmed of its padding.
    const QString word = QString::fromLatin1(frame.left(HeadWidth)).trimmed();
    const QByteArray body = frame.mid(HeadWidth);
    if (word == QLatin1String("GetGradeListSuccess")) {
        // The list is cleared first, so a repeated reply replaces the grades instead of adding
        // duplicates.
        m_grades->clear();
        for (const QString &g : moheng::taggedValues(moheng::fromGbk(body), QStringLiteral("grade")))
            m_grades->addTopLevelItem(new QTreeWidgetItem(QStringList{g}));
    } else if (word == QLatin1String("GetStudentListSuccess")) {
        // The whole frame is passed on, because the paging part sits inside the first RowsStart
        // bytes.
        showPage(frame);
    } else if (word == QLatin1String("EmptyStudentListSuccess")) {
        m_model->clear();
    } else if (word == QLatin1String("InsertOneStudentSuccess")) {
        message(QStringLiteral("增加单个考生成功!"));
        requestFirstPage();
    } else if (word == QLatin1String("DelOneStudentSuccess")) {
        message(QStringLiteral("删除单个考生成功!"));
        requestFirstPage();
    } else if (word == QLatin1String("DelOneSchoolStudentSuccess")) {
        message(QStringLiteral("删除单个学校考生成功!"));
        requestFirstPage();
    } else if (word == QLatin1String("getAllStudentXlsSuccess")) {
        // The body is written only when the frame is longer than the head. The first page is
        // requested either way.
        if (frame.size() > HeadWidth)
            exportRoster(body);
        requestFirstPage();
    } else if (word.endsWith(QLatin1String("Failure"))) {
        // The server says why it refused (a duplicate exam number, nothing
        // to delete); the window shows it rather than seeming to do nothing.
        const QString why = moheng::fromGbk(body).trimmed();
        warn(why.isEmpty() ? QStringLiteral("操作失败!") : QStringLiteral("操作失败: ") + why);
    }
}

void TFormStudentMan::showPage(const QByteArray &frame)
{
    // With no paging part, the paging bar stays hidden and the export button keeps its state.
    const auto part = readPagingPart(QString::fromLatin1(frame.left(RowsStart)));
    if (part) {
        m_paging->apply(*part);
        m_export->setEnabled(part->total >= 1);
    }
    // Each row is five tagged fields in a fixed order, matched lazily so one match never runs into
    // the next row.
    static const QRegularExpression row(
        QStringLiteral("<kh>(.*?)</kh><st>(.*?)</st><sc>(.*?)</sc><cs>(.*?)</cs><tp>(.*?)</tp>"));
    QList<QStringList> rows;
    const QString text = moheng::fromGbk(frame.mid(RowsStart));
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rows.append({m.captured(1), m.captured(2), m.captured(3), m.captured(4),
            moheng::trackGridText(m.captured(5).toInt())});
    }
    // The page replaces the grid; a body with no matching rows leaves the grid empty.
    m_model->setRows(rows);
}

void TFormStudentMan::exportRoster(const QByteArray &stream)
{
    // An empty path means this reply answers no export asked for in this window.
    if (m_exportPath.isEmpty())
        return; // no export was asked for here
    const moheng::RosterStreamResult roster = moheng::decodeRosterStream(stream);
    if (!roster.ok()) {
        warn(QStringLiteral("下载全体考生名单失败: ") + roster.error);
        return;
    }
    // The path actually written may differ from the chosen one, so the error message shows the
    // written path.
    const QString path = rosters::exportPath(m_exportPath);
    QString error;
    if (!rosters::writeRosterExport(roster.records, path, &error)) {
        warn(QStringLiteral("文件保存失败: ") + path + QStringLiteral("\n") + error);
        return;
    }
    message(QStringLiteral("下载全体考生名单成功!"));
}
