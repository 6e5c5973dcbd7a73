#pragma once
// Answers the modal window that the test's next action opens. A modal window
// runs its own event loop, so the action is run from a timer that watches for
// the window. If none (of the expected type) appears before the deadline, the
// running test fails instead of the watch going on for ever and firing in a
// later test.

#include <QApplication>
#include <QWidget>

#include <functional>

inline constexpr int NextModalDeadlineMs = 20000;

void onNextModalWidget(std::function<bool(QWidget *)> action, int deadlineMs = NextModalDeadlineMs);

// Runs action on the next modal window that is a T.
template <typename T> void onNextModal(std::function<void(T *)> action, int deadlineMs = NextModalDeadlineMs)
{
    onNextModalWidget(
        [action = std::move(action)](QWidget *modal) {
            auto *window = qobject_cast<T *>(modal);
            if (!window)
                return false;
            action(window);
            return true;
        },
        deadlineMs);
}
