// An updatable object that counts the change signals it receives, as an owner or a user.
#pragma once

#include "GLMisc.h"

class TSignalProbe : public TGLUpdateAbleObject {
public:
    TSignalProbe() : TGLUpdateAbleObject(nullptr) {}
    void SignalChange(TObject* Sender) override
    {
        ++signals;
        lastSender = Sender;
    }
    int signals = 0;
    TObject* lastSender = nullptr;
};
