// The JPEG reader over libjpeg's 6b interface, reading from memory. The library's fatal-error
// routine longjmps back here; the decompressor is destroyed on every way out. When the decoder
// asks for bytes past the end of the data it gets an end-of-image marker, so a truncated file
// ends its image early instead of reading outside the bytes. See ImageDecoders.h.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "render/ImageDecoders.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

// The library's messages (warnings about damaged data, and the fatal error ending a read) go to the
// debug console instead of the standard error stream.
void OnMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  dbg_csol->Output("ReadJPEG :: %s\n", text);
}

void OnFatalError(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr info) {
  info->src->next_input_byte = kFakeEndOfImage;
  info->src->bytes_in_buffer = sizeof kFakeEndOfImage;
  return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    SourceFill(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Converts one scanline of `components` bytes a pixel into RGBA.
void ConvertLine(const uint8_t* in, uint8_t* out, int width, int components) {
  for (int x = 0; x < width; ++x, out += 4) {
    if (components == 1) {
      out[0] = out[1] = out[2] = in[x];
      out[3] = 0xFF;
    } else if (components == 3) {
      std::memcpy(out, in + x * 3, 3);
      out[3] = 0xFF;
    } else if (components == 4) {
      std::memcpy(out, in + x * 4, 4);
    }
  }
}

// The decompression proper; pixels and line are handed out through the pointers so that the caller
// frees them whatever happens. False on any error.
bool Decode(jpeg_decompress_struct* info, ErrorManager* errors, const void* bytes, int length, int* width,
            int* height, uint8_t** pixels, uint8_t** line) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_source_mgr* src = static_cast<jpeg_source_mgr*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  src->init_source = SourceInit;
  src->fill_input_buffer = SourceFill;
  src->skip_input_data = SourceSkip;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = SourceTerm;
  src->next_input_byte = static_cast<const JOCTET*>(bytes);
  src->bytes_in_buffer = static_cast<size_t>(length);
  info->src = src;
  int status;
  do {
    status = jpeg_read_header(info, TRUE);
  } while (status == JPEG_HEADER_TABLES_ONLY);
  if (status != JPEG_HEADER_OK) return false;
  // Arithmetic coding can spend far less than a bit on a block: such files are held to the cap alone.
  if (!ImageSizeDescribable(info->image_width, info->image_height, static_cast<size_t>(length),
                            info->arith_code ? kMaxDecodedPixels : kJPEGPixelsPerByte))
    return false;
  jpeg_start_decompress(info);
  const int w = static_cast<int>(info->output_width);
  const int h = static_cast<int>(info->output_height);
  const int components = info->output_components;
  if (w <= 0 || h <= 0) return false;
  *line = static_cast<uint8_t*>(
      MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(components), __FILE__, __LINE__, false));
  *pixels = static_cast<uint8_t*>(
      MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, true));
  JSAMPROW row = *line;
  while (info->output_scanline < info->output_height) {
    const size_t y = info->output_scanline;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    ConvertLine(*line, *pixels + y * static_cast<size_t>(w) * 4, w, components);
  }
  jpeg_finish_decompress(info);
  *width = w;
  *height = h;
  return true;
}

}  // namespace

uint32_t* ReadJPEGFile(const void* bytes, int length, int* width, int* height, bool) {
  if (bytes == nullptr || length <= 0) return nullptr;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);  // so that destroying it is safe even before it was created
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.output_message = OnMessage;
  uint8_t* pixels = nullptr;
  uint8_t* line = nullptr;
  const bool ok = Decode(&info, &errors, bytes, length, width, height, &pixels, &line);
  jpeg_destroy_decompress(&info);
  MemoryManager::Free(line);
  if (!ok) {
    MemoryManager::Free(pixels);
    return nullptr;
  }
  return reinterpret_cast<uint32_t*>(pixels);
}
