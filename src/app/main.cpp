#include "app/MarliskApplication.h"
#include "app/Prompt.h"
#include "app/TMainForm.h"
#include "queue/EncodeCommandLine.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // "marlisk --encode ...": no window, no display needed.
    if (EncodeCommandLine::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("marlisk"));
        return EncodeCommandLine::main(QCoreApplication::arguments());
    }

    MarliskApplication app(argc, argv);
    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>();
        app.setPrompt(form->prompt());
        form->setBatchFileName(QString());
        form->show();
    } catch (...) {
        // An error during start-up is shown, and the program ends.
        MarliskApplication::showCurrentException(nullptr);
        return 1;
    }
    const int result = app.exec();
    app.setPrompt(nullptr);
    return result;
}
