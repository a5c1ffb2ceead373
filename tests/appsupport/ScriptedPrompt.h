#pragma once

#include "widgets/Prompt.h"

#include <QList>
#include <QStringList>

// Answers questions from a queue and records every question and every error
// text, so a test can check what the user would have been asked. A question
// with no answer left is answered No and counted as unexpected; Cancel given
// to a Yes/No question is No.
class ScriptedPrompt : public Prompt
{
public:
    void answer(bool yes) { m_answers.append(yes ? Answer::Yes : Answer::No); }
    void answerYes() { answer(true); }
    void answerNo() { answer(false); }
    void answerCancel() { m_answers.append(Answer::Cancel); }

    bool askYesNo(const QString &text, const QString &caption) override { return ask(text, caption) == Answer::Yes; }
    Answer askYesNoCancel(const QString &text, const QString &caption) override { return ask(text, caption); }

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
    Answer ask(const QString &text, const QString &caption)
    {
        questions.append(text);
        captions.append(caption);
        if (m_answers.isEmpty()) {
            ++unexpectedQuestions;
            return Answer::No;
        }
        return m_answers.takeFirst();
    }

    QList<Answer> m_answers;
};
