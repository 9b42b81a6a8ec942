// The record handed down the object tree for one render pass. The buffer that renders fills
// it and hands it to the scene's pass; objects may change a few fields for their own
// rendering and restore them.
#pragma once

#include <cstdint>

#include "Base/VectorTypes.h"
#include "GLMisc.h"

namespace vornek {

class TGLRenderTarget;
class TGLScene;
class TGLSceneBuffer;
class TGLMaterialLibrary;
class TGLStateCache;

// What a render pass knows of the view for culling: the eye, the view direction, the
// view's radius, the far clipping distance and the frustum's planes.
struct TRenderContextClippingInfo {
    TVector Origin{};
    TVector ClipDirection{};
    float ViewportRadius = 0;
    float FarClipDistance = 0;
    TFrustumPlanes Frustum{};
};

// What a pass over the scene is for: a frame to show, or picking by selection names.
enum TDrawState : uint8_t { dsRendering, dsPicking };

// The state of one render pass that every object's render is handed: the scene and
// buffer, the camera, the viewport, the OpenGL state cache, the material libraries and
// the sorting and culling in force.
struct TRenderContextInfo {
    TGLScene* Scene = nullptr;
    TGLSceneBuffer* Buffer = nullptr;
    TVector CameraPosition{};
    TVector CameraDirection{};
    TVector CameraUp{};
    // The buffer's model-view matrix (top of its model-view stack); not owned.
    TMatrix* ModelViewMatrix = nullptr;
    int32_t ViewportWidth = 0;
    int32_t ViewportHeight = 0;
    int32_t RenderDPI = 0;
    TGLMaterialLibrary* MaterialLibrary = nullptr;
    TGLMaterialLibrary* LightmapLibrary = nullptr;
    int32_t FogDisabledCount = 0;
    int32_t LightingDisabledCount = 0;
    TDrawState DrawState = dsRendering;
    TGLObjectsSorting ObjectsSorting = osInherited;
    TGLVisibilityCulling VisibilityCulling = vcInherited;
    TGLStateCache* StateCache = nullptr;
    TRenderContextClippingInfo ClipInfo{};
    TVector AmbientColor{};
    bool BufferFaceCulling = false;
    bool InsideProxy = false;
    bool IgnoreMaterials = false;
    bool IgnoreBlending = false;
    bool Amalgamating = false;
    // The same buffer as the scene module knows it: what the pass asks of the buffer
    // beyond this record.
    TGLRenderTarget* Target = nullptr;
};

// The absolute matrix of the light in the first slot of rci's scene, for modules that draw
// with it without knowing the scene (the light-following cube map); false without a scene
// or such a light. Kept with the scene's light table.
bool FirstLightMatrix(const TRenderContextInfo& rci, TMatrix& matrix);

} // namespace vornek
