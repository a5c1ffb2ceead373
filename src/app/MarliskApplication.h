#pragma once

#include <QApplication>

#include <exception>

class Prompt;

// The application object. Its notify() is the last guard of the program: an
// exception that escapes any event handler is shown in an error box with its
// text and the application title as caption, and the program goes on.
class MarliskApplication : public QApplication
{
    Q_OBJECT

public:
    MarliskApplication(int &argc, char **argv);
    ~MarliskApplication() override;

    // The application title, the name on the task bar: "Marlisk v3.0".
    static QString title();
    // The main window's caption: "Marlisk v3.01a".
    static QString mainCaption();

    // Where escaped errors are shown; nullptr shows a plain message box.
    void setPrompt(Prompt *prompt) { m_prompt = prompt; }
    Prompt *prompt() const { return m_prompt; }

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the exception being handled (call it inside a catch block) through
    // the prompt, or through a message box when the prompt is nullptr. Never throws.
    static void showCurrentException(Prompt *prompt) noexcept;

private:
    Prompt *m_prompt = nullptr;
};

// Runs one handler of a window under the application's guard: an exception
// that escapes it is shown through the prompt and goes no further, so it
// never unwinds through Qt's own frames.
template <typename Handler>
void runGuarded(Prompt *prompt, Handler &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        MarliskApplication::showCurrentException(prompt);
    }
}
