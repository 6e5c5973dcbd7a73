#pragma once
// Paging kept by the server: a list reply starts with its paging part,
// "<a_c>total</a_c><c_p>page</c_p><end>position</end>", where the position
// word is "is_head", "no_head", "no_end" or "is_end". The client shows the
// total and "page/pages" and sets the four page buttons from the word.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

struct PagingPart
{
    int total = 0;
    int page = 0;
    QString position;
};

constexpr int AccountsPerPage = 100;

// Empty when text has no paging part or the position word is unknown.
std::optional<PagingPart> readPagingPart(const QString &text);
// Pages of pageSize entries, the last one partly filled.
int pageCount(int total, int pageSize = AccountsPerPage);

struct PageButtons
{
    bool first = true;
    bool previous = true;
    bool next = true;
    bool last = true;
    bool operator==(const PageButtons &) const = default;
};
PageButtons pageButtonsAfter(const PagingPart &part, int pageSize = AccountsPerPage);

// The two labels and the four buttons, hidden labels until the first paging part.
class PagingBar : public QWidget
{
    Q_OBJECT

public:
    explicit PagingBar(QWidget *parent = nullptr);

    QLabel *totalLabel() const { return m_total; }
    QLabel *positionLabel() const { return m_position; }
    QPushButton *firstButton() const { return m_first; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *lastButton() const { return m_last; }
    PageButtons buttons() const;

    void apply(const PagingPart &part);

private:
    QLabel *m_total;
    QLabel *m_position;
    QPushButton *m_first;
    QPushButton *m_previous;
    QPushButton *m_next;
    QPushButton *m_last;
};
