#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <deque>
#include <vector>

namespace vastrel::tests {

// Message boxes that are recorded instead of shown: every box's kind, text and
// title, in order. Questions take their answers from `answers` in turn, then
// `otherwise` (Cancel, as closing a box would answer).
class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Box {
        bool question = false;
        QString text;
        QString title;
    };

    std::vector<Box> shown;
    std::deque<platform::Answer> answers;
    platform::Answer otherwise = platform::Answer::Cancel;

    void critical(const QString &text, const QString &title) override
    {
        shown.push_back({false, text, title});
    }
    platform::Answer question(const QString &text, const QString &title) override
    {
        shown.push_back({true, text, title});
        if (answers.empty())
            return otherwise;
        const platform::Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The titles of every box shown so far, in order.
    std::vector<QString> titles() const
    {
        std::vector<QString> result;
        for (const Box &box : shown)
            result.push_back(box.title);
        return result;
    }
};

} // namespace vastrel::tests
