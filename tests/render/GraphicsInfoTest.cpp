// The device description added to a ds map: the context's texts and its largest texture size.
#include <gtest/gtest.h>

#include <string>

#include "RenderFixture.h"
#include "core/RValue.h"
#include "data/DS_Map.h"
#include "render/GL.h"
#include "render/Graphics.h"

namespace {

class GraphicsInfo : public RenderTest {
 protected:
  // The value stored under key, or null.
  static const RValue* Lookup(const CDS_Map& map, const char* key) {
    // The key is zeroed and marked unset before QZCreateString fills it.
    RValue k;
    k.v64 = 0;
    k.flags = 0;
    k.kind = VALUE_UNSET;
    QZCreateString(&k, key);
    const MapStore* entry = map.Find(&k);
    // Only the temporary key is released; the returned pointer points into the map's entry and is
    // valid while that entry stays.
    FREE_RValue(&k);
    return entry != nullptr ? &entry->m_value : nullptr;
  }
};

TEST_F(GraphicsInfo, AddsTheContextTextsAndTheTextureSizeLimit) {
  CDS_Map map;
  AddGraphicsInfo(&map);
  // Six entries: the five texts below plus the texture size.
  EXPECT_EQ(map.Size(), 6);
  const struct {
    const char* key;
    GLenum name;
  } texts[] = {{"GL_VERSION", GL_VERSION},
               {"GL_VENDOR", GL_VENDOR},
               {"GL_RENDERER", GL_RENDERER},
               {"GL_EXTENSIONS", GL_EXTENSIONS},
               {"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}};
  for (const auto& t : texts) {
    const RValue* value = Lookup(map, t.key);
    ASSERT_NE(value, nullptr) << t.key;
    ASSERT_EQ(RValue_Kind(value), VALUE_STRING) << t.key;
    // The expected text is read from the same current context, so the check does not depend on
    // which driver runs it.
    const char* expected = reinterpret_cast<const char*>(glGetString(t.name));
    ASSERT_NE(expected, nullptr) << t.key;
    EXPECT_STREQ(RValue_GetText(value), expected) << t.key;
  }
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  ASSERT_GT(limit, 0);
  const RValue* size = Lookup(map, "GL_MAX_TEXTURE_SIZE");
  ASSERT_NE(size, nullptr);
  ASSERT_EQ(RValue_Kind(size), VALUE_REAL);
  // The limit is stored as a real number, not as a string.
  EXPECT_EQ(size->val, static_cast<double>(limit));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GraphicsInfo, KeysAlreadyInTheMapKeepTheirValues) {
  CDS_Map map;
  map.Add("GL_VENDOR", 0.0, "mine");
  map.Add("GL_MAX_TEXTURE_SIZE", 7.0, nullptr);
  map.Add("other", 1.0, nullptr);
  AddGraphicsInfo(&map);
  // Three keys were added first, plus six new ones, minus the two keys already present, which
  // gives 7.
  EXPECT_EQ(map.Size(), 7);
  EXPECT_STREQ(RValue_GetText(Lookup(map, "GL_VENDOR")), "mine");
  EXPECT_EQ(Lookup(map, "GL_MAX_TEXTURE_SIZE")->val, 7.0);
  ASSERT_NE(Lookup(map, "GL_RENDERER"), nullptr);
  AddGraphicsInfo(nullptr);  // no map: nothing happens
}

}  // namespace
