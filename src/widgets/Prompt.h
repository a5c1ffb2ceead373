#pragma once

#include <QString>

class QWidget;

// Questions and error boxes go through this interface, so tests can answer
// them without a real message box.
class Prompt
{
public:
    enum class Answer
    {
        Yes,
        No,
        Cancel
    };

    virtual ~Prompt() = default;
    // A Yes/No question; true means Yes.
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
    // A Yes/No question that can also be called off: Cancel (also Escape or
    // the box closed) means neither.
    virtual Answer askYesNoCancel(const QString &text, const QString &caption) = 0;
    // An error box with the application title as caption.
    virtual void showError(const QString &text) = 0;
};

// The real boxes, parented to a window; error boxes carry errorCaption (the
// application title).
class MessageBoxPrompt : public Prompt
{
public:
    MessageBoxPrompt(QWidget *parent, const QString &errorCaption) : m_parent(parent), m_errorCaption(errorCaption) {}
    bool askYesNo(const QString &text, const QString &caption) override;
    Answer askYesNoCancel(const QString &text, const QString &caption) override;
    void showError(const QString &text) override;

private:
    QWidget *m_parent;
    QString m_errorCaption;
};
