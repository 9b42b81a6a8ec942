// The demo form.
#pragma once

#include "Platform/Forms.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner);

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);
};

extern TForm1* Form1;
