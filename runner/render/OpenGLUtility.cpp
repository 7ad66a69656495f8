// Picture loading and whole-view drawing for the platform view; see OpenGLUtility.h.
#include "render/OpenGLUtility.h"

#include <cstdio>
#include <vector>

#include "render/GL.h"
#include "render/Graphics.h"
#include "render/ImageDecoders.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"

namespace {

const char kSplashVertex[] =
    "#version 120\n"
    "attribute vec2 i_vPosition;\n"
    "attribute vec2 i_vTexcoord;\n"
    "varying vec2 o_vTexcoord;\n"
    "void main() {\n"
    "  gl_Position = vec4(i_vPosition, 0.0, 1.0);\n"
    "  o_vTexcoord = i_vTexcoord;\n"
    "}\n";

const char kSplashFragment[] =
    "#version 120\n"
    "uniform sampler2D s_TexSampler;\n"
    "varying vec2 o_vTexcoord;\n"
    "void main() { gl_FragColor = texture2D(s_TexSampler, o_vTexcoord); }\n";

// The splash program, built at the first shader-path draw; a failed link is retried next time.
struct SplashProgram {
  GLuint program = 0;
  bool linked = false;
  GLint position = -1, texcoord = -1, sampler = -1;
} g_Splash;

bool BuildSplashProgram() {
  if (g_Splash.linked) return true;
  GLuint vertex = LoadShader(GL_VERTEX_SHADER, kSplashVertex, nullptr);
  GLuint fragment = LoadShader(GL_FRAGMENT_SHADER, kSplashFragment, nullptr);
  GLuint program = glCreateProgram();
  if (program == 0) return false;
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // The stages are kept alive by the program; flagging them now frees them with it.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log only says why; the draw is skipped and the next one tries again.
    glDeleteProgram(program);
    return false;
  }
  g_Splash.program = program;
  g_Splash.linked = true;
  g_Splash.position = glGetAttribLocation(program, "i_vPosition");
  g_Splash.texcoord = glGetAttribLocation(program, "i_vTexcoord");
  g_Splash.sampler = glGetUniformLocation(program, "s_TexSampler");
  return true;
}

// The centred aspect fit in normalised device coordinates: half extents on x and y.
void ProportionalExtents(const _tTexture* t, float vw, float vh, float* hx, float* hy) {
  const float a = static_cast<float>(t->width) / static_cast<float>(t->height);
  const float b = vw / vh;
  *hx = 1.0f;
  *hy = 1.0f;
  if (a > b) *hy = b / a;
  if (a < b) *hx = a / b;
}

void BindPicture(const _tTexture* t) {
  glBindTexture(GL_TEXTURE_2D, t->tid);
  SetLastTextureDirty();
}

void DrawShaderPath(const _tTexture* t, float vw, float vh) {
  if (!BuildSplashProgram()) return;
  BindShader(g_Splash.program);
  GLErrorCheck("RenderSplash 3");
  BindPicture(t);
  float hx, hy;
  ProportionalExtents(t, vw, vh, &hx, &hy);
  // Strip order: top left, top right, bottom left, bottom right; the picture's first row on top.
  const float quad[16] = {-hx, hy, 0.0f, 0.0f, hx, hy, 1.0f, 0.0f, -hx, -hy, 0.0f, 1.0f, hx, -hy, 1.0f, 1.0f};
  GLint arrayBuffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLuint pos = static_cast<GLuint>(g_Splash.position), tex = static_cast<GLuint>(g_Splash.texcoord);
  glVertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 16, quad);
  glVertexAttribPointer(tex, 2, GL_FLOAT, GL_FALSE, 16, quad + 2);
  glEnableVertexAttribArray(pos);
  glEnableVertexAttribArray(tex);
  GLErrorCheck("RenderSplash 4");
  // The picture is bound on whichever unit is active (the texture code may have left any of its
  // stages active): the sampler reads that unit.
  GLint unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glUniform1i(g_Splash.sampler, unit - GL_TEXTURE0);
  GL_DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The arrays point at this frame's stack: no later draw may read them.
  glDisableVertexAttribArray(pos);
  glDisableVertexAttribArray(tex);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
}

// Fixed-function drawing of one textured quad in view pixels (y down).
void DrawFixedQuad(const _tTexture* t, float vw, float vh, float left, float top, float right, float bottom) {
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  BindPicture(t);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, vw, vh, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(left, top);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(right, top);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(right, bottom);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(left, bottom);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

bool Drawable(const _tTexture* t, float vw, float vh) {
  return t != nullptr && t->width > 0 && t->height > 0 && vw > 0.0f && vh > 0.0f;
}

}  // namespace

namespace QZOpenGLUtility {

bool LoadTextureData(const void* bytes, int width, int height, int bytesPerPixel, _tTexture* out) {
  out->width = width;
  out->height = height;
  out->tid = 0;
  GLenum format = GL_RGB;
  if (bytesPerPixel == 1) format = GL_LUMINANCE;
  if (bytesPerPixel == 2) format = GL_LUMINANCE_ALPHA;
  if (bytesPerPixel == 4) format = GL_RGBA;
  GLuint name = 0;
  glGenTextures(1, &name);
  out->tid = name;
  glBindTexture(GL_TEXTURE_2D, name);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (bytes != nullptr && width > 0 && height > 0)
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, format, GL_UNSIGNED_BYTE, bytes);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  SetLastTextureDirty();
  return true;
}

bool LoadTextureEncoded(const void* bytes, int length, _tTexture* out) {
  int width = -1, height = -1;
  uint32_t* pixels = bytes != nullptr && length > 0 ? ReadPNGFile(bytes, length, &width, &height, true) : nullptr;
  bool result = pixels != nullptr ? LoadTextureData(pixels, width, height, 4, out)
                                  : LoadTextureData(nullptr, 0, 0, 4, out);
  FreePNGFile();
  return result;
}

bool LoadTextureFile(const char* path, _tTexture* out) {
  std::vector<unsigned char> bytes;
  if (FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr) {
    unsigned char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
  }
  return LoadTextureEncoded(bytes.data(), static_cast<int>(bytes.size()), out);
}

void DeleteTexture(_tTexture* texture) {
  if (texture->tid != 0) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture->tid);
    SetLastTextureDirty();
  }
  *texture = _tTexture{};
}

void RenderFullScreenProportional(const _tTexture* texture, float viewWidth, float viewHeight) {
  if (!Drawable(texture, viewWidth, viewHeight)) return;
  if (g_UsingGL2) {
    DrawShaderPath(texture, viewWidth, viewHeight);
    return;
  }
  float hx, hy;
  ProportionalExtents(texture, viewWidth, viewHeight, &hx, &hy);
  const float w = viewWidth * hx, h = viewHeight * hy;
  const float left = (viewWidth - w) * 0.5f, top = (viewHeight - h) * 0.5f;
  DrawFixedQuad(texture, viewWidth, viewHeight, left, top, left + w, top + h);
}

void RenderFullScreen(const _tTexture* texture, float viewWidth, float viewHeight) {
  if (!Drawable(texture, viewWidth, viewHeight)) return;
  DrawFixedQuad(texture, viewWidth, viewHeight, 0.0f, 0.0f, viewWidth, viewHeight);
}

}  // namespace QZOpenGLUtility
