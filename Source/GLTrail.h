// Trails: the recent path of another object, drawn as a line or a ribbon that fades out
// towards its oldest end.
#pragma once

#include <cstdint>
#include <deque>

#include "Base/VectorTypes.h"
#include "GLScene.h"

namespace vornek {

// How a trail is drawn: a line through its marks, or a camera-facing ribbon along them.
enum TGLTrailStyle : uint8_t { tsLine, tsRibbon };

// One recorded position of the followed object, in world coordinates, with the progress
// time at which it was taken.
struct TGLTrailMark {
    TAffineVector position{};
    double time = 0;
};

// Follows TrailObject (a reference, not owned, cleared when that object is destroyed, which
// leaves the marks to expire): at
// every progress step it records the object's absolute position when it has moved at least
// MinDistance since the last mark, then drops marks beyond MaxCount (0: no limit) and marks
// older than Lifespan seconds (0: no limit). It owns its marks. Drawn in world coordinates
// whatever its own frame, unlit, blended and without depth writes, from HeadColor at the
// newest mark to TailColor at the oldest; a ribbon is Width wide and faces the camera.
class TGLTrail : public TGLBaseSceneObject {
public:
    explicit TGLTrail(TComponent* owner);
    ~TGLTrail() override;

    TGLBaseSceneObject* TrailObject() const { return trailObject_; }
    // Changing the followed object clears the marks.
    void SetTrailObject(TGLBaseSceneObject* value);
    int MaxCount() const { return maxCount_; }
    void SetMaxCount(int value);
    double Lifespan() const { return lifespan_; }
    void SetLifespan(double value);
    float MinDistance() const { return minDistance_; }
    void SetMinDistance(float value);
    TGLTrailStyle TrailStyle() const { return trailStyle_; }
    void SetTrailStyle(TGLTrailStyle value);
    float Width() const { return width_; }
    void SetWidth(float value);
    const TVector& HeadColor() const { return headColor_; }
    void SetHeadColor(const TVector& value);
    const TVector& TailColor() const { return tailColor_; }
    void SetTailColor(const TVector& value);

    // Oldest first.
    const std::deque<TGLTrailMark>& Marks() const { return marks_; }
    void ClearMarks();

    bool Blended() const override { return true; }
    // Children, then the marks: record, then expire by count and by age.
    void ProgressStep(const TProgressInfo& info) override;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Drops marks beyond the count limit and older than the lifespan at time now.
    void Expire(double now);
    // Colour of mark i of n (0 is the oldest).
    TVector MarkColor(size_t i, size_t n) const;
    void DrawLine() const;
    void DrawRibbon(const TRenderContextInfo& rci) const;

    TGLBaseSceneObject* trailObject_ = nullptr;
    std::deque<TGLTrailMark> marks_;
    int maxCount_ = 100;
    double lifespan_ = 0;
    float minDistance_ = 0;
    TGLTrailStyle trailStyle_ = tsLine;
    float width_ = 0.1f;
    TVector headColor_{1, 1, 1, 1};
    TVector tailColor_{1, 1, 1, 0};
};

} // namespace vornek
