// The image and font libraries' functions that the drawing library calls,
// each bound on first use (platform/win32/on_demand.h): a process maps
// libpng when it first reads or writes a PNG, FreeType and fontconfig when
// it first draws or measures text. A source includes the list after the
// libraries' own headers; only the lists of the headers it included apply.
#pragma once

#include "platform/win32/on_demand.h"

#if !defined(QUILLON_PNG_SONAME) || !defined(QUILLON_FREETYPE_SONAME) || !defined(QUILLON_FONTCONFIG_SONAME)
#error "the file names the loader finds libpng, FreeType and fontconfig by are not defined"
#endif

#ifdef PNG_H
// These macros take no arguments, so they replace every later mention of the name, declarations
// included; that is why the library's header has to come first. PNG_H is that header's include
// guard. A libpng function called without an entry here stays an ordinary reference that the
// linker must resolve.
#define png_create_info_struct QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_create_info_struct)
#define png_create_read_struct QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_create_read_struct)
#define png_create_write_struct QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_create_write_struct)
#define png_destroy_read_struct QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_destroy_read_struct)
#define png_destroy_write_struct QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_destroy_write_struct)
#define png_error QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_error)
#define png_get_error_ptr QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_get_error_ptr)
#define png_get_image_height QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_get_image_height)
#define png_get_image_width QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_get_image_width)
#define png_get_interlace_type QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_get_interlace_type)
#define png_get_io_ptr QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_get_io_ptr)
// The row size counts the requested conversions only once png_read_update_info has run, so buffers
// are sized after it.
#define png_get_rowbytes QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_get_rowbytes)
// Does not return: it jumps to the buffer that png_set_longjmp_fn set up, so the frame that called
// setjmp must still be active.
#define png_longjmp QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_longjmp)
#define png_read_end QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_read_end)
#define png_read_info QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_read_info)
#define png_read_row QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_read_row)
#define png_read_update_info QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_read_update_info)
#define png_set_IHDR QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_IHDR)
#define png_set_add_alpha QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_add_alpha)
#define png_set_bgr QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_bgr)
#define png_set_crc_action QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_crc_action)
#define png_set_expand QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_expand)
#define png_set_filler QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_filler)
#define png_set_gray_to_rgb QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_gray_to_rgb)
// Returns the number of passes over the rows, 7 for an Adam7 image when libpng does the
// interlacing, and belongs before png_read_update_info.
#define png_set_interlace_handling QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_interlace_handling)
// Listed although sources may never name it: png_jmpbuf in png.h is a macro that expands to this
// call.
#define png_set_longjmp_fn QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_longjmp_fn)
#define png_set_read_fn QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_read_fn)
#define png_set_strip_16 QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_strip_16)
#define png_set_user_limits QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_user_limits)
#define png_set_write_fn QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_set_write_fn)
// Returns 0 when the signature matches, like memcmp.
#define png_sig_cmp QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_sig_cmp)
#define png_write_end QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_write_end)
#define png_write_image QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_write_image)
#define png_write_info QUILLON_ON_DEMAND(QUILLON_PNG_SONAME, png_write_info)
#endif

#ifdef FREETYPE_H_
#define FT_Get_Char_Index QUILLON_ON_DEMAND(QUILLON_FREETYPE_SONAME, FT_Get_Char_Index)
#define FT_Init_FreeType QUILLON_ON_DEMAND(QUILLON_FREETYPE_SONAME, FT_Init_FreeType)
#define FT_Load_Glyph QUILLON_ON_DEMAND(QUILLON_FREETYPE_SONAME, FT_Load_Glyph)
#define FT_New_Face QUILLON_ON_DEMAND(QUILLON_FREETYPE_SONAME, FT_New_Face)
// Picks one of a face's fixed bitmap sizes by index, while FT_Set_Pixel_Sizes asks for a size in
// pixels.
#define FT_Select_Size QUILLON_ON_DEMAND(QUILLON_FREETYPE_SONAME, FT_Select_Size)
#define FT_Set_Pixel_Sizes QUILLON_ON_DEMAND(QUILLON_FREETYPE_SONAME, FT_Set_Pixel_Sizes)
#endif

#ifdef _FONTCONFIG_H_
#define FcConfigDestroy QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcConfigDestroy)
// This and FcDefaultSubstitute must both run on a pattern before FcFontMatch, or the match may be
// wrong.
#define FcConfigSubstitute QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcConfigSubstitute)
#define FcDefaultSubstitute QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcDefaultSubstitute)
#define FcFini QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcFini)
// The pattern returned belongs to the caller, who releases it with FcPatternDestroy.
#define FcFontMatch QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcFontMatch)
#define FcInitLoadConfigAndFonts QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcInitLoadConfigAndFonts)
#define FcPatternAddInteger QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcPatternAddInteger)
#define FcPatternAddString QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcPatternAddString)
#define FcPatternCreate QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcPatternCreate)
#define FcPatternDestroy QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcPatternDestroy)
// The string stays the pattern's own: it must not be freed, and must be copied if needed after
// FcPatternDestroy.
#define FcPatternGetString QUILLON_ON_DEMAND(QUILLON_FONTCONFIG_SONAME, FcPatternGetString)
#endif
