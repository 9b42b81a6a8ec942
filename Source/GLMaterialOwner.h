// What materials, their colours and textures tell whatever owns them, and what library
// materials tell the objects that use them, so that none of them needs to know the other
// side's class: a scene object rebuilds or redraws, a material drops its library
// indirection, a library material passes the news on to the materials that use it.
#pragma once

namespace vornek {

class TObject;
class TGLTexture;
class TGLAbstractLibMaterial;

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

// The side of an object that owns a texture and wants more than the plain change signal:
// a material hears of textures switched on or off and of a change between geometry and
// generated coordinates; an extra texture unit passes every change to its material.
// Every operation does nothing unless overridden.
class TGLTextureOwner {
public:
    virtual ~TGLTextureOwner() = default;

    // A setting or the image of the texture changed, before the texture's own signal
    // travels up its owner chain.
    virtual void TextureChanged(TGLTexture* sender) { (void)sender; }
    // The texture was switched on or off.
    virtual void TextureSwitched(TGLTexture* sender) { (void)sender; }
    // MappingMode moved from tmmUser to a generated mode or back.
    virtual void TextureCoordinateSourceChanged(TGLTexture* sender) { (void)sender; }
};

// The owner of a material's extra texture units (the material): hears of every change of
// a unit or of the set of units, and of a unit's texture switched on or off.
class TGLTextureUnitsOwner {
public:
    virtual ~TGLTextureUnitsOwner() = default;

    // A unit, its texture or the set of units changed; sender is the unit or the units.
    virtual void TextureUnitsChanged(TObject* sender) = 0;
    // The texture of a unit was switched on or off.
    virtual void TextureUnitSwitched() = 0;
};

// An object that depends on a library material and hears what happens to it. Materials,
// library materials (through a second texture) and any other object that registers with
// AddUser implement it; the library material holds them without owning them.
class ILibMaterialUser {
public:
    virtual ~ILibMaterialUser() = default;

    // A setting of the library material (or of one it depends on) changed.
    virtual void LibMaterialChanged(TGLAbstractLibMaterial* sender) = 0;
    // The library material's texture mapping changed; by default a plain change.
    virtual void LibMaterialTexMapChanged(TGLAbstractLibMaterial* sender) { LibMaterialChanged(sender); }
    // The library material is being destroyed; the user must forget it. It is no longer
    // listed when this is called.
    virtual void LibMaterialDestroyed(TGLAbstractLibMaterial* sender) { (void)sender; }
};

} // namespace vornek
