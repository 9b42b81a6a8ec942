// Proxies draw their master's geometry at their own frame, from the master's one list.
#include <gtest/gtest.h>

#include <memory>

#include "GLMaterial.h"
#include "GLProxyObjects.h"
#include "Framework/SysUtils.h"
#include "support/GLSceneSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int kSize = 96;

class ProxyGL : public LitSceneTest {
protected:
    ProxyGL() : LitSceneTest(kSize, kSize, 6) {}

    TTestQuad* AddMaster()
    {
        auto* master = &scene->ObjectRoot()->AddNewChild<TTestQuad>();
        master->Material()->FrontProperties()->Diffuse()->SetColor(0.9f, 0.3f, 0.1f, 1);
        return master;
    }
    // A frame that is not the identity in any part: moved, turned, rolled and scaled.
    static void PlaceAwayFromOrigin(TGLBaseSceneObject* object)
    {
        object->Position()->AssignPoint(0.8f, -0.4f, 0.5f);
        object->Turn(25);
        object->SetRollAngle(40);
        object->Scale()->AssignVec4(1.5f, 0.7f, 1, 0);
    }
};

// An object that is no proxy but draws another one in its place.
class TStandIn : public TGLBaseSceneObject {
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    const TGLBaseSceneObject* StandsInFor() const override { return target; }
    const TGLBaseSceneObject* target = nullptr;
};

} // namespace

TEST_F(ProxyGL, ProxyDrawsTheSamePixelsAsItsMasterAtTheProxysFrame)
{
    TTestQuad* master = AddMaster();
    PlaceAwayFromOrigin(master);
    const std::vector<uint8_t> masterFrame = RenderedFrame();
    EXPECT_EQ(master->BuildCount, 1);

    // The master goes elsewhere and out of sight; the proxy takes its old frame.
    master->Position()->AssignPoint(-2, 2, 0);
    master->SetVisible(false);
    auto* proxy = &scene->ObjectRoot()->AddNewChild<TGLProxyObject>();
    proxy->SetMasterObject(master);
    PlaceAwayFromOrigin(proxy);
    const std::vector<uint8_t> proxyFrame = RenderedFrame();
    EXPECT_EQ(proxyFrame, masterFrame);
    // A second proxy elsewhere and a second frame still use the one compiled list.
    auto* second = &scene->ObjectRoot()->AddNewChild<TGLProxyObject>();
    second->SetMasterObject(master);
    second->Position()->AssignPoint(-1, 1, 0);
    const std::vector<uint8_t> twoProxies = RenderedFrame();
    EXPECT_NE(twoProxies, proxyFrame);
    EXPECT_EQ(master->BuildCount, 1);
}

TEST_F(ProxyGL, ProxyForgetsADestroyedMaster)
{
    const std::vector<uint8_t> empty = RenderedFrame();
    TTestQuad* master = AddMaster();
    auto* proxy = &scene->ObjectRoot()->AddNewChild<TGLProxyObject>();
    proxy->SetMasterObject(master);
    master->SetVisible(false);
    EXPECT_NE(RenderedFrame(), empty);
    delete master;
    EXPECT_EQ(proxy->MasterObject(), nullptr);
    EXPECT_EQ(RenderedFrame(), empty);

}

TEST_F(ProxyGL, AMasterThatLeadsBackToTheProxyIsRefused)
{
    auto* first = &scene->ObjectRoot()->AddNewChild<TGLProxyObject>();
    auto* second = &scene->ObjectRoot()->AddNewChild<TGLProxyObject>();
    EXPECT_THROW(first->SetMasterObject(first), EAssertionFailed);
    second->SetMasterObject(first);
    EXPECT_THROW(first->SetMasterObject(second), EAssertionFailed);
    EXPECT_EQ(first->MasterObject(), nullptr);
    // The chain that is allowed still renders.
    first->SetMasterObject(AddMaster());
    EXPECT_GT(RenderedCentre()[0], 0.1f);
}

TEST_F(ProxyGL, ACycleThroughAnyObjectThatStandsInForAnotherIsRefused)
{
    auto* proxy = &scene->ObjectRoot()->AddNewChild<TGLProxyObject>();
    auto* standIn = &scene->ObjectRoot()->AddNewChild<TStandIn>();
    standIn->target = proxy;
    EXPECT_THROW(proxy->SetMasterObject(standIn), EAssertionFailed);
    EXPECT_EQ(proxy->MasterObject(), nullptr);
    standIn->target = AddMaster();
    proxy->SetMasterObject(standIn);
    EXPECT_EQ(proxy->MasterObject(), standIn);
}
