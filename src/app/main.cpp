#include "app/MarliskApplication.h"
#include "app/Prompt.h"
#include "app/TMainForm.h"

#include <memory>

int main(int argc, char *argv[])
{
    MarliskApplication app(argc, argv);
    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>();
        app.setPrompt(form->prompt());
        form->setBatchFileName(QString());
        // The about box, the quick notes and the stored settings.
        form->StartProgram();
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
