// The sprite, texture and font asset built-ins: questions about sprites, changing their origin,
// box and masks, making, replacing, saving and deleting them, loading and discarding the textures
// of sprites, single textures and texture groups, and the font questions and font makers.
#pragma once

// Registers the sprite rows (sprite_exists .. sprite_nineslice_create). `fileVersion800` picks the
// loader layouts of data files of version 800 and later (sprite_save_strip only exists there);
// `newer` adds the rows of newer-generation data files.
void InitSpriteAssetFunctions(bool fileVersion800, bool newer);
// Registers the texture rows (texture_is_ready .. texture_debug_messages).
void InitTextureAssetFunctions();
// Registers the font rows (font_exists .. font_delete).
void InitFontAssetFunctions();
