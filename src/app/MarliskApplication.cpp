#include "app/MarliskApplication.h"

#include "app/DesktopEntry.h"
#include "widgets/Prompt.h"

MarliskApplication::MarliskApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The icon and menu entry the desktop knows the program by; every window shows the icon.
    setWindowIcon(DesktopEntry::icon());
    setDesktopFileName(DesktopEntry::id());
}

MarliskApplication::~MarliskApplication() = default;

QString MarliskApplication::title()
{
    return QStringLiteral("Marlisk v3.0");
}

QString MarliskApplication::mainCaption()
{
    return QStringLiteral("Marlisk v3.01a");
}

bool MarliskApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException(m_prompt);
    }
    return false;
}

void MarliskApplication::showCurrentException(Prompt *prompt) noexcept
{
    QString text;
    try {
        throw;
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unknown error occurred.");
    }
    try {
        if (prompt) {
            prompt->showError(text);
        } else {
            MessageBoxPrompt box(nullptr, title());
            box.showError(text);
        }
    } catch (...) {
        // The error box itself failed; there is nobody left to tell.
    }
}
