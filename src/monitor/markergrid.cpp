/*
 * Shows marker figures and not-started markers as two-level trees, with one top-level row per
 * school and one row per marker beneath it. schoolRow creates the school rows on demand, in order
 * of first appearance. Each marker row also carries its school in the UserRole of column 0, and
 * hasMarker and rowTexts read it back from there. NotStartedGrid::showMarkers asks a MarkerGrid
 * which accounts have begun, so that grid must be filled first for the exclusion to hold. Both
 * showMarkers calls clear the tree and rebuild it whole.
 */
#include "monitor/markergrid.h"

#include <QHeaderView>

using namespace moheng::monitor;

namespace {

// The school's group row, made on first use; schools in order of appearance.
QTreeWidgetItem *schoolRow(QTreeWidget *tree, QHash<QString, QTreeWidgetItem *> &rows, const QString &school)
{
    // Taking a reference into the hash inserts a null entry for a new school, so the assignment
    // below both creates the row and records it for later lookups.
    QTreeWidgetItem *&row = rows[school];
    if (!row) {
        // Built with the tree as parent, the row is appended as the last top-level item, which
        // keeps schools in order of first appearance.
        row = new QTreeWidgetItem(tree);
        row->setData(0, Qt::UserRole, school);
        row->setFirstColumnSpanned(true);
        row->setExpanded(true);
    }
    return row;
}

} // namespace

MarkerGrid::MarkerGrid(bool showSpeed, QWidget *parent) : QTreeWidget(parent), m_showSpeed(showSpeed)
{
    // The column count follows the header list: three columns, or four with the speed column,
    // matching the Column enum.
    QStringList headers{QStringLiteral("阅卷教师"), QStringLiteral("阅卷数量"), QStringLiteral("平均分")};
    if (showSpeed)
        headers << QStringLiteral("阅卷速度");
    setHeaderLabels(headers);
    setRootIsDecorated(true);
    // Sorting stays off so marker rows keep the reply's order, which rowTexts reports.
    setSortingEnabled(false);
    setEditTriggers(NoEditTriggers);
    header()->setSectionsMovable(false);
}

void MarkerGrid::showMarkers(const QList<MarkerRecord> &markers)
{
    // clear() deletes every earlier row, so the school lookup starts empty on each call.
    clear();
    QHash<QString, QTreeWidgetItem *> schools;
    QHash<QString, qint64> sums;
    for (const MarkerRecord &marker : markers) {
        QTreeWidgetItem *school = schoolRow(this, schools, marker.school);
        auto *row = new QTreeWidgetItem(school);
        row->setText(MarkerColumn, marker.marker);
        row->setText(CountColumn, QString::number(marker.count));
        row->setText(AverageColumn, marker.average);
        if (m_showSpeed)
            row->setText(SpeedColumn, marker.speed + QStringLiteral("秒"));
        // The school is kept on each marker row as well, so hasMarker can match marker and school
        // without reading the group row.
        row->setData(0, Qt::UserRole, marker.school);
        sums[marker.school] += marker.count;
    }
    // Captions are set only after every count is summed, and each school's row is written once, so
    // hash order does not matter. Counts 12 and 8 at one school give 已完成数量:20.
    for (auto it = schools.cbegin(); it != schools.cend(); ++it)
        it.value()->setText(0, QStringLiteral("已完成数量:%1").arg(sums.value(it.key())));
    expandAll();
}

QStringList MarkerGrid::rowTexts() const
{
    QStringList rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *school = topLevelItem(i);
        for (int j = 0; j < school->childCount(); ++j) {
            const QTreeWidgetItem *row = school->child(j);
            QStringList cells;
            // The figures only; the window's button and hint columns are not data.
            const int figures = m_showSpeed ? SpeedColumn + 1 : AverageColumn + 1;
            for (int column = 0; column < figures; ++column)
                cells << row->text(column);
            // The school ends every line: "wang|12|7.5|一中" without speed, "wang|12|7.5|40秒|一中"
            // with it.
            cells << row->data(0, Qt::UserRole).toString();
            rows << cells.join(u'|');
        }
    }
    return rows;
}

bool MarkerGrid::hasMarker(const QString &marker, const QString &school) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *group = topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            // Matching is exact on the marker text as shown, so a marker sent as "account(name)"
            // matches only that whole text.
            if (group->child(j)->text(MarkerColumn) == marker
                && group->child(j)->data(0, Qt::UserRole) == school)
                return true;
        }
    }
    return false;
}

NotStartedGrid::NotStartedGrid(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderLabels({QStringLiteral("未开始阅卷教师")});
    setEditTriggers(NoEditTriggers);
}

void NotStartedGrid::showMarkers(const QList<AssignedRecord> &markers, const MarkerGrid &started)
{
    clear();
    QHash<QString, QTreeWidgetItem *> schools;
    for (const AssignedRecord &marker : markers) {
        // Started markers are skipped before their school row is made, so a school whose markers
        // have all begun gets no group.
        if (started.hasMarker(marker.account, marker.school))
            continue;
        QTreeWidgetItem *school = schoolRow(this, schools, marker.school);
        // This is set on every record of the school, always to the same text; an empty school
        // reads 学校: (无).
        school->setText(0,
            marker.school.isEmpty() ? QStringLiteral("学校: (无)")
                                    : QStringLiteral("学校: ") + marker.school);
        auto *row = new QTreeWidgetItem(school);
        row->setText(0, marker.account);
    }
    expandAll();
}

QStringList NotStartedGrid::accounts() const
{
    QStringList names;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        for (int j = 0; j < topLevelItem(i)->childCount(); ++j)
            names << topLevelItem(i)->child(j)->text(0);
    }
    return names;
}
