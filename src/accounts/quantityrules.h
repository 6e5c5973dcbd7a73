#pragma once
// The rules of 阅卷数量 apart from the window: the quantity list the server
// sends, the proposed quantity per marker, and the body of the save.

#include <QList>
#include <QString>

#include <optional>

namespace moheng::quantities {

struct QuantityRow
{
    QString group; // 题号
    QString sheets; // 试卷总数
    QString markers; // 阅卷人数
    QString proposed; // 人均数量
    QString quantity; // 人均分配任务量
    bool operator==(const QuantityRow &) const = default;
};

// The proposal for T sheets and M markers: T when M is the text "0", else
// (T div M) + (T mod M). Empty when T or M is not a whole number, or M is a
// zero written otherwise: the proposal cannot be computed.
std::optional<QString> proposedQuantity(const QString &sheets, const QString &markers);

// Every <tizu>G:T:M:Q</tizu> element in order. A reply with an element whose
// proposal cannot be computed is not read at all (empty).
std::optional<QList<QuantityRow>> parseQuantities(const QString &text);

// A quantity to save: a whole number of 0 or more; a cell without a value
// is 0.
bool isQuantity(const QString &text);
// "<G;Q>" per row in order, Q the trimmed quantity or "0" for an empty
// cell, then "<subject>S</subject>".
QString quantityBody(const QList<QuantityRow> &rows, const QString &subject);
// The first row whose quantity is not a whole number of 0 or more, or -1.
int firstBadQuantity(const QList<QuantityRow> &rows);

} // namespace moheng::quantities
