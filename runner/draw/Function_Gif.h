// The animated GIF built-ins (gif_open, gif_add_surface, gif_save, gif_save_buffer): frames read
// from surfaces into the GIF writer (render/GifWriter.h). Registered by the misc family, in the
// newer runtime only. Main thread only.
#pragma once

void InitGifFunctions();
