#pragma once

#include "widgets/Prompt.h"

#include <QList>
#include <QStringList>

// Answers Yes/No questions from a queue and records every question and every
// error text, so a test can check what the user would have been asked.
// A question with no answer left is answered No and counted as unexpected.
class ScriptedPrompt : public Prompt
{
public:
    void answer(bool yes) { m_answers.append(yes); }
    void answerYes() { answer(true); }
    void answerNo() { answer(false); }

    bool askYesNo(const QString &text, const QString &caption) override
    {
        questions.append(text);
        captions.append(caption);
        if (m_answers.isEmpty()) {
            ++unexpectedQuestions;
            return false;
        }
        return m_answers.takeFirst();
    }

    void showError(const QString &text) override { errors.append(text); }

    int answersLeft() const { return int(m_answers.size()); }
    void clear()
    {
        m_answers.clear();
        questions.clear();
        captions.clear();
        errors.clear();
        unexpectedQuestions = 0;
    }

    QStringList questions;
    QStringList captions;
    QStringList errors;
    int unexpectedQuestions = 0;

private:
    QList<bool> m_answers;
};
