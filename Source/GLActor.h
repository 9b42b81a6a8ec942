// Animated meshes: the actor scene object, which poses its skeleton and morph targets from
// key frames or from keyed animation channels as the cadencer's progress advances it, the named
// frame ranges it plays, the playhead that loops, plays once or bounces, and the controller that
// blends a second animation over the one playing.
//
// Two ways of animating, which an importer may mix:
//  - Frame animation: the skeleton's key frames (or, for an actor without them, one frame per
//    morph target: frame i is target i at weight 1) are played from StartFrame to EndFrame, Interval milliseconds per frame, with
//    linear interpolation (quaternion slerp for rotations) between neighbours.
//  - Keyed animation (what a glTF file holds): a TActorKeyedAnimation is a list of channels,
//    each one bone's translation, rotation or scale, or one morphable mesh object's weights,
//    sampled at key times in seconds with step, linear or cubic-spline interpolation. Add one
//    with KeyedAnimations().push_back and play it with SwitchToKeyedAnimation; bones a channel
//    does not drive keep their pose of the skeleton's frame 0 (the rest pose).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/PersistentClasses.h"
#include "GLVectorFileObjects.h"

namespace vornek {

class TGLAnimationControler;
class TSkeletonFrame;

// How the playhead moves once started: not at all, to the end and stop, from the end back to
// the start, or back and forth (starting forwards or backwards).
enum TActorAnimationMode : uint8_t { aamNone, aamPlayOnce, aamLoop, aamBounceForward, aamBounceBackward };

// Whether the pose between two frames is interpolated or the earlier frame is shown.
enum TActorFrameInterpolation : uint8_t { afpNone, afpLinear };

// A position along an animation of a given length that advances, wraps or reflects by mode.
struct TAnimationPlayhead {
    // 0 .. the length.
    double Position = 0;
    // +1 forwards, -1 backwards.
    int Direction = 1;

    // What an Advance did besides moving.
    struct TOutcome {
        bool ReachedEnd = false;
        bool ReachedStart = false;
    };
    // Moves by amount (in the animation's unit) in the current direction. loopLength is the
    // period of aamLoop (the last key wraps to the first); length bounds the other modes.
    TOutcome Advance(double amount, double length, double loopLength, TActorAnimationMode mode);
};

// A named range of key frames.
struct TActorAnimation {
    std::string Name;
    int StartFrame = 0;
    int EndFrame = 0;
};

// What a keyed channel animates.
enum TAnimationChannelPath : uint8_t { acpTranslation, acpRotation, acpScale, acpWeights };
// How a channel's value is found between keys. Cubic-spline channels store, per key, the in
// tangent, the value and the out tangent (each Components() floats), as glTF does.
enum TAnimationInterpolation : uint8_t { aiStep, aiLinear, aiCubicSpline };

// One sampled property: Target is a bone index (translation, rotation, scale) or a mesh-object
// index (weights). Times are seconds, ascending; Values hold Components() floats per key (times
// three for cubic splines). Rotations are quaternions x, y, z, w.
struct TAnimationChannel {
    int32_t Target = 0;
    TAnimationChannelPath Path = acpTranslation;
    TAnimationInterpolation Interpolation = aiLinear;
    std::vector<float> Times;
    std::vector<float> Values;
    // For weights: how many morph targets each key gives a weight to.
    int32_t WeightCount = 0;

    // Floats per key value: 3, 4, or WeightCount.
    int Components() const;
    // Whether Values holds what Times needs and the times are finite and ascending (an
    // importer should check before adding; other channels are not played).
    bool IsConsistent() const;
    // The value at time, written into out (Components() floats): held before the first key and
    // after the last.
    void Sample(double time, float* out) const;
};

// A named set of channels played together; its duration is its last key time.
struct TActorKeyedAnimation {
    std::string Name;
    std::vector<TAnimationChannel> Channels;

    double Duration() const;
};

// The animated mesh: a base mesh whose skeleton and morphable mesh objects are posed from
// the animation playing, advanced by the cadencer's progress. Owns its animation lists; the
// controllers attached to it are not owned (each detaches itself when destroyed).
class TGLActor : public TGLBaseMesh {
public:
    explicit TGLActor(TComponent* owner);
    ~TGLActor() override;

    // From another actor: the playing settings, the playhead and the animation lists; then
    // the base mesh part (mesh objects and skeleton). Controlers stay with their actor.
    void Assign(const TPersistent* source) override;
    // Also names this actor as the file's Actor, so that its reader fills the skeleton,
    // skins, morph targets and keyed animations.
    void PrepareVectorFile(TVectorFile& file) override;

    int StartFrame() const { return startFrame_; }
    void SetStartFrame(int value);
    int EndFrame() const { return endFrame_; }
    void SetEndFrame(int value);
    // The key frame the pose is at, and how far (0 .. 1) towards the next one (frame
    // animation). Setting it returns from a keyed animation to the frames and poses the mesh.
    int CurrentFrame() const;
    void SetCurrentFrame(int value);
    float CurrentFrameDelta() const;
    TActorFrameInterpolation FrameInterpolation() const { return frameInterpolation_; }
    void SetFrameInterpolation(TActorFrameInterpolation value) { frameInterpolation_ = value; }
    TActorAnimationMode AnimationMode() const { return animationMode_; }
    void SetAnimationMode(TActorAnimationMode value);
    // Milliseconds per key frame; at least 1.
    int Interval() const { return interval_; }
    void SetInterval(int value) { interval_ = value < 1 ? 1 : value; }
    // The key frames there are: the skeleton's, or the most morph targets a morphable mesh
    // object has.
    int FrameCount() const;

    std::vector<TActorAnimation>& Animations() { return animations_; }
    const std::vector<TActorAnimation>& Animations() const { return animations_; }
    // The frame range of that name (letter case ignored), or none.
    const TActorAnimation* AnimationByName(const std::string& name) const;
    // Plays the named range from its start; false (and nothing changes) for an unknown name.
    bool SwitchToAnimation(const std::string& name);
    std::vector<TActorKeyedAnimation>& KeyedAnimations() { return keyedAnimations_; }
    const std::vector<TActorKeyedAnimation>& KeyedAnimations() const { return keyedAnimations_; }
    // Plays keyed animation index from time 0; -1 returns to frame animation.
    void SwitchToKeyedAnimation(int index);
    int CurrentKeyedAnimation() const { return keyedAnimation_; }
    // Seconds into the keyed animation playing.
    double AnimationTime() const;
    void SetAnimationTime(double seconds);

    // Advances the playhead by deltaTime seconds and poses the mesh; fires the events.
    void DoProgress(const TProgressInfo& info);
    void ProgressStep(const TProgressInfo& info) override;
    // One key frame forwards or backwards by the animation mode.
    void NextFrame(int count = 1);
    void PrevFrame(int count = 1);
    // Computes the pose of the playhead (and of the controllers) and writes it into the mesh
    // objects' vertices.
    void BuildPose();

    // The mesh, then, with OverlaySkeleton, the bones of the current pose as lines from each
    // parent to its child over everything (not lit, no depth test), then the children.
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

    // The controllers blending over this actor, in the order they attached.
    const std::vector<TGLAnimationControler*>& Controlers() const { return controlers_; }

    TNotifyEvent OnFrameChanged;
    TNotifyEvent OnEndFrameReached;
    TNotifyEvent OnStartFrameReached;

private:
    friend class TGLAnimationControler;

    // The skeleton pose of a frame-range position (frames from StartFrame), into pose.
    void FramePose(const TActorAnimation& range, const TAnimationPlayhead& playhead, TSkeletonFrame& pose,
                   std::vector<std::vector<float>>& morphWeights) const;
    // The pose of keyed animation index at time.
    void KeyedPose(int index, double time, TSkeletonFrame& pose, std::vector<std::vector<float>>& morphWeights) const;
    void Advance(double frames);
    void DrawSkeleton(TRenderContextInfo& rci) const;
    TActorAnimation PlayingRange() const;
    double PlayingLength(bool loop) const;

    int startFrame_ = 0;
    int endFrame_ = 0;
    TActorFrameInterpolation frameInterpolation_ = afpLinear;
    TActorAnimationMode animationMode_ = aamNone;
    int interval_ = 100;
    TAnimationPlayhead playhead_;
    int keyedAnimation_ = -1;
    std::vector<TActorAnimation> animations_;
    std::vector<TActorKeyedAnimation> keyedAnimations_;
    std::vector<TGLAnimationControler*> controlers_;
};

// Blends a second animation of an actor (a frame range by name, or a keyed animation by
// index) over the one the actor plays, by Ratio (0: not at all, 1: only the second). Keeps its
// own playhead, advanced with the actor's. The actor is a reference cleared when either goes.
class TGLAnimationControler : public TPersistentObject {
public:
    TGLAnimationControler() = default;
    ~TGLAnimationControler() override;

    TGLActor* Actor() const { return actor_; }
    void SetActor(TGLActor* value);
    const std::string& AnimationName() const { return animationName_; }
    void SetAnimationName(const std::string& value);
    // -1 for a frame range named by AnimationName.
    int KeyedAnimation() const { return keyedAnimation_; }
    void SetKeyedAnimation(int value);
    float Ratio() const { return ratio_; }
    void SetRatio(float value) { ratio_ = value; }
    const TAnimationPlayhead& Playhead() const { return playhead_; }

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    friend class TGLActor;

    TGLActor* actor_ = nullptr;
    std::string animationName_;
    int keyedAnimation_ = -1;
    float ratio_ = 0;
    TAnimationPlayhead playhead_;
};

} // namespace vornek
