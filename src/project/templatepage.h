#pragma once
// The template page of the question-group window as a document, apart from
// the view that shows it: which page is loaded, whether it has unsaved
// changes, which group was last clicked, and the rules for naming, numbering
// and deleting the objects on it. The window wires the view's events to these
// and does what they decide; every rule is checked here by tables.
//
// Objects are told apart by their Name: "tizu" a question group (its user
// data the 876-byte record), "zi_tizu" a sub-region of a group (its Text the
// group name, "题子区域" and a number), "danxuan" / "duoxuan" objective blocks.

#include "image/vectorobject.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng {

enum class PageSide { Front, Back };

struct TemplateReply
{
    enum class Kind { Page, NotExist, Other };
    Kind kind = Kind::Other;
    PageSide side = PageSide::Front;
    // Empty when the name slot does not hold "project&subject".
    QString project;
    QString subject;
    // The save-all stream, from byte 120 on.
    QByteArray stream;
};

class TemplatePage
{
public:
    static const QString GroupName; // "tizu"
    static const QString SubRegionName; // "zi_tizu"
    static const QString SingleChoiceName; // "danxuan"
    static const QString MultiChoiceName; // "duoxuan"
    static const QString SubRegionWord; // "题子区域"
    static constexpr int MinGroupWidth = 100;
    static constexpr int MinGroupHeight = 50;
    static constexpr int BoxFontHeight = 66;
    static const QColor BoxPen; // 255: red
    static const QColor MultiChoiceBrush; // 14729408

    // --- loaded page and modified flag -----------------------------------
    bool isLoaded() const { return !m_project.isEmpty() || !m_subject.isEmpty(); }
    QString loadedProject() const { return m_project; }
    QString loadedSubject() const { return m_subject; }
    PageSide side() const { return m_side; }
    static QString sideWord(PageSide side); // "front" / "back"

    // A page was asked for: nothing is loaded until its reply comes.
    void requested();
    void loaded(const QString &project, const QString &subject, PageSide side);

    bool isModified() const { return m_modified; }
    void markModified();
    // The user chose to drop the changes.
    void discardChanges() { m_modified = false; }
    // A save went out with the page as it stands now.
    void saveStarted() { m_savedEdits = m_edits; }
    // The server confirmed the save: the page is no longer modified, unless
    // it was changed again while the save was on its way.
    void saveSucceeded();

    QString selectedGroup() const { return m_selectedGroup; }
    void setSelectedGroup(const QString &name) { m_selectedGroup = name; }

    // --- rules over the objects of the page -------------------------------
    // "题号:" name "  满分:" full marks.
    static QString groupText(const QString &name, const QString &maxScore);
    static QString subRegionText(const QString &group, int number);
    // The number of a sub-region of group (its Text exactly group, "题子区域"
    // and digits), or nullopt: "17题子区域1" is not a sub-region of group 7.
    static std::optional<int> subRegionNumber(const QString &text, const QString &group);
    // One more than the highest number of group's sub-regions; 1 for none.
    static int nextSubRegionNumber(const QList<VectorObject> &objects, const QString &group);
    static bool hasSubRegions(const QList<VectorObject> &objects, const QString &group);
    // A freshly drawn group box less than 100 wide and less than 50 high
    // becomes 100 by 50; any other keeps its size.
    static QRect drawnGroupRect(const QRect &drawn);
    // The group name kept in a group box's record (empty if unreadable).
    static QString groupNameOf(const VectorObject &object);

    struct Deletion
    {
        enum class Kind { Nothing, RemoveGroup, RemoveSubRegion, Refused };
        Kind kind = Kind::Nothing;
        int handle = -1;
        QString message; // for Refused: "先删除" name "题子区域"
    };
    // What "删除" does with the selection: a group only when none of its
    // sub-regions is left, a sub-region always, objective blocks never.
    static Deletion deletion(const QList<VectorObject> &objects, const QList<int> &selection);
    static bool isObjectiveBlock(const VectorObject &object);
    static int objectiveBlockCount(const QList<VectorObject> &objects);
    // The block kind change: "danxuan" becomes "duoxuan" with a solid fill.
    // False (nothing changed) for anything else.
    static bool makeMultiChoice(VectorObject &object);

    // --- replies ------------------------------------------------------------
    // A template reply: the word in bytes 0..39, "project&subject" in 40..119,
    // the stream from 120 on.
    static TemplateReply readTemplateReply(const QByteArray &frame);
    // The message of the save summary reply (five fields), or nullopt when the
    // fields are not one.
    static std::optional<QString> saveSummary(const QStringList &fields);
    // Project names of a project list text, and the subjects of one project
    // (found by its exact name, round brackets and all).
    static QStringList projectNames(const QString &listText);
    static QStringList subjectsOf(const QString &listText, const QString &project);

private:
    QString m_project;
    QString m_subject;
    PageSide m_side = PageSide::Front;
    bool m_modified = false;
    quint64 m_edits = 0;
    quint64 m_savedEdits = 0;
    QString m_selectedGroup;
};

} // namespace moheng
