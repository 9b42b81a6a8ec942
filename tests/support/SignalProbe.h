// Probes that count the change signals they receive: an updatable object (as an owner or a user)
// and a scene object that also counts structure changes.
#pragma once

#include "GLMisc.h"
#include "GLScene.h"

using namespace vornek;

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

// A scene object that records structure changes and signals.
class TProbeObject : public TGLBaseSceneObject {
public:
    TProbeObject() : TGLBaseSceneObject(nullptr) {}
    void SignalStructureChange() override { ++structureChanges; }
    void SignalChange(TObject* Sender) override
    {
        ++signals;
        lastSender = Sender;
    }
    int structureChanges = 0;
    int signals = 0;
    TObject* lastSender = nullptr;
};
