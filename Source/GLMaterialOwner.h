// What materials, their colours and textures tell whatever owns them, so that they need
// not know the owner's class: a scene object rebuilds or redraws, a library material
// passes the news on to the materials that use it.
#pragma once

namespace vornek {

class TObject;

// The side of an object that owns materials and hears when one of them changes: scene
// objects rebuild or redraw, library materials pass the news on.
class TGLMaterialOwner {
public:
    virtual ~TGLMaterialOwner() = default;

    // A setting of the owned material changed; sender is the material.
    virtual void MaterialChanged(TObject* sender) = 0;
    // The material's texture mapping changed: display lists that set it up are stale.
    virtual void MaterialTexMapChanged() = 0;
    // An owned colour changed.
    virtual void MaterialColorChanged() {}
};

} // namespace vornek
