// The demo program: asks whether to show the demo, then runs the demo form.
#include <cstdio>

#include "DemoTexts.h"
#include "Framework/Forms.h"
#include "Framework/SysUtils.h"
#include "Platform/Dialogs.h"
#include "Platform/GtkMessageBox.h"
#include "Platform/Platform.h"
#include "Unit1.h"

using namespace vornek;

int main()
{
    InstallSDLPlatform();
    InstallGtkDialogs();
    AssignDemoTexts();
    const int answer = MessageBox(Application.Handle(), PromptText, "Внимание",
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SYSTEMMODAL);
    if (answer == IDNO) {
        MessageBox(Application.Handle(), FarewellText, "Information", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
        return 0;
    }
    MessageBox(Application.Handle(), HelpText, "Information", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
    try {
        Application.Initialize();
        Application.SetTitle("Демо программа");
        Application.CreateForm(Form1);
        Application.Run();
    } catch (const std::exception& e) {
        // Nothing can go on without the platform or the form: report and end.
        std::fprintf(stderr, "%s\n", SingleLineBreaks(e.what()).c_str());
        Application.ShowException(e);
        return 1;
    }
    return 0;
}
