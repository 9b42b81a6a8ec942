/*
 * Animates a mesh by turning elapsed time into playhead positions, positions into skeleton poses
 * and morph weights, and those into moved vertices. DoProgress moves the playheads of the attached
 * controlers and then the actor's own, and BuildPose computes the pose afresh: the actor's
 * animation first, then each controler's blended over it in list order. The sign of
 * keyedAnimation_ sets the unit of a position: frames from the start of the range when negative,
 * seconds otherwise. Actor and controlers point at each other, and SetActor and the two
 * destructors keep both ends in step.
 */
#include "GLActor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <GL/gl.h>

#include "Base/VectorGeometry.h"
#include "GLSkeleton.h"
#include "GLState.h"

namespace vornek {

namespace {

// The value itself does not matter; initialising it runs the registrations at start-up.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLActor>("TGLActor");
    RegisterPersistentClass<TGLAnimationControler>("TGLAnimationControler");
    return true;
}();

bool SameName(const std::string& a, const std::string& b)
{
    // The characters are taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Morph weights per mesh object; an empty entry leaves that mesh object's weights alone.
using TMorphWeights = std::vector<std::vector<float>>;

// a blended towards b by t; an entry only one side gives is taken from that side's mesh.
void BlendWeights(TMorphWeights& a, const TMorphWeights& b, float t, const TMeshObjectList& meshes)
{
    // Entries pair up by mesh object index. With a = {1}, b = {0, 1} and t = 0.25 the result is
    // {0.75, 0.25}: the shorter list counts as zero past its end.
    for (size_t m = 0; m < a.size() && m < b.size(); ++m) {
        if (b[m].empty())
            continue;
        // Without weights of its own, a starts from those the mesh has now, so the blend moves
        // away from its present shape.
        if (a[m].empty())
            a[m] = meshes.Items(static_cast<int>(m))->CurrentMorphWeights();
        a[m].resize(std::max(a[m].size(), b[m].size()), 0.0f);
        for (size_t k = 0; k < a[m].size(); ++k)
            a[m][k] += ((k < b[m].size() ? b[m][k] : 0.0f) - a[m][k]) * t;
    }
}

// The cubic Hermite basis of glTF's cubic-spline sampler.
float Hermite(float p0, float m0, float p1, float m1, float t, float span)
{
    // Tangents are per unit of time, so they are scaled by span, while t runs from 0 to 1 between
    // the keys. At t = 0 the result is p0, at t = 1 it is p1.
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * span * m0 + (-2 * t3 + 3 * t2) * p1 +
           (t3 - t2) * span * m1;
}

} // namespace

// TAnimationPlayhead

TAnimationPlayhead::TOutcome TAnimationPlayhead::Advance(double amount, double length, double loopLength,
                                                         TActorAnimationMode mode)
{
    // Play-once and bounce run against length, the loop against loopLength. The outcome only
    // reports which ends this step reached; raising events is left to the caller.
    TOutcome outcome;
    switch (mode) {
    case aamNone:
        break;
    case aamPlayOnce: {
        // The inner max keeps the upper bound from falling below the lower one, which clamp
        // requires.
        const double target = std::clamp(Position + amount * Direction, 0.0, std::max(length, 0.0));
        // The old position is compared too, so an end is reported on the step that arrives there
        // and not again while the playhead rests on it.
        outcome.ReachedEnd = Position < length && target >= length;
        outcome.ReachedStart = Position > 0 && target <= 0;
        Position = target;
        break;
    }
    case aamLoop: {
        // Written as a negation so that a length that is not a number also ends here, before the
        // division below.
        if (!(loopLength > 0)) {
            Position = 0;
            break;
        }
        const double target = Position + amount * Direction;
        outcome.ReachedEnd = target >= loopLength;
        outcome.ReachedStart = target < 0;
        // Rounding down wraps both ways: with loopLength 10, position 1 and a step of -3, the
        // target -2 becomes 8 and ReachedStart is set.
        Position = target - std::floor(target / loopLength) * loopLength;
        break;
    }
    case aamBounceForward:
    case aamBounceBackward: {
        if (!(length > 0)) {
            Position = 0;
            break;
        }
        // The phase runs over one back-and-forth period: 0 .. length forwards, length .. 2 length
        // backwards; the ends are crossed where it passes length or a multiple of the period.
        const double period = 2 * length;
        const double phase = Direction > 0 ? Position : period - Position;
        // Direction is already part of the phase, so amount is added as it is. With length 10,
        // position 8 going forwards and amount 5, the phase goes from 8 to 13: the end is crossed,
        // the position becomes 7 and the direction -1.
        const double target = phase + amount;
        outcome.ReachedEnd = std::floor((target - length) / period) != std::floor((phase - length) / period);
        outcome.ReachedStart = std::floor(target / period) != std::floor(phase / period);
        const double wrapped = target - std::floor(target / period) * period;
        Direction = wrapped < length ? 1 : -1;
        Position = wrapped < length ? wrapped : period - wrapped;
        break;
    }
    }
    return outcome;
}

// TAnimationChannel

int TAnimationChannel::Components() const
{
    switch (Path) {
    case acpRotation:
        return 4;
    case acpWeights:
        return WeightCount;
    default:
        return 3;
    }
}

bool TAnimationChannel::IsConsistent() const
{
    // A cubic-spline key stores an in tangent, the value and an out tangent, each with
    // Components() numbers, hence the factor 3.
    const size_t perKey = static_cast<size_t>(Components()) * (Interpolation == aiCubicSpline ? 3 : 1);
    // Sample relies on all of these: at least one key to read, a value for every key, and ordered
    // times for its binary search.
    return Components() > 0 && !Times.empty() && Values.size() == Times.size() * perKey &&
           std::all_of(Times.begin(), Times.end(), [](float t) { return std::isfinite(t); }) &&
           std::is_sorted(Times.begin(), Times.end());
}

// out must have room for Components() numbers. Times outside the keys hold the first or last
// value, and an inconsistent channel gives zeros.
void TAnimationChannel::Sample(double time, float* out) const
{
    const int n = Components();
    if (!IsConsistent()) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const bool cubic = Interpolation == aiCubicSpline;
    const size_t stride = static_cast<size_t>(n) * (cubic ? 3 : 1);
    // The value of key k starts after its in tangent in cubic channels.
    auto value = [&](size_t k) { return Values.data() + k * stride + (cubic ? n : 0); };
    const size_t last = Times.size() - 1;
    // A time that is not a number counts as before the first key.
    if (!(time > Times.front()) || last == 0) {
        std::copy(value(0), value(0) + n, out);
        return;
    }
    if (time >= Times[last]) {
        std::copy(value(last), value(last) + n, out);
        return;
    }
    // upper_bound finds the first key later than time, so k is the last key not later. Times 0, 1,
    // 1, 2 at time 1 give k = 2, the second of the equal keys. The returns above guarantee that
    // key k + 1 exists.
    const size_t k = static_cast<size_t>(std::upper_bound(Times.begin(), Times.end(), time) - Times.begin()) - 1;
    const float span = Times[k + 1] - Times[k];
    const float t = span > 0 ? static_cast<float>((time - Times[k]) / span) : 0.0f;
    const float* a = value(k);
    const float* b = value(k + 1);
    switch (Interpolation) {
    case aiStep:
        std::copy(a, a + n, out);
        return;
    case aiLinear:
        if (Path == acpRotation) {
            // Keys hold the three imaginary parts first and the real part last, and out gets the
            // same order.
            const TQuaternion q = QuatSlerp({{a[0], a[1], a[2]}, a[3]}, {{b[0], b[1], b[2]}, b[3]}, t);
            out[0] = q.ImagPart[0], out[1] = q.ImagPart[1], out[2] = q.ImagPart[2], out[3] = q.RealPart;
            return;
        }
        for (int i = 0; i < n; ++i)
            out[i] = a[i] + (b[i] - a[i]) * t;
        return;
    case aiCubicSpline: {
        // The curve leaves key k along the out tangent behind its value and enters key k + 1 along
        // the in tangent before that key's value.
        const float* outTangent = a + n;
        const float* inTangent = b - n;
        for (int i = 0; i < n; ++i)
            out[i] = Hermite(a[i], outTangent[i], b[i], inTangent[i], t, span);
        if (Path == acpRotation) {
            // Blending the components one by one does not keep a quaternion at unit length, which
            // a rotation needs. A zero result is left alone rather than divided by.
            const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
            if (length > 0)
                for (int i = 0; i < 4; ++i)
                    out[i] /= length;
        }
        return;
    }
    }
}

double TActorKeyedAnimation::Duration() const
{
    double duration = 0;
    // The last key counts as a channel's latest, which holds for sorted times. Channels that end
    // earlier keep their last value until the longest one is done.
    for (const auto& channel : Channels)
        if (!channel.Times.empty())
            duration = std::max(duration, static_cast<double>(channel.Times.back()));
    return duration;
}

// TGLActor

TGLActor::TGLActor(TComponent* owner) : TGLBaseMesh(owner) {}

TGLActor::~TGLActor()
{
    // Only the pointers are cleared: going through SetActor would remove entries from the list
    // this loop is walking.
    for (TGLAnimationControler* controler : controlers_)
        controler->actor_ = nullptr;
}

void TGLActor::Assign(const TPersistent* source)
{
    // The list of controlers is not copied, since a controler is attached to one actor at a time.
    // A source of another class still goes to the base class below.
    if (const auto* src = dynamic_cast<const TGLActor*>(source)) {
        startFrame_ = src->startFrame_;
        endFrame_ = src->endFrame_;
        frameInterpolation_ = src->frameInterpolation_;
        animationMode_ = src->animationMode_;
        interval_ = src->interval_;
        playhead_ = src->playhead_;
        keyedAnimation_ = src->keyedAnimation_;
        animations_ = src->animations_;
        keyedAnimations_ = src->keyedAnimations_;
    }
    TGLBaseMesh::Assign(source);
}

void TGLActor::PrepareVectorFile(TVectorFile& file)
{
    TGLBaseMesh::PrepareVectorFile(file);
    file.SetActor(this);
}

void TGLActor::SetStartFrame(int value)
{
    // A start beyond the end pushes the end along: range 0 to 10 with start 15 becomes 15 to 15.
    // SetEndFrame never moves the start; it stops there instead.
    startFrame_ = std::max(value, 0);
    endFrame_ = std::max(endFrame_, startFrame_);
    // The position counts from the start of the range, so it is fitted to the new length whenever
    // the range changes.
    playhead_.Position = std::clamp(playhead_.Position, 0.0, PlayingLength(animationMode_ == aamLoop));
}

void TGLActor::SetEndFrame(int value)
{
    endFrame_ = std::max(value, startFrame_);
    playhead_.Position = std::clamp(playhead_.Position, 0.0, PlayingLength(animationMode_ == aamLoop));
}

int TGLActor::CurrentFrame() const { return PlayingRange().StartFrame + static_cast<int>(playhead_.Position); }

void TGLActor::SetCurrentFrame(int value)
{
    // Choosing a frame leaves keyed playback, because from here on the position has to count
    // frames.
    keyedAnimation_ = -1;
    const TActorAnimation range = PlayingRange();
    // value is an absolute frame number, the position a relative one: in a range of 10 to 20,
    // frame 13 is stored as 3.
    playhead_.Position = std::clamp(value, range.StartFrame, range.EndFrame) - range.StartFrame;
    BuildPose();
}

float TGLActor::CurrentFrameDelta() const
{
    return static_cast<float>(playhead_.Position - std::floor(playhead_.Position));
}

void TGLActor::SetAnimationMode(TActorAnimationMode value)
{
    animationMode_ = value;
    // Every other mode starts forwards, so a direction left over from a bounce does not carry into
    // the new mode.
    playhead_.Direction = value == aamBounceBackward ? -1 : 1;
}

int TGLActor::FrameCount() const
{
    // Skeleton frames take precedence. Without them a frame is a morph target, and the mesh object
    // with the most targets sets the count.
    int count = Skeleton()->Frames()->Count();
    if (count > 0)
        return count;
    for (int m = 0; m < MeshObjects()->Count(); ++m)
        count = std::max(count, MeshObjects()->Items(m)->MorphTargetCount());
    return count;
}

const TActorAnimation* TGLActor::AnimationByName(const std::string& name) const
{
    // The first of several equal names wins, ignoring case. The pointer leads into animations_ and
    // is valid only until that list changes.
    for (const auto& animation : animations_)
        if (SameName(animation.Name, name))
            return &animation;
    return nullptr;
}

bool TGLActor::SwitchToAnimation(const std::string& name)
{
    const TActorAnimation* animation = AnimationByName(name);
    if (!animation)
        return false;
    // The range is copied from the animation, so later changes to its entry do not affect
    // playback. An end before the start is raised to the start.
    keyedAnimation_ = -1;
    startFrame_ = animation->StartFrame;
    endFrame_ = std::max(animation->EndFrame, animation->StartFrame);
    playhead_.Position = 0;
    BuildPose();
    return true;
}

void TGLActor::SwitchToKeyedAnimation(int index)
{
    // An index outside the list returns the actor to its frame range, so a keyedAnimation_ set
    // here is either -1 or valid for the current list.
    keyedAnimation_ = index >= 0 && index < static_cast<int>(keyedAnimations_.size()) ? index : -1;
    playhead_.Position = 0;
    BuildPose();
}

double TGLActor::AnimationTime() const { return keyedAnimation_ >= 0 ? playhead_.Position : 0.0; }

void TGLActor::SetAnimationTime(double seconds)
{
    if (keyedAnimation_ < 0)
        return;
    playhead_.Position = std::clamp(seconds, 0.0, PlayingLength(false));
    BuildPose();
}

TActorAnimation TGLActor::PlayingRange() const
{
    // Without any frames last is 0, giving the range 0 to 0. The stored frames are not changed:
    // start 5 and end 30 play as 5 to 19 while there are 20 frames.
    const int last = std::max(FrameCount() - 1, 0);
    TActorAnimation range;
    range.StartFrame = std::min(startFrame_, last);
    range.EndFrame = std::clamp(endFrame_, range.StartFrame, last);
    return range;
}

double TGLActor::PlayingLength(bool loop) const
{
    // Keyed animations are measured in seconds and have the same length looped or not. Frames 10
    // to 19 have length 9, or 10 as a loop.
    if (keyedAnimation_ >= 0)
        return keyedAnimations_[static_cast<size_t>(keyedAnimation_)].Duration();
    const TActorAnimation range = PlayingRange();
    // A loop also interpolates from the last frame back to the first.
    return range.EndFrame - range.StartFrame + (loop ? 1 : 0);
}

void TGLActor::Advance(double amount)
{
    // Taken before the playhead moves, to tell whether the step changed the whole frame number.
    const int frameBefore = CurrentFrame();
    const TAnimationPlayhead::TOutcome outcome =
        playhead_.Advance(amount, PlayingLength(false), PlayingLength(true), animationMode_);
    // The pose is built before any event is raised, so handlers see the actor as it stands after
    // the step.
    BuildPose();
    if (keyedAnimation_ < 0 && CurrentFrame() != frameBefore && OnFrameChanged)
        OnFrameChanged(this);
    if (outcome.ReachedEnd && OnEndFrameReached)
        OnEndFrameReached(this);
    if (outcome.ReachedStart && OnStartFrameReached)
        OnStartFrameReached(this);
}

// A frame count means nothing to a position in seconds, so a keyed animation stays where it is and
// only has its pose rebuilt.
void TGLActor::NextFrame(int count) { Advance(keyedAnimation_ >= 0 ? 0 : count); }

void TGLActor::PrevFrame(int count) { Advance(keyedAnimation_ >= 0 ? 0 : -count); }

void TGLActor::DoProgress(const TProgressInfo& info)
{
    // interval_ is the milliseconds one frame lasts and must not be 0: a deltaTime of 0.05 s at an
    // interval of 100 gives half a frame.
    const double frames = info.deltaTime * 1000.0 / interval_;
    for (TGLAnimationControler* controler : controlers_) {
        // Checked at each step because SetKeyedAnimation accepts any index, whether or not the
        // actor has that animation.
        const bool keyed = controler->keyedAnimation_ >= 0 &&
                           controler->keyedAnimation_ < static_cast<int>(keyedAnimations_.size());
        double length = 0;
        if (keyed) {
            length = keyedAnimations_[static_cast<size_t>(controler->keyedAnimation_)].Duration();
        } else if (const TActorAnimation* range = AnimationByName(controler->animationName_)) {
            length = range->EndFrame - range->StartFrame;
        }
        // Each controler has its own position but follows the actor's mode. A looped frame range
        // is one frame longer, for the way from the last frame back to the first; a keyed one is
        // not.
        controler->playhead_.Advance(keyed ? info.deltaTime : frames, length,
                                     keyed ? length : length + 1, animationMode_);
    }
    if (animationMode_ == aamNone) {
        // Only the controlers' animations move.
        if (!controlers_.empty())
            BuildPose();
        return;
    }
    Advance(keyedAnimation_ >= 0 ? info.deltaTime : frames);
}

void TGLActor::ProgressStep(const TProgressInfo& info)
{
    DoProgress(info);
    TGLBaseMesh::ProgressStep(info);
}

void TGLActor::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // The children are held back here and rendered at the end, so that the skeleton is drawn right
    // after the mesh and the children are not drawn twice.
    TGLBaseMesh::RenderContent(rci, drawSelf, false);
    if (drawSelf && OverlaySkeleton() && !rci.IgnoreMaterials)
        DrawSkeleton(rci);
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLActor::DrawSkeleton(TRenderContextInfo& rci) const
{
    const TSkeleton& skeleton = *Skeleton();
    const std::vector<TMatrix>& globals = skeleton.GlobalMatrices();
    // The loops below index the matrices by bone, so nothing is drawn unless there is exactly one
    // for each bone.
    if (globals.size() != static_cast<size_t>(skeleton.BoneCount()) || globals.empty())
        return;
    TGLStateCache& cache = *rci.StateCache;
    // These three states go through the cache, so they are noted here and enabled again at the end
    // only if they were on before.
    const bool lighting = cache.IsEnabled(stLighting);
    const bool depthTest = cache.IsEnabled(stDepthTest);
    const bool texturing = cache.IsEnabled(stTexture2D);
    cache.Disable(stLighting);
    cache.Disable(stDepthTest);
    cache.Disable(stTexture2D);
    // Direct OpenGL calls: the colour and the line and point sizes are not cached, so the
    // attribute stack restores them.
    cache.PushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glLineWidth(2);
    glPointSize(5);
    glColor3f(1, 1, 0);
    glBegin(GL_LINES);
    for (int bone = 0; bone < skeleton.BoneCount(); ++bone) {
        // A root bone has no parent to draw a line from; it still gets its point below.
        const int parent = skeleton.Bones(bone)->ParentIndex();
        if (parent < 0)
            continue;
        // Element 3 of a bone's global matrix holds its position.
        glVertex3fv(globals[static_cast<size_t>(parent)][3].data());
        glVertex3fv(globals[static_cast<size_t>(bone)][3].data());
    }
    glEnd();
    glBegin(GL_POINTS);
    for (const TMatrix& global : globals)
        glVertex3fv(global[3].data());
    glEnd();
    cache.PopAttrib();
    if (texturing)
        cache.Enable(stTexture2D);
    if (depthTest)
        cache.Enable(stDepthTest);
    if (lighting)
        cache.Enable(stLighting);
}

void TGLActor::FramePose(const TActorAnimation& range, const TAnimationPlayhead& playhead, TSkeletonFrame& pose,
                         TMorphWeights& morphWeights) const
{
    // range may come from a named animation, whose frames nothing has checked against the frames
    // there are, so both ends are clamped again here.
    const int last = std::max(FrameCount() - 1, 0);
    const int start = std::clamp(range.StartFrame, 0, last);
    const int end = std::clamp(range.EndFrame, start, last);
    const int offset = static_cast<int>(std::floor(playhead.Position));
    const int a = std::clamp(start + offset, start, end);
    // Past the last frame a loop heads back to the first.
    const int b = a < end ? a + 1 : start;
    const float t = frameInterpolation_ == afpLinear ? static_cast<float>(playhead.Position - offset) : 0.0f;
    const TSkeletonFrameList& frames = *Skeleton()->Frames();
    if (frames.Count() > 0) {
        pose.Interpolate(*frames.Items(a), *frames.Items(b), t);
        return;
    }
    // Without skeleton frames, frame i is morph target i at full weight.
    for (int m = 0; m < MeshObjects()->Count(); ++m) {
        const int targets = MeshObjects()->Items(m)->MorphTargetCount();
        if (targets == 0)
            continue;
        // morphWeights must have an entry for each mesh object. Both frames add to their weight
        // because a and b are the same in a range of one frame, where 1 - t and t must sum to 1. A
        // mesh object with fewer targets than the frame number gets zeros.
        std::vector<float>& weights = morphWeights[static_cast<size_t>(m)];
        weights.assign(static_cast<size_t>(targets), 0.0f);
        if (a < static_cast<int>(weights.size()))
            weights[static_cast<size_t>(a)] += 1 - t;
        if (b < static_cast<int>(weights.size()))
            weights[static_cast<size_t>(b)] += t;
    }
}

void TGLActor::KeyedPose(int index, double time, TSkeletonFrame& pose, TMorphWeights& morphWeights) const
{
    const TSkeleton& skeleton = *Skeleton();
    const int bones = skeleton.BoneCount();
    // Bones that no channel moves keep the values of the first skeleton frame, or identity when
    // there is none.
    if (skeleton.Frames()->Count() > 0)
        pose.Assign(skeleton.Frames()->Items(0));
    else
        pose.SetIdentity(bones);
    // A first frame made for another number of bones is replaced, so that each Put below finds its
    // index.
    if (pose.Position()->Count() != bones)
        pose.SetIdentity(bones);
    // Four numbers are enough: a rotation is the longest of the paths that reach this buffer, and
    // weights are sampled straight into their own list.
    float value[4];
    for (const TAnimationChannel& channel : keyedAnimations_[static_cast<size_t>(index)].Channels) {
        if (!channel.IsConsistent())
            continue;
        if (channel.Path == acpWeights) {
            // For weights Target is a mesh object index; for the other paths, checked further
            // down, it is a bone.
            if (channel.Target < 0 || channel.Target >= static_cast<int>(morphWeights.size()))
                continue;
            std::vector<float>& weights = morphWeights[static_cast<size_t>(channel.Target)];
            weights.resize(static_cast<size_t>(channel.WeightCount));
            channel.Sample(time, weights.data());
            continue;
        }
        if (channel.Target < 0 || channel.Target >= bones)
            continue;
        channel.Sample(time, value);
        switch (channel.Path) {
        case acpTranslation:
            pose.Position()->Put(channel.Target, {value[0], value[1], value[2]});
            break;
        case acpRotation:
            pose.Quaternion()->Put(channel.Target, {{value[0], value[1], value[2]}, value[3]});
            break;
        case acpScale:
            // A pose may come without scales. The first scale channel fills in 1 for each bone, so
            // the bones without such a channel keep their size.
            if (pose.Scale()->Count() != bones) {
                pose.Scale()->SetCount(0);
                for (int i = 0; i < bones; ++i)
                    pose.Scale()->Add(TAffineVector{1, 1, 1});
            }
            pose.Scale()->Put(channel.Target, {value[0], value[1], value[2]});
            break;
        case acpWeights:
            break;
        }
    }
}

void TGLActor::BuildPose()
{
    TSkeleton& skeleton = *Skeleton();
    const size_t meshCount = static_cast<size_t>(MeshObjects()->Count());
    TSkeletonFrame pose;
    // One entry for each mesh object; those still empty at the end leave that object's weights
    // alone.
    TMorphWeights weights(meshCount);
    if (keyedAnimation_ >= 0)
        KeyedPose(keyedAnimation_, playhead_.Position, pose, weights);
    else
        FramePose(PlayingRange(), playhead_, pose, weights);
    for (const TGLAnimationControler* controler : controlers_) {
        // Also skips a ratio that is not a number.
        if (!(controler->ratio_ > 0))
            continue;
        TSkeletonFrame second;
        TMorphWeights secondWeights(meshCount);
        if (controler->keyedAnimation_ >= 0 && controler->keyedAnimation_ < static_cast<int>(keyedAnimations_.size()))
            KeyedPose(controler->keyedAnimation_, controler->playhead_.Position, second, secondWeights);
        else if (const TActorAnimation* range = AnimationByName(controler->animationName_))
            FramePose(*range, controler->playhead_, second, secondWeights);
        else
            continue;
        TSkeletonFrame first;
        // pose is both a source of the blend and its destination, so the source is copied first.
        first.Assign(&pose);
        // Later controlers cover earlier ones: two at ratio 0.5 leave a quarter of the actor's own
        // weights, a quarter of the first controler's and half of the second's. Ratios above 1
        // count as 1.
        pose.Interpolate(first, second, std::min(controler->ratio_, 1.0f));
        BlendWeights(weights, secondWeights, std::min(controler->ratio_, 1.0f), *MeshObjects());
    }
    // A pose that does not fit the skeleton is not applied, and the bones stay as they were. The
    // mesh objects still receive their weights below.
    if (pose.Position()->Count() == skeleton.BoneCount() && skeleton.BoneCount() > 0) {
        skeleton.CurrentFrame()->Assign(&pose);
        skeleton.ComputePose();
    }
    // Has to follow ComputePose, so that the skin matrices passed on belong to the new pose.
    for (size_t m = 0; m < meshCount; ++m)
        MeshObjects()->Items(static_cast<int>(m))->ApplyPose(skeleton.SkinMatrices(), weights[m]);
    ForgetDimensionsCache();
    // The vertices moved: the display list goes, the material caches stay.
    TGLSceneObject::SignalStructureChange();
}

// TGLAnimationControler

TGLAnimationControler::~TGLAnimationControler() { SetActor(nullptr); }

void TGLAnimationControler::SetActor(TGLActor* value)
{
    // Returning early avoids a second entry in the list and keeps the controler's place in the
    // blending order.
    if (value == actor_)
        return;
    if (actor_) {
        auto& list = actor_->controlers_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    actor_ = value;
    if (actor_)
        actor_->controlers_.push_back(this);
}

void TGLAnimationControler::SetAnimationName(const std::string& value)
{
    // A keyed index would take precedence over the name, so it is reset here. The playhead starts
    // over because its position belonged to the previous animation.
    animationName_ = value;
    keyedAnimation_ = -1;
    playhead_ = {};
}

void TGLAnimationControler::SetKeyedAnimation(int value)
{
    // The name is kept, so a negative value makes the controler fall back to its named animation.
    keyedAnimation_ = value < 0 ? -1 : value;
    playhead_ = {};
}

void TGLAnimationControler::WriteToFiler(TBinaryWriter& writer) const
{
    // The version number, followed by the fields in the order ReadFromFiler expects them. The
    // playhead and the actor are not stored.
    writer.WriteInteger(0);
    writer.WriteString(animationName_);
    writer.WriteInteger(keyedAnimation_);
    writer.WriteFloat(ratio_);
}

void TGLAnimationControler::ReadFromFiler(TBinaryReader& reader)
{
    ReadArchiveVersion(reader, 0);
    animationName_ = reader.ReadString();
    // Any negative index is read as -1, just as SetKeyedAnimation stores it.
    keyedAnimation_ = std::max(reader.ReadInteger(), -1);
    ratio_ = reader.ReadFloat();
    playhead_ = {};
}

} // namespace vornek
