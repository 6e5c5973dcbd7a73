#pragma once
// An examinee's track is kept as a number: 0 none, 1 science, 2 liberal arts,
// 3 to 22 the twenty combinations of three of the six elective subjects
// 物 化 生 政 史 地, in the order of that subject list ("物化生" is 3, "政史地"
// is 22). The roster windows send the number; people read and type texts.

#include <QString>

#include <optional>

namespace moheng {

constexpr int LastTrackCode = 22;

// The code of a 文理 text as a roster gives it: "理" or "理科" 1, "文" or
// "文科" 2, a three-subject text its combination; empty for any other text.
std::optional<int> trackCodeOf(const QString &text);
// The three-subject text of codes 3 to 22, empty for any other code.
QString trackCombination(int code);
// What the examinee grid shows: "理", "文", the combination, "无" otherwise.
QString trackGridText(int code);
// What an exported roster writes: "无" for 0, "理科", "文科", the
// combination, and any other code as its number.
QString trackExportText(int code);

} // namespace moheng
