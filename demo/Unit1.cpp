#include "Unit1.h"

#include "DemoTexts.h"
#include "Platform/Dialogs.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* owner) : TForm(owner)
{
    SetName("Form1");
    SetCaption("Vornek[software]");
    SetBounds(224, 240, 870, 640);
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

void TForm1::FormCreate(TObject* Sender) {}

void TForm1::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    if (Key == VK_ESCAPE)
        Close();
}

void TForm1::FormClose(TObject* Sender, TCloseAction& Action)
{
    MessageBox(Application.Handle(), ClosingText, "Information", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
}
