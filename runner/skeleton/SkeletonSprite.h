// CSkeletonSprite: the asset side of a skeletal sprite, shared by every instance that shows it:
// the skeleton setup data read from the sprite's skeleton text, the texture atlas read from its
// atlas text with one runner texture per page, and the clipper used while drawing. Made from the
// skeletal payload of a data-file sprite record (whose texts are stored scrambled and are
// descrambled in place) or from a ".json" and ".atlas" file pair. Also the drawing entries of
// skeletal sprites (SkeletonDraw.cpp). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct spAtlas;
struct spAtlasPage;
struct spSkeleton;
struct spSkeletonBounds;
struct spSkeletonClipping;
struct spSkeletonData;
struct spSkeletonJson;
struct spSlot;
class CDS_List;
class CInstance;
class CSkeletonInstance;
class CSprite;

class CSkeletonSprite {
 public:
  // Single-texture payload: data at the skeleton text, the image after the atlas text.
  CSkeletonSprite(char* data, unsigned jsonLength, unsigned atlasLength, unsigned imageSize, unsigned pageWidth,
                  unsigned pageHeight);
  // Multi-texture payload: data at the skeleton text, textureCount texture records after the atlas
  // text (each u32 width, height, size, then size bytes of image).
  CSkeletonSprite(char* data, unsigned jsonLength, unsigned atlasLength, unsigned textureCount);
  // From the ".atlas" and ".json" files named by a path (directory, name, extension).
  explicit CSkeletonSprite(const char* path);
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // The sprite of a sprite record's skeletal payload, the size bytes at payload (all that lies
  // inside the record). Every field is checked against that extent before it is used: an
  // unsupported version or an overrun gives a sprite without data whose LoadError says why.
  static CSkeletonSprite* FromPayload(uint8_t* payload, size_t size);
  // The sprite of a ".json" file and the ".atlas" file beside it; null when it has no data.
  static CSkeletonSprite* FromFile(const char* path);

  bool LoadFromFile(const char* name, const char* dir);
  // Descrambles a buffer in place with the key restarting at the seed.
  static void SimpleDecode(unsigned char* buffer, int length, uint8_t seed);

  bool HasData() const { return m_pSkeletonJson != nullptr && m_pSkeletonData != nullptr && m_pAtlas != nullptr; }
  // Why the sprite has no data: the payload's fault, the skeleton reader's error or data without
  // bones; "" for none.
  const char* LoadError() const;

  int GetNumAtlasTextures() const;
  // Page i's texture id; an index out of range gives the first page's; -1 without pages.
  int GetAtlasTextureID(int i) const;
  void SetPremultiplied(bool premultiplied) { m_premultiplied = premultiplied; }
  bool GetPremultiplied() const { return m_premultiplied; }

  // The frames of the default (first) animation at the sprite's rate: what a new skeleton of this
  // sprite counts on track 0 (0 without animations).
  float DefaultAnimationFrames(const CSprite* sprite) const;

  // Appends names (or, for GetSlotData, one new ds_map id per slot) to a ds_list.
  void GetAnimationList(CDS_List* list) const;
  void GetSkinList(CDS_List* list) const;
  void GetBoneList(CDS_List* list) const;
  void GetSlotList(CDS_List* list) const;
  void GetSlotData(CDS_List* list) const;

  // Draws a skeletal sprite's skeleton at an image index: for an instance (null for none) the image
  // is wrapped into its animation's frame count and the instance is the one being drawn meanwhile;
  // nothing for a sprite without a skeleton.
  static void DrawSprite(CSprite* sprite, CInstance* instance, float image, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha);

  // Drawing (SkeletonDraw.cpp). The frame form draws the skeleton of the instance being drawn
  // when it has one, else a temporary skeleton of the first animation.
  void Draw(float frame, float x, float y, float xscale, float yscale, float angle, unsigned colour, float alpha);
  void Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
            float angle, unsigned colour, float alpha, CInstance* instance);
  void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                float angle, unsigned colour, float alpha);
  void DrawFrame(CSkeletonInstance* instance, const char* animation, const char* skin, float frame, float x, float y,
                 float xscale, float yscale, float angle, unsigned colour, float alpha);
  void DrawSkeleton(spSkeleton* skeleton, unsigned colour, float alpha);
  void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle,
                     unsigned colour, CSprite* sprite);
  static void DrawCollisionBounds(spSkeletonBounds* bounds);
  static void DrawCollisionLine(float x1, float y1, float x2, float y2);
  void DrawRegion(spSlot* slot, unsigned colour);
  void DrawMesh(spSlot* slot, unsigned colour);

  // The slot hit test (SkeletonCollision.cpp): clears the list and appends the names of the slots
  // whose region, mesh or bounding box holds the point, topmost first; points on an edge miss. On
  // the instance's own skeleton when it has one, else on a temporary one.
  void GetSlotsAtWorldPos(CInstance* instance, const char* animation, const char* skin, float frame, float x, float y,
                          float xscale, float yscale, float angle, float px, float py, CDS_List* list);
  static bool PointInRegion(spSlot* slot, float px, float py);
  static bool PointInMesh(spSlot* slot, float px, float py);
  static bool PointInBoundingBox(spSlot* slot, float px, float py);

  // A page's runner texture id (-1 for none), kept in its renderer object.
  static int PageTexture(const spAtlasPage* page);
  static void SetPageTexture(spAtlasPage* page, int texture);
  // Appends a new ds_map of "name", "bone" and "attachment" ("(none)" for null) to the list.
  static void AppendSlotMap(CDS_List* list, const char* name, const char* bone, const char* attachment);

  // The instance being drawn or collision-tested, or null.
  static CInstance* ms_drawInstance;

  spSkeletonJson* m_pSkeletonJson = nullptr;
  spSkeletonData* m_pSkeletonData = nullptr;
  spAtlas* m_pAtlas = nullptr;
  spSkeletonClipping* m_pClipping = nullptr;
  bool m_premultiplied = false;

 private:
  CSkeletonSprite() = default;
  // Descrambles both texts and builds the atlas, the reader and the setup data.
  void Build(char* data, unsigned jsonLength, unsigned atlasLength);
  // Reads the setup data with the reader. Data without bones is refused (LoadError says so):
  // every skeleton made from it would pose from a root bone it does not have.
  void ReadSkeletonData(const char* json, size_t length);

  const char* m_pLoadError = nullptr;  // a static text, for payloads or data that could not be used
};
