#pragma once
// The rows of the key dialogs and their rules, apart from the widgets: one
// row per question of an objective block, the letters it may take, the
// partial text regenerated when the answer or score changes, the key text
// written back on OK. The linked keys of optional questions ("关联选做") are
// kept by LinkedKeys. Both are checked by tables; the dialogs only wire.

#include "core/answerkey.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace moheng {

class AnswerKeyRows
{
public:
    // A record may claim any count; more rows than this are not shown.
    static constexpr int MaxQuestions = 200;

    AnswerKeyRows(answerkey::Kind kind, int questions, int options, int firstQuestion);

    answerkey::Kind kind() const { return m_kind; }
    int count() const { return int(m_rows.size()); }
    const answerkey::Item &row(int index) const { return m_rows.at(index); }
    QString letters() const { return m_letters; }
    // "单选" / "多选" + sequence + "组".
    static QString caption(answerkey::Kind kind, int sequence);

    // Fills the rows from a stored key: each item goes to the row of its
    // question number; items of questions outside the block and items that do
    // not follow the syntax are skipped.
    void load(const QString &key);
    void clear();
    // The answer normalised (upper case, sorted); false, nothing changed,
    // when it holds a letter the block does not offer or, for single choice,
    // more than one letter.
    bool setAnswer(int index, const QString &answer);
    void setScore(int index, const QString &score);
    void setPartial(int index, const QString &partial);
    QString keyText() const;

private:
    answerkey::Kind m_kind;
    int m_options;
    QString m_letters;
    QList<answerkey::Item> m_rows;
};

// The optional-question choices of the multiple-choice dialog and the key
// remembered for each (group, question).
class LinkedKeys
{
public:
    struct Entry
    {
        QString group;
        QString question;
        QString key;
        bool operator==(const Entry &) const = default;
    };

    // The reply to "setting&getXuanzuoNameList": <name> items (group names
    // such as [22][23]) and {question;mark} items.
    void setChoices(const QString &reply);
    QStringList groups() const { return m_groups; }
    // The bracketed numbers of a group name, in order: [22][23] gives 22, 23.
    static QStringList questionsOf(const QString &group);
    QString markOf(const QString &question) const;

    // Reads the stored linked keys (needs the choices first).
    void load(const QString &linkedText);
    const QList<Entry> &entries() const { return m_entries; }
    QString keyOf(const QString &group, const QString &question) const;
    void remember(const QString &group, const QString &question, const QString &key);
    // {key<mark>} for every remembered entry of group.
    QString text(const QString &group) const;

private:
    QStringList m_groups;
    QList<QPair<QString, QString>> m_marks; // question, mark
    QList<Entry> m_entries;
};

} // namespace moheng
