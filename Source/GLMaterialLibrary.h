// Named materials that many objects share: the library material (a material with a
// texture-coordinate transform, an optional second texture borrowed from another library
// material and an optional shader), the collection that holds them, and the library
// component with its texture search paths and its binary file form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLMaterial.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "GLTexture.h"
#include "Framework/Classes.h"

namespace vornek {

class TBinaryReader;
class TBinaryWriter;
class TGraphic;
class TGLLibMaterials;
class TGLMaterialLibrary;

// The lookup key of a name: its length, then h := 2·h + code of each character in turn,
// wrapping at 32 bits.
int32_t LibMaterialNameHash(const std::string& name);

// A named material of a library. Objects use it through their material's LibMaterialName
// or by bracketing their drawing with Apply and Unapply. Owns its material and the two
// texture-transform coordinates; the shader and the second-texture material are not owned.
class TGLLibMaterial : public TGLAbstractLibMaterial {
public:
    // Outside any library.
    TGLLibMaterial() : TGLLibMaterial(nullptr) {}
    // An item of materials, which made it (and names it "LibMaterial", made unique).
    explicit TGLLibMaterial(TGLLibMaterials* materials);
    // Leaves the shader and the second-texture material, and detaches every user: materials
    // fall back to their own settings, library materials lose their Texture2Name.
    ~TGLLibMaterial() override;

    // From another library material: name (made unique), material, texture offset and
    // scale, Texture2Name, shader and tag.
    void Assign(const TPersistent* source) override;
    std::string DisplayName() const override { return name_; }

    void Apply(TRenderContextInfo& rci) override;
    // True while the shader asks for another pass; the material then stays applied.
    bool Unapply(TRenderContextInfo& rci) override;
    void PrepareTextures();
    // The material's textures and the texture this one borrows for its second unit.
    void DiscardHandles();
    // After streaming: the texture matrix, then the material's own step.
    void Loaded();
    // The library material this one borrows its second texture from is going away:
    // Texture2Name is cleared.
    void LibMaterialDestroyed(TGLAbstractLibMaterial* sender) override;

    const std::string& Name() const { return name_; }
    // Made unique within the collection, except while the library is being loaded.
    void SetName(const std::string& value);
    int32_t NameHash() const { return nameHash_; }

    // The owned material takes the value's settings. Its texture asks this library material
    // for file names (DoOnTextureNeeded); that request is set up again here, since the
    // assignment may replace the texture.
    void SetMaterial(const TGLMaterial* value);

    // Changing either, also through the coordinates themselves, recomputes the texture
    // matrix and signals the users.
    TGLCoordinates* TextureOffset() const { return textureOffset_.get(); }
    void SetTextureOffset(const TGLCoordinates* value);
    TGLCoordinates* TextureScale() const { return textureScale_.get(); }
    void SetTextureScale(const TGLCoordinates* value);
    bool TextureMatrixIsIdentity() const { return textureMatrixIsIdentity_; }
    // Scale on the diagonal, offset in row 3; the identity while TextureMatrixIsIdentity.
    const TMatrix& TextureMatrix() const { return textureMatrix_; }
    // The texture matrix, or none while it is the identity.
    const TMatrix* TextureMatrixOrNone() const { return textureMatrixIsIdentity_ ? nullptr : &textureMatrix_; }

    // Name of the library material whose texture goes on texture unit 1. It is looked up
    // at the first Apply; a name that is not found is cleared then.
    const std::string& Texture2Name() const { return texture2Name_; }
    void SetTexture2Name(const std::string& value);
    // The library material found for Texture2Name, or none before the first Apply.
    TGLLibMaterial* LibMatTexture2() const { return libMatTexture2_; }

    int32_t Tag() const { return tag_; }
    void SetTag(int32_t value) { tag_ = value; }

    // The collection and the library this library material belongs to, or none.
    TGLLibMaterials* LibMaterials() const { return materials_; }
    TGLMaterialLibrary* MaterialLibrary() const;

    // Where the material's texture asks for a file: the library's OnTextureNeeded may change
    // the name, then a relative name is looked for along the library's texture paths.
    void DoOnTextureNeeded(TObject* Sender, std::string& textureFileName);

private:
    void CalculateTextureMatrix();
    void HookTextureRequests();
    // Leaves the second-texture material's users and forgets it.
    void ForgetLibMatTexture2();
    // The material's texture when it exists and is enabled.
    static TGLTexture* EnabledTexture(TGLMaterial* material);

    // Not owned: the collection that made this item, or none.
    TGLLibMaterials* materials_;
    std::string name_;
    int32_t nameHash_ = 0;
    std::unique_ptr<TGLCoordinates> textureOffset_;
    std::unique_ptr<TGLCoordinates> textureScale_;
    bool textureMatrixIsIdentity_ = true;
    TMatrix textureMatrix_;
    std::string texture2Name_;
    TGLLibMaterial* libMatTexture2_ = nullptr;
    int32_t tag_ = 0;
    // What the last Apply changed, so that Unapply undoes exactly that.
    bool appliedTextureMatrix_ = false;
    bool appliedTexture2_ = false;
};

// The library materials of one library, owned, in order.
class TGLLibMaterials : public TOwnedCollection {
public:
    explicit TGLLibMaterials(TGLMaterialLibrary* owner);

    TGLLibMaterial* Add();
    TGLLibMaterial* Items(int index) const;
    TGLMaterialLibrary* MaterialLibrary() const;

    // The first item whose name equals name exactly (case-sensitive), or none.
    TGLLibMaterial* GetLibMaterialByName(const std::string& name) const;
    // nameRoot when no item has it, else the first free of nameRoot1, nameRoot2, …
    std::string MakeUniqueName(const std::string& nameRoot) const;

    void Loaded();
    void DiscardHandles();
    void PrepareTextures();
};

// A component holding named materials so that many objects can share one by name. Owns the
// library materials; materials that refer to the library lose it when it is destroyed.
class TGLMaterialLibrary : public TGLAbstractMaterialLibrary {
public:
    explicit TGLMaterialLibrary(TComponent* owner);
    ~TGLMaterialLibrary() override;

    TGLLibMaterial* FindLibMaterial(const std::string& name) const override;
    // A new library material named name (made unique) whose texture is enabled, modulates,
    // filters with mipmaps and holds a copy of bitmap.
    TGLLibMaterial* AddTextureMaterial(const std::string& name, const TGraphic* bitmap);
    void DiscardHandles();
    void Loaded() override;

    TGLLibMaterials* Materials() const { return materials_.get(); }
    // The collection takes copies of the value's library materials.
    void SetMaterials(const TGLLibMaterials* value);

    // Directories searched for texture files, separated by ";".
    const std::string& TexturePaths() const { return texturePaths_; }
    // Splits the value into trimmed, non-empty directories, each ending with a path
    // delimiter.
    void SetTexturePaths(const std::string& value);
    const std::vector<std::string>& TexturePathList() const { return texturePathList_; }

    // Lets the application supply or change the name of a texture file before it is read.
    TTextureNeededEvent OnTextureNeeded;

    // The library's binary form, version 2.
    void WriteBinary(TBinaryWriter& writer) const;
    // Reads versions 0 to 2. Data that does not fit (a truncated stream, a tag of the wrong
    // kind, a length or count beyond the bytes left, a value outside its range) raises
    // EReadError; an unknown version raises EFilerException before anything changes.
    void ReadBinary(TBinaryReader& reader);
    void SaveBinary(TStream& stream) const;
    void LoadBinary(TStream& stream);

private:
    std::unique_ptr<TGLLibMaterials> materials_;
    std::string texturePaths_;
    std::vector<std::string> texturePathList_;
};

} // namespace vornek
