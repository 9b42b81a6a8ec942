// Shows one message box for the whole-program tests, which answer it from outside, and
// prints the answer; then checks that numbers still print and parse with a decimal point
// and that a material library reads back what it wrote.
//     message-box-probe FLAGS CAPTION TEXT    (FLAGS as a number: 0x1124)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "Framework/Classes.h"
#include "Framework/SysUtils.h"
#include "Platform/Dialogs.h"
#include "Platform/GtkMessageBox.h"

using namespace vornek;

namespace {

bool LibraryReadsBackWhatItWrote()
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* written = library.Materials()->Add();
    written->SetName("probe");
    written->Material()->FrontProperties()->Diffuse()->SetColor(0.25f, 0.5f, 0.75f, 1);
    written->Material()->FrontProperties()->SetShininess(12);
    TMemoryStream stream;
    library.SaveBinary(stream);
    TGLMaterialLibrary loaded(nullptr);
    TMemoryStream input(stream.Data());
    loaded.LoadBinary(input);
    const TGLLibMaterial* read = loaded.FindLibMaterial("probe");
    return read && read->Material()->FrontProperties()->Diffuse()->Color() ==
                       written->Material()->FrontProperties()->Diffuse()->Color() &&
           read->Material()->FrontProperties()->Shininess() == 12;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: message-box-probe FLAGS CAPTION TEXT\n");
        return 2;
    }
    InstallGtkDialogs();
    const unsigned flags = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0));
    const int answer = MessageBox(nullptr, argv[3], argv[2], flags);
    std::printf("answer=%d\n", answer);
    std::printf("printed=%s parsed=%.3f\n", Format("%.3f", 2.5).c_str(), std::strtod("2.5", nullptr));
    std::printf("library=%s\n", LibraryReadsBackWhatItWrote() ? "same" : "different");
    return 0;
}
