// Probes that count the change signals they receive: an updatable object (as an owner or a
// library-material user) and a scene object that also counts structure changes.
#pragma once

#include "GLMaterial.h"
#include "GLMisc.h"
#include "GLScene.h"

using namespace vornek;

// As a library-material user it takes every notification as a change signal whose sender is
// the library material.
class TSignalProbe : public TGLUpdateAbleObject, public ILibMaterialUser {
public:
    TSignalProbe() : TGLUpdateAbleObject(nullptr) {}
    void LibMaterialChanged(TGLAbstractLibMaterial* sender) override { SignalChange(sender); }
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
