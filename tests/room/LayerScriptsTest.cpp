// Layer script values, the shared script instance and the layer collector proxy, with the
// collector running.
#include <gtest/gtest.h>

#include <string>

#include "core/GCTestUtil.h"
#include "room/LayerGCProxy.h"
#include "room/LayerManager.h"
#include "support/InstanceFixture.h"

using namespace gctest;

namespace {

// Empty native body used only to make method values.
void Noop(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Wraps d as a real RValue with no flags.
RValue Number(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

class LayerScriptsTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    // Init is followed by FreeScriptInstance, so each test starts with no shared script instance.
    CLayerManager::Init();
    CLayerManager::FreeScriptInstance();
    m_layer = CLayerManager::GetNewLayer();
  }
  void TearDown() override {
    // Null when a test has already freed the layer itself.
    if (m_layer != nullptr) CLayerManager::FreeLayer(m_layer);
    CLayerManager::FreeScriptInstance();
    CollectorTest::TearDown();
  }
  CLayer* m_layer = nullptr;
};

// A number is stored without a proxy. The first object value creates a proxy bound to this layer,
// and a later object value, even for the other script, reuses that proxy.
TEST_F(LayerScriptsTest, AProxyIsMadeForTheFirstObjectValueOnly) {
  RValue index = Number(3);
  m_layer->SetBeginScript(&index);
  EXPECT_EQ(m_layer->m_pGCProxy, nullptr);
  EXPECT_EQ(m_layer->m_beginScript.val, 3.0);

  RValue method = ObjectValue(JS_SetupFunction(Noop, 0, false));
  m_layer->SetBeginScript(&method);
  Layer_GCProxy* proxy = m_layer->m_pGCProxy;
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->m_kind, OBJECT_KIND_LAYER_GCPROXY);
  EXPECT_EQ(proxy->m_pLayer, m_layer);
  RValue second = ObjectValue(JS_SetupFunction(Noop, 0, false));
  m_layer->SetEndScript(&second);
  EXPECT_EQ(m_layer->m_pGCProxy, proxy);
  EXPECT_EQ(m_layer->m_endScript.pObj, second.pObj);
}

TEST_F(LayerScriptsTest, TextsAreReportedAsInvalidScriptReferencesAndStoredAnyway) {
  RValue text;
  text.v64 = 0;
  text.flags = 0;
  text.kind = VALUE_UNDEFINED;
  QZCreateString(&text, "not a script");
  // Each setter reports the error under its own built-in name, yet the string is still stored, as
  // the end script's kind shows.
  EXPECT_EQ(RaisedBy([&] { m_layer->SetBeginScript(&text); }), "layer_script_begin :: invalid script reference");
  EXPECT_EQ(RaisedBy([&] { m_layer->SetEndScript(&text); }), "layer_script_end :: invalid script reference");
  EXPECT_EQ(RValue_Kind(&m_layer->m_endScript), static_cast<uint32_t>(VALUE_STRING));
  // The string made by QZCreateString is released here.
  FREE_RValue(&text);
}

// -1 needs no shared instance. Index 0 creates one, with i_id 0. After it is freed, a method value
// creates one again.
TEST_F(LayerScriptsTest, OnlyScriptIndicesAndMethodsNeedTheSharedScriptInstance) {
  RValue none = Number(-1);
  CLayerManager::EnsureScriptInstance(&none);
  EXPECT_EQ(CLayerManager::m_pScriptInstance, nullptr);
  RValue first = Number(0);
  CLayerManager::EnsureScriptInstance(&first);
  ASSERT_NE(CLayerManager::m_pScriptInstance, nullptr);
  EXPECT_EQ(CLayerManager::m_pScriptInstance->i_id, 0);
  CLayerManager::FreeScriptInstance();
  RValue method = ObjectValue(JS_SetupFunction(Noop, 0, false));
  CLayerManager::EnsureScriptInstance(&method);
  EXPECT_NE(CLayerManager::m_pScriptInstance, nullptr);
}

// A method held only as a layer's end script lives as long as the layer does.
TEST_F(LayerScriptsTest, AMethodHeldOnlyByALayerLivesAsLongAsTheLayer) {
  CScriptRef* method = JS_SetupFunction(Noop, 0, false);
  RValue value = ObjectValue(method);
  m_layer->SetEndScript(&value);
  CWeakRef* weak = StoreWeakRef(m_root, "w", method);
  Layer_GCProxy* proxy = m_layer->m_pGCProxy;
  CWeakRef* toProxy = StoreWeakRef(m_root, "p", proxy);

  // The method is reachable only through the layer's proxy, and weak references keep nothing
  // alive, so it survives only because the layer holds it.
  CollectNow(4);
  EXPECT_TRUE(IsLive(method));
  EXPECT_EQ(weak->m_pTarget, method);

  CLayerManager::FreeLayer(m_layer);  // destroys the layer: the proxy is detached
  m_layer = nullptr;
  // Freeing the layer detaches the proxy, so the next collection frees both the proxy and the
  // method, and clears both weak references.
  EXPECT_EQ(proxy->m_pLayer, nullptr);
  CollectNow(4);
  EXPECT_EQ(weak->m_pTarget, nullptr);
  EXPECT_EQ(toProxy->m_pTarget, nullptr);
}

}  // namespace
