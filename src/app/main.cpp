#include "app/MarliskApplication.h"
#include "app/TMainForm.h"
#include "cli/DesktopCommandLine.h"
#include "cli/EncodeCommandLine.h"
#include "platform/OpenFilesChannel.h"
#include "widgets/Prompt.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>
#include <optional>

int main(int argc, char *argv[])
{
    // "marlisk --encode ...": no window, no display needed.
    if (EncodeCommandLine::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("marlisk"));
        // The arguments' own bytes: a file name that is not valid UTF-8 must
        // not be taken for the file its decoded (substituted) name would reach.
        QList<QByteArray> arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QByteArray(argv[i]);
        return EncodeCommandLine::main(arguments);
    }
    // ---- desktop start: --version and --help answer without a window.
    if (const std::optional<int> answered = DesktopCommandLine::answerWithoutWindow(argc, argv))
        return *answered;
    MarliskApplication app(argc, argv);
    // ---- desktop start: files on the command line; a Marlisk already running for this user takes them instead.
    OpenFilesChannel openFiles;
    if (openFiles.claim(DesktopCommandLine::fromApplication().paths()) == OpenFilesChannel::Role::HandedOver)
        return 0;
    // ----
    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>();
        app.setPrompt(form->prompt());
        form->setBatchFileName(QString());
        // The about box, the quick notes and the stored settings.
        form->StartProgram();
        form->show();
        // ---- desktop start: the files reach the shown window, now and from later starts.
        openFiles.setReceiver([&form](const QStringList &paths) { form->openPaths(paths); });
        // Once the window has closed, files of a later start go to a window of its own.
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, &openFiles, &OpenFilesChannel::stopListening);
    } catch (...) {
        // An error during start-up is shown, and the program ends.
        MarliskApplication::showCurrentException(nullptr);
        return 1;
    }
    const int result = app.exec();
    app.setPrompt(nullptr);
    return result;
}
